/*
 * Turns each fog object's settings into three outputs: fog state on the graphics library's current
 * context, a shared parameter block, and that fog's row in a shared ramp texture. InitClass has to
 * run first, because it makes the texture and gives each fog its row. UpdateSettings does the
 * regular work: it steps a running transition, passes colour and range to the library, rewrites
 * the row if its bytes have changed and fills the block. The block is shared, so it describes the
 * fog updated last.
 */
#include "gfx/fog.h"

#include <cmath>

#include "display/screen.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontextbase.h"

CFog g_fog[CFog::kNumFogs];

float CFog::s_FogParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
GCRenderUtil::CTextureBuffer CFog::s_FogTexture;

namespace {

// Below this range the fog has no depth scale.
constexpr float kMinFogRange = 0.001f;
constexpr float kMinTransitionTime = 0.001f;
constexpr float kRowStep = 0.125f;
constexpr float kPercent = 0.01f;
constexpr int kRampDepth = 32;

// The graphics library's fog settings live on the current context.
QelGL::RenderContextExtensionBase* LibraryFog() {
  // Null when there is no device, current context or extension. Callers then skip the library but
  // still store their own settings.
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContextBase* context = device ? device->GetCurrentContext() : nullptr;
  return context ? context->GetExtension() : nullptr;
}

// Not a number gives 0; the rest is kept to a byte.
uint8_t ColourByte(float v) {
  // The limits are tested first because converting a float outside a byte's range is undefined in
  // C++; values between are truncated, so 127.5 gives 127.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? uint8_t{255} : uint8_t(v);
}

void SetLibraryFogColour(const CColor& c) {
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) fog->SetFogColour(QelGL::Colour{c.r, c.g, c.b, c.a});
}

void SetLibraryFogEnable(bool on) {
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) fog->SetFogEnable(on);
}

void CopyColour(float out[4], const CColor& c) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }

}  // namespace

void CFog::InitClass() {
  // The texture is made once; each class start gives it the initial ramp again.
  if (!s_FogTexture.GetTAR()) s_FogTexture.Create(kRampSize, kRampSize, kRampDepth);
  if (s_FogTexture.GetTAR()) {
    // Blue rises with the row: 0, 31, 63 and so on up to 223 in row 7.
    for (int y = 0; y < kRampSize; ++y)
      for (int x = 0; x < kRampSize; ++x) s_FogTexture.SetTexel(x, y, 255, 255, uint8_t((y * 255) >> 3), 255);
    s_FogTexture.GetTAR()->SetClampMode(QelGL::CM_CLAMP);
    s_FogTexture.GetTAR()->SetFilterMode(QelGL::FM_BILINEAR);
  }
  QelGL::DynamicLoader::RegisterVar("CFog::fogParams", s_FogParams);
  if (s_FogTexture.GetTAR()) QelGL::DynamicLoader::RegisterVar("CFog::fogTexture", s_FogTexture.GetTAR());
  for (int i = 0; i < kNumFogs; ++i) {
    g_fog[i].m_textureRow = uint8_t(i);
    // One eighth per row of the 8-row texture, so fog 3 gets 0.375.
    g_fog[i].m_textureV = float(i) * kRowStep;
  }
}

void CFog::Enable() {
  SetLibraryFogEnable(true);
  // UpdateSettings writes only elements 0 to 2, so this switch keeps its value across updates.
  s_FogParams[3] = 1.0f;
}

void CFog::Disable() {
  SetLibraryFogEnable(false);
  s_FogParams[3] = 0.0f;
}

void CFog::SetMode(EFogMode mode) {
  m_mode = mode;
  QelGL::RenderContextExtensionBase* fog = LibraryFog();
  if (!fog) return;
  // The processor's perspective linear, exponential and exponential-squared tables.
  int table = 0;
  // kOff and unknown values leave the table at 0, which turns the library's fog off below. Element
  // 3 of the parameter block isn't changed here.
  switch (mode) {
    case kLinear:
      table = 2;
      break;
    case kExponential:
      table = 4;
      break;
    case kExponentialSquared:
      table = 5;
      break;
    default:
      break;
  }
  fog->SetFogEnable(table != 0);
  fog->SetFogTableMode(QelGL::FogTableMode(table));
  fog->SetFogRangeAdjustEnable(false);
}

