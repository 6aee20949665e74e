/*
 * Keeps a radial blur state per local player and draws it as a series of enlarged copies of the
 * screen. Set and Pop change a two-entry stack and start a fade; Update moves the displayed state
 * towards the top entry, and Apply draws from the displayed state. Values that can't fade go
 * through SwitchDiscreteWhileOff, which holds them back until the blur counts as off. The mask is
 * made in the constructor, so the level data has to be loaded before Init.
 */
#include "gfx/blurfilter.h"

#include <algorithm>

#include "display/alloclabel.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/archiveimage.h"
#include "gfx/backbuffercopy.h"
#include "gfxlib/profile.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"

CBlurFilter* g_pBlurSingleton = nullptr;

namespace {

constexpr float kFullScale = 255.0f;

int LocalBlurPlayers() { return std::clamp(g_GameSettings.GetNumPlayers(), 0, CBlurFilter::kMaxPlayers); }

// The blur is off while the whole part of its amount is 0.
bool IsOff(const BlurState& s) { return int(s.amount) == 0; }

// The copies' colour: the tint, and the alpha scaled by the amount and the opacity.
CColor4f CopyColour(const BlurState& s) {
  // The opacity reaches full effect at about half its range. With amount 128, opacity 64 and alpha
  // 255 the scale is 128/255, about 0.5, and the resulting alpha is about 64; an opacity of 128 or
  // more gives a scale of 1.
  const float opacityScale = std::min(2.0f * float(s.opacity) / kFullScale, 1.0f);
  return CColor4f{s.red, s.green, s.blue, s.alpha * (s.amount / kFullScale) * opacityScale};
}

// The mask: the first picture of the level's blur-mask archive; null when there is none.
SHAPE* MaskPicture() {
  const Level::LevelSpecificData* data = Level::GetLevelData();
  if (!data || !data->m_blurMask.data) return nullptr;
  return GCRenderUtil::ArchiveImage(data->m_blurMask.data, data->m_blurMask.size, 0);
}

}  // namespace

void CBlurFilter::Init() {
  if (g_pBlurSingleton) return;
  display::ScopedAllocLabel label("gfx/blur");
  g_pBlurSingleton = new CBlurFilter;
}

void CBlurFilter::Shutdown() {
  delete g_pBlurSingleton;
  g_pBlurSingleton = nullptr;
}

CBlurFilter* CBlurFilter::GetSingleton() { return g_pBlurSingleton; }

CBlurFilter::CBlurFilter() {
  SetDefaults();
  MakeMask();
}

CBlurFilter::~CBlurFilter() { delete m_mask; }

void CBlurFilter::MakeMask() {
  SHAPE* picture = MaskPicture();
  // On failure m_mask stays null, and Apply_NGC then passes null to the blur even when the state
  // asks for a mask.
  if (!picture) {
    QelGL::PrintMessage(0, "CBlurFilter: the level has no blur mask; the blur draws unmasked\n");
    return;
  }
  m_mask = new QelGL::TAR(picture);
  m_mask->SetClampMode(QelGL::CM_CLAMP);
  m_mask->SetFilterMode(QelGL::FM_BILINEAR);
}

void CBlurFilter::SetDefaults() {
  for (int p = 0; p < kMaxPlayers; ++p) {
    m_settings[p][0] = m_settings[p][1] = m_current[p] = BlurState{};
    m_stackDepth[p] = 0;
    m_fadeTime[p] = 0.0f;
    m_enabled[p] = 1;
  }
}

void CBlurFilter::Reset() { SetDefaults(); }

void CBlurFilter::SwitchDiscreteWhileOff(int player) {
  BlurState& current = m_current[player];
  // Changing the number of copies or the blending of a visible blur would make it jump, so these
  // values wait until the amount is below 1.
  if (!IsOff(current)) return;
  const BlurState& top = m_settings[player][m_stackDepth[player]];
  current.steps = top.steps;
  current.opacity = top.opacity;
  current.outward = top.outward;
  current.additive = top.additive;
  current.masked = top.masked;
}

void CBlurFilter::StartFade(int player, float fadeSeconds) {
  m_fadeTime[player] = fadeSeconds;
  if (fadeSeconds > 0.0f) return;
  // No time to fade in: the top entry shows at once (alpha never fades).
  const BlurState& top = m_settings[player][m_stackDepth[player]];
  BlurState& current = m_current[player];
  current.amount = top.amount;
  current.red = top.red;
  current.green = top.green;
  current.blue = top.blue;
  current.spacing = top.spacing;
  // Called after the amount is set: if the top entry's amount is 0, the blur is off now and takes
  // the rest of that entry too.
  SwitchDiscreteWhileOff(player);
  m_fadeTime[player] = 0.0f;
}

