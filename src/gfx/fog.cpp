// Holds only what start-up, the level loading, the frame loop and the world models' fog stage
// need so far.
#include "gfx/fog.h"

#include <algorithm>

#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"

CFog g_fog[CFog::kNumFogs];

float CFog::fogParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
GCRenderUtil::CTextureBuffer* CFog::fogTexture = nullptr;

namespace {

// Below this range the fog has no depth scale: everything is at the ramp's start.
constexpr float kMinFogRange = 0.001f;

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

void CFog::InitClass() {
  if (!fogTexture) {
    fogTexture = GCRenderUtil::CTextureBuffer::Create(kRampSize, kRampSize, GCRenderUtil::CTextureBuffer::kFormatRGBA8);
    if (fogTexture) {
      fogTexture->GetTAR().SetClampMode(0);
      fogTexture->GetTAR().SetFilterMode(2);
    }
  }
  QelGL::DynamicLoader::RegisterVar("CFog::fogParams", fogParams);
  if (fogTexture) QelGL::DynamicLoader::RegisterVar("CFog::fogTexture", &fogTexture->GetTAR());
}

void CFog::Enable() { fogParams[3] = 1.0f; }
void CFog::Disable() { fogParams[3] = 0.0f; }

void CFog::UpdateSettings(float /*dt*/) {
  const int index = (this >= g_fog && this < g_fog + kNumFogs) ? int(this - g_fog) : 0;
  const float range = m_end - m_start;
  const float scale = range > kMinFogRange ? -1.0f / range : 0.0f;
  fogParams[0] = scale;
  fogParams[1] = -m_start * scale;
  fogParams[2] = 0.125f * float(index);
  if (!fogTexture) return;
  // The row's colour is the fog colour, its alpha the amount of fog from the start to the end.
  for (int x = 0; x < kRampSize; ++x) {
    const float f = float(x) / float(kRampSize - 1);
    const float density = m_nearDensity + (m_farDensity - m_nearDensity) * f;
    fogTexture->SetTexel(x, index, ToByte(m_color[0]), ToByte(m_color[1]), ToByte(m_color[2]),
                         ToByte(255.0f * density));
  }
}

void CFog::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  m_color[0] = r;
  m_color[1] = g;
  m_color[2] = b;
  m_color[3] = a;
}