void CFog::SetStart(float start) {
  m_start = start;
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) fog->SetFogStart(start);
  RegisterVariables();
}

void CFog::SetEnd(float end) {
  m_end = end;
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) fog->SetFogEnd(end);
  RegisterVariables();
}

void CFog::SetColor(const CColor& color) {
  CopyColour(m_color, color);
  SetLibraryFogColour(color);
}

void CFog::StartTransition(const CColor& color, float start, float end, float nearPercent, float farPercent,
                           float seconds) {
  // Only targets are stored, so a transition started during another one carries on from the values
  // reached so far.
  m_transitionTimeLeft = seconds;
  CopyColour(m_targetColor, color);
  m_targetStart = start;
  m_targetEnd = end;
  m_targetNearDensity = nearPercent * kPercent;
  m_targetFarDensity = farPercent * kPercent;
}

void CFog::UpdateSettings(float dt) {
  if (m_transitionTimeLeft > kMinTransitionTime) {
    // The fraction step / time-left of the remaining way each time: linear in time overall.
    const float step = dt * CScreen::m_sTickPerSecondInv;
    // With 1 second left and steps of 0.25, f is 1/4, 1/3, 1/2 and then 1, which takes a value
    // from 0 to 100 through 25, 50 and 75. The limit of 1 keeps a long last step from
    // overshooting.
    const float f = std::fmin(step / m_transitionTimeLeft, 1.0f);
    for (int i = 0; i < 3; ++i) m_color[i] = _linear_interpolate(m_color[i], m_targetColor[i], f);
    m_color[3] = 255.0f;
    m_start = _linear_interpolate(m_start, m_targetStart, f);
    m_end = _linear_interpolate(m_end, m_targetEnd, f);
    m_nearDensity = _linear_interpolate(m_nearDensity, m_targetNearDensity, f);
    m_farDensity = _linear_interpolate(m_farDensity, m_targetFarDensity, f);
    m_transitionTimeLeft -= step;
  }
  const CColor colour{ColourByte(m_color[0]), ColourByte(m_color[1]), ColourByte(m_color[2]), ColourByte(m_color[3])};
  SetLibraryFogColour(colour);
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) {
    fog->SetFogStart(m_start);
    fog->SetFogEnd(m_end);
  }
  RegisterVariables();
  const uint8_t low = ColourByte(m_nearDensity * 255.0f), high = ColourByte(m_farDensity * 255.0f);
  // The comparison is made on bytes, so a slow transition rewrites the row only when a rounded
  // value really changes.
  if (IsLastTextureSettingsNeedUpdate(low, high, colour)) ComputeTexture(m_textureRow, low, high, colour);
  const float range = m_end - m_start;
  // A start of 100 and an end of 300 give scale -0.005 and offset -0.5, so z times scale plus
  // offset runs from 0 at z = -100 to 1 at z = -300. A tiny or negative range gives no scale
  // instead of a huge one.
  s_FogParams[0] = range > kMinFogRange ? -1.0f / range : -0.0f;
  s_FogParams[1] = s_FogParams[0] * m_start;
  if (!(range > kMinFogRange)) s_FogParams[1] = -0.0f;
  s_FogParams[2] = m_textureV;
}

bool CFog::IsLastTextureSettingsNeedUpdate(uint8_t low, uint8_t high, const CColor& color) const {
  // Alpha is left out because ComputeTexture doesn't use the colour's alpha.
  return !(low == m_lastTexLow && high == m_lastTexHigh && color.r == m_lastTexColor.r && color.g == m_lastTexColor.g &&
           color.b == m_lastTexColor.b);
}

void CFog::ComputeTexture(int row, uint8_t low, uint8_t high, const CColor& color) {
  m_lastTexColor = color;
  m_lastTexLow = low;
  m_lastTexHigh = high;
  const int width = s_FogTexture.GetShapeW();
  if (width <= 0) return;
  for (int x = 0; x < width; ++x) {
    // Dividing by the width, not by width - 1, keeps the ramp short of high: from 0 to 255 over 8
    // texels the last one is 223. The signed arithmetic also allows a ramp that falls.
    const int alpha = x * (int(high) - int(low)) / width + int(low);
    s_FogTexture.SetTexel(x, row, color.r >> 1, color.g >> 1, color.b >> 1, uint8_t(alpha));
  }
  GCRenderUtil::CTextureBuffer::InvalidateCache();
}