void CBlurFilter::Set(int player, int amount, const CColor& colour, int steps, float spacing, int opacity, bool outward,
                      bool additive, bool masked, float fadeSeconds, bool push) {
  if (!IsPlayer(player)) return;
  if (push && m_stackDepth[player] > 0) return;
  m_enabled[player] = 1;
  if (push) m_stackDepth[player] = 1;
  BlurState& top = m_settings[player][m_stackDepth[player]];
  top.amount = float(amount);
  top.red = colour.r;
  top.green = colour.g;
  top.blue = colour.b;
  top.alpha = colour.a;
  top.steps = steps;
  top.spacing = spacing;
  top.opacity = opacity;
  top.outward = outward ? 1 : 0;
  top.additive = additive ? 1 : 0;
  top.masked = masked ? 1 : 0;
  // Has to come before StartFade. With no fade time StartFade raises the amount at once, and a
  // blur that was off would then keep its old number of copies, 0 by default, and draw nothing.
  SwitchDiscreteWhileOff(player);
  StartFade(player, fadeSeconds);
}

void CBlurFilter::Pop(int player, float fadeSeconds) {
  if (!IsPlayer(player) || m_stackDepth[player] <= 0) return;
  --m_stackDepth[player];
  SwitchDiscreteWhileOff(player);
  StartFade(player, fadeSeconds);
}

void CBlurFilter::Update(float frames) {
  if (!(frames > 0.0f)) return;
  for (int p = 0; p < LocalBlurPlayers(); ++p)
    if (m_enabled[p]) _UpdateFade(p, frames);
}

void CBlurFilter::_UpdateFade(int player, float frames) {
  if (!IsPlayer(player)) return;
  float& remaining = m_fadeTime[player];
  if (remaining <= 0.0f) return;
  const float dt = frames * CScreen::m_sTickPerSecondInv;
  // The step is a share of the time left, which keeps the fade linear: with 0.5 s left and steps
  // of 0.1 s, the shares are 1/5, 1/4, 1/3, 1/2 and 1, each a fifth of the whole way.
  const float t = std::min(dt / remaining, 1.0f);
  const BlurState& top = m_settings[player][m_stackDepth[player]];
  BlurState& current = m_current[player];
  current.amount += (top.amount - current.amount) * t;
  current.red += (top.red - current.red) * t;
  current.green += (top.green - current.green) * t;
  current.blue += (top.blue - current.blue) * t;
  current.spacing += (top.spacing - current.spacing) * t;
  SwitchDiscreteWhileOff(player);
  remaining -= dt;
}

void CBlurFilter::Apply(CDrawContext& context) {
  QPROFILE("Blur Apply");
  const int player = context.GetPlayerIndex();
  if (!IsPlayer(player) || m_suppressed[player]) return;
  if (m_enabled[player] && m_current[player].amount != 0.0f) Apply_NGC(context);
}

void CBlurFilter::Apply_NGC(CDrawContext& context) {
  const int player = context.GetPlayerIndex();
  if (!IsPlayer(player)) return;
  const BlurState& s = m_current[player];
  const CColor4f colour = CopyColour(s);
  if (colour.a < 1.0f && s.steps == 0) return;
  GCRenderUtil::CTextureBuffer* copy = BackBufferCopy::GetCopy(true);
  QelGL::TAR* screen = copy ? copy->GetTAR() : nullptr;
  if (!screen) return;
  // Clamping stops samples at the border from wrapping round to the opposite edge, and bilinear
  // filtering smooths the enlarged copy.
  screen->SetClampMode(QelGL::CM_CLAMP);
  screen->SetFilterMode(QelGL::FM_BILINEAR);
  {
    // The inner block ends the blur object's life before Release gives up the copy it draws from.
    BackBufferCopy::RadialBlurImpl blur(screen, s.masked ? m_mask : nullptr, s.additive != 0);
    // With 4 steps and a spacing of 2, outward copies get margins 2, 4, 6 and 8. Inward ones start
    // from 8 and subtract first, giving 6, 4, 2 and 0, so the last copy has no margin.
    float margin = s.outward ? 0.0f : float(s.steps) * s.spacing;
    for (int i = 0; i < s.steps; ++i) {
      margin += s.outward ? s.spacing : -s.spacing;
      blur.Apply(colour, margin, margin);
    }
  }
  BackBufferCopy::Release();
}

void CBlurFilter::SetSuppressed(int player, bool on) {
  if (IsPlayer(player)) m_suppressed[player] = on ? 1 : 0;
}

bool CBlurFilter::IsSuppressed(int player) const { return IsPlayer(player) && m_suppressed[player] != 0; }
bool CBlurFilter::IsEnabled(int player) const { return IsPlayer(player) && m_enabled[player] != 0; }
const BlurState& CBlurFilter::GetCurrent(int player) const { return m_current[IsPlayer(player) ? player : 0]; }

// Entry 1 is the pushed one; any other number reads the base.
const BlurState& CBlurFilter::GetEntry(int player, int entry) const {
  return m_settings[IsPlayer(player) ? player : 0][entry == 1 ? 1 : 0];
}

int CBlurFilter::GetStackDepth(int player) const { return IsPlayer(player) ? m_stackDepth[player] : 0; }
float CBlurFilter::GetFadeTime(int player) const { return IsPlayer(player) ? m_fadeTime[player] : 0.0f; }
