/*
 * Keeps a fading set of bloom settings per local player and turns the glow drawn during a view
 * into bloom over it. Set and Pop change the stack and start a fade; Update moves the displayed
 * values towards the top entry. Prepare queues a command that runs PrepareView, which redirects
 * the viewport into a corner region. Apply must follow for the same view, because it puts the
 * viewport and the saved pixels back. The region and the saved rectangle are static, so views have
 * to be handled one after another.
 */
#include "gfx/bloomfilter.h"

#include <algorithm>

#include "display/alloclabel.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gfx/backbuffercopy.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"

CBloomFilter* g_pBloomSingleton = nullptr;
GCRenderUtil::CTextureRenderViewport CBloomFilter::s_HalfTRV;
float CBloomFilter::s_afViewportSettings[4] = {};
void (*const CBloomFilter::PrepareFunction)(CDrawContext&, void**) = CBloomFilter::PrepareForGlowRendering;

namespace {

// The blurred product's taps lie 1.5 source texels apart, the weights raised by 1 (65, 4 x 32
// and 4 x 16 out of 255).
constexpr float kBlurSpread = 1.5f;
constexpr unsigned char kBlurBoost = 1;
// The glow region's depth starts as far away as can be.
constexpr u32 kFarDepth = 0xFFFFFF;

GXColor BackgroundColour(QelGL::RenderContext* context) {
  QelGL::ViewPort* view = context ? context->GetCurrentViewPort() : nullptr;
  const QelGL::Colour c = view ? view->GetBackgroundColour() : QelGL::Colour{0, 0, 0, 0};
  return GXColor{c.r, c.g, c.b, c.a};
}

// The clamp keeps the loop in Update inside the per-player arrays, whatever the game settings
// report.
int LocalPlayers() { return std::clamp(g_GameSettings.GetNumPlayers(), 0, CBloomFilter::kMaxPlayers); }

BloomSettings MakeSettings(int intensity, const CColor& colour, int blurPasses) {
  BloomSettings s;
  s.intensity = float(std::clamp(intensity, 0, CBloomFilter::kMaxIntensity));
  s.red = colour.r;
  s.green = colour.g;
  s.blue = colour.b;
  s.alpha = colour.a;
  s.blurPasses = std::clamp(blurPasses, 0, CBloomFilter::kMaxBlurPasses);
  return s;
}

}  // namespace

void CBloomFilter::Init() {
  if (g_pBloomSingleton) return;
  display::ScopedAllocLabel label("gfx/bloom");
  g_pBloomSingleton = new CBloomFilter;
}

void CBloomFilter::Shutdown() {
  delete g_pBloomSingleton;
  g_pBloomSingleton = nullptr;
}

CBloomFilter* CBloomFilter::GetSingleton() { return g_pBloomSingleton; }

CBloomFilter::CBloomFilter() { SetDefaults(); }

// Both stack entries and the displayed values return to the defaults, whose intensity is 0.
// Suppression is left as it was, so a Reset doesn't bring the bloom back for a suppressed player.
void CBloomFilter::SetDefaults() {
  for (int p = 0; p < kMaxPlayers; ++p) {
    m_settings[p][0] = m_settings[p][1] = m_current[p] = BloomSettings{};
    m_stackDepth[p] = 0;
    m_fadeTime[p] = 0.0f;
    m_enabled[p] = 1;
  }
}

void CBloomFilter::Reset() { SetDefaults(); }

void CBloomFilter::StartFade(int player, int fadeFrames) {
  // Frames are turned into seconds here, since _UpdateFade counts the time down in seconds. With
  // 60 ticks per second, 30 frames give 0.5.
  m_fadeTime[player] = float(fadeFrames) * CScreen::m_sTickPerSecondInv;
  if (m_fadeTime[player] > 0.0f) return;
  // No time to fade in: the new settings show at once.
  const BloomSettings& top = m_settings[player][m_stackDepth[player]];
  BloomSettings& current = m_current[player];
  current.intensity = top.intensity;
  current.red = top.red;
  current.green = top.green;
  current.blue = top.blue;
  m_fadeTime[player] = 0.0f;
}

void CBloomFilter::Set(int player, int intensity, const CColor& colour, int blurPasses, int fadeFrames, bool push) {
  if (!IsPlayer(player)) return;
  if (push && m_stackDepth[player] != 0) return;
  m_enabled[player] = 1;
  const BloomSettings settings = MakeSettings(intensity, colour, blurPasses);
  // While an entry is pushed, a plain Set changes just the base underneath. The displayed values
  // and a running fade stay untouched; the new base shows after Pop.
  if (!push && m_stackDepth[player] == 1) {
    m_settings[player][0] = settings;
    return;
  }
  if (push) m_stackDepth[player] = 1;
  m_settings[player][m_stackDepth[player]] = settings;
  // A pass count is a whole number and isn't faded: it switches at once, while intensity and
  // colour can move gradually.
  m_current[player].blurPasses = settings.blurPasses;
  StartFade(player, fadeFrames);
}

void CBloomFilter::Pop(int player, int fadeFrames) {
  if (!IsPlayer(player) || m_stackDepth[player] == 0) return;
  --m_stackDepth[player];
  m_current[player].blurPasses = m_settings[player][m_stackDepth[player]].blurPasses;
  StartFade(player, fadeFrames);
}

void CBloomFilter::Update(float frames) {
  if (!(frames > 0.0f)) return;
  for (int p = 0; p < LocalPlayers(); ++p) _UpdateFade(p, frames);
}

void CBloomFilter::_UpdateFade(int player, float frames) {
  if (!IsPlayer(player)) return;
  float& remaining = m_fadeTime[player];
  if (remaining <= 0.0f) return;
  const float dt = frames * CScreen::m_sTickPerSecondInv;
  // Dividing by the time left, not the whole duration, makes the fade linear. With 1.0 s left and
  // steps of 0.25 s, the first step covers 1/4 of the gap and the second 0.25/0.75 = 1/3 of the
  // remaining 3/4, again a quarter of the whole. The cap at 1 makes the last step land on the
  // target instead of passing it.
  const float t = std::min(dt / remaining, 1.0f);
  const BloomSettings& top = m_settings[player][m_stackDepth[player]];
  BloomSettings& current = m_current[player];
  current.intensity += (top.intensity - current.intensity) * t;
  current.red += (top.red - current.red) * t;
  current.green += (top.green - current.green) * t;
  current.blue += (top.blue - current.blue) * t;
  remaining -= dt;
}

void CBloomFilter::Prepare(CDrawContext& context) {
  m_viewPrepared = false;
  const int player = context.GetPlayerIndex();
  if (IsPlayer(player) && m_enabled[player]) {
    // This just queues the work; PrepareView runs when the command is executed. If no command can
    // be allocated, m_viewPrepared stays false and Apply leaves the view alone.
    if (CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand()) {
      command->m_execute = PrepareFunction;
      command->m_data[0] = this;
      context.AddPreAllocatedCommand(RENDERBIN_BLOOM_PREPARE, command);
    }
  }
  m_currentPlayer = -1;
}

void CBloomFilter::PrepareForGlowRendering(CDrawContext& context, void** data) {
  if (auto* bloom = static_cast<CBloomFilter*>(data[0])) bloom->PrepareView(context);
}

void CBloomFilter::PrepareView(CDrawContext& context) {
  const int player = context.GetPlayerIndex();
  if (!IsPlayer(player) || m_suppressed[player]) return;
  const u8 grey = u8(std::clamp(int(m_current[player].intensity), 0, kMaxIntensity));
  BackBufferCopy::GetQuarterCopy(true);
  const GCRenderUtil::CRectRegion& work = BackBufferCopy::m_WorkVPRect;
  const GCRenderUtil::CRectRegion& view = BackBufferCopy::m_AdjustVPRect;
  // Half the width and half the height make a quarter of the area: a 640 by 448 view gets a 320 by
  // 224 region.
  s_HalfTRV.Set(work.x, work.y, view.width / 2, view.height / 2, &BackBufferCopy::s_BackBuffer);

  // The view's depth at half size into the glow region, its colour left alone.
  QelGL::RenderContext* renderContext = GCRenderUtil::CurrentScreenContext();
  bool depthWrites = true;
  if (renderContext) renderContext->GetZWritesEnable(depthWrites);
  GCRenderUtil::CTextureBuffer* depth = BackBufferCopy::GetZBufferHalfSize();
  QelGL::RenderContextExtensionBase::SetColourWritesEnable(false);
  BackBufferCopy::ForceZWrite(renderContext, true);
  BackBufferCopy::BlitAsZBuffer(&s_HalfTRV, depth);
  QelGL::RenderContextExtensionBase::SetColourWritesEnable(true);
  BackBufferCopy::ForceZWrite(renderContext, false);

  // The region saved and cleared to the grey; with depth writes off the clear keeps the depth.
  GXSetCopyClear(GXColor{grey, grey, grey, 255}, kFarDepth);
  s_HalfTRV.SaveRegion(true);
  if (renderContext) renderContext->SetZWritesEnable(depthWrites);
  // The clear colour goes back to the background at once; left at the grey, it would carry over
  // into later copies that clear.
  GXSetCopyClear(BackgroundColour(renderContext), kFarDepth);

  // The view draws into the glow region until the bloom is applied.
  context.EndDraw();
  CViewport& viewport = context.GetViewport();
  // Saved before SetRect overwrites them, since Apply_NGC restores the view's own rectangle from
  // these four values.
  s_afViewportSettings[0] = viewport.m_left;
  s_afViewportSettings[1] = viewport.m_top;
  s_afViewportSettings[2] = viewport.m_right;
  s_afViewportSettings[3] = viewport.m_bottom;
  const GCRenderUtil::CTextureRenderViewport& g = s_HalfTRV;
  viewport.SetRect(float(g.x), float(g.y), float(g.x + g.width), float(g.y + g.height));
  context.BeginDraw(false);
  m_viewPrepared = true;
}

void CBloomFilter::Apply(CDrawContext& context) {
  QPROFILE("Bloom Apply");
  const int player = context.GetPlayerIndex();
  if (!IsPlayer(player) || m_suppressed[player] || !m_enabled[player]) return;
  // A view whose preparation found no command left has no glow region to turn into bloom.
  if (!m_viewPrepared) return;
  m_currentPlayer = player;
  Apply_NGC(context);
}

void CBloomFilter::Apply_NGC(CDrawContext& context) {
  // Cleared first, so a second Apply without a new preparation can't restore an outdated rectangle
  // or region.
  m_viewPrepared = false;
  context.EndDraw();
  const float* r = s_afViewportSettings;
  context.GetViewport().SetRect(r[0], r[1], r[2], r[3]);
  context.BeginDraw(false);

  using BBC = BackBufferCopy;
  BBC::GrabMaskHalfSize(&s_HalfTRV, &BBC::s_SaveBuffer, false);
  GCRenderUtil::CTextureRenderViewport work(BBC::m_WorkVPRect.x, BBC::m_WorkVPRect.y,
                                            BBC::s_BlurredBloomedColor.GetShapeW(),
                                            BBC::s_BlurredBloomedColor.GetShapeH(), &BBC::s_BlurredBloomedColor);
  BBC::MakeMaskedTexture(&work, &BBC::s_Blurred, &BBC::s_SaveBuffer, &BBC::s_BlurredBloomedColor, true);
  const BloomSettings& current = m_current[IsPlayer(m_currentPlayer) ? m_currentPlayer : 0];
  // Each pass blurs the previous result in place, so the spread grows with the count; 0 passes
  // leave the masked picture unblurred.
  for (int pass = 0; pass < current.blurPasses; ++pass)
    BBC::MakeBlurredTexture(&work, &BBC::s_BlurredBloomedColor, &BBC::s_BlurredBloomedColor, true, kBlurSpread,
                            kBlurBoost);
  // The borrowed corner must be put back before the bloom is added; the other way round, the
  // restored pixels would overwrite the bloom there.
  s_HalfTRV.RestoreRegion();
  // Intensity isn't passed here: it has already acted through the grey that the glow region was
  // cleared to.
  BBC::ApplyBloom(&BBC::s_BlurredBloomedColor, CColor4f{current.red, current.green, current.blue, 255.0f});
  BBC::Release();
  m_currentPlayer = -1;
}

void CBloomFilter::SetSuppressed(int player, bool on) {
  if (IsPlayer(player)) m_suppressed[player] = on ? 1 : 0;
}

bool CBloomFilter::IsSuppressed(int player) const { return IsPlayer(player) && m_suppressed[player] != 0; }
bool CBloomFilter::IsEnabled(int player) const { return IsPlayer(player) && m_enabled[player] != 0; }

// A player outside 0..3 reads player 0's values, so the reference is valid for such an index too.
const BloomSettings& CBloomFilter::GetCurrent(int player) const { return m_current[IsPlayer(player) ? player : 0]; }

const BloomSettings& CBloomFilter::GetEntry(int player, int entry) const {
  return m_settings[IsPlayer(player) ? player : 0][entry == 1 ? 1 : 0];
}

int CBloomFilter::GetStackDepth(int player) const { return IsPlayer(player) ? m_stackDepth[player] : 0; }
// Seconds left, not frames; the last fade step can leave it slightly below zero.
float CBloomFilter::GetFadeTime(int player) const { return IsPlayer(player) ? m_fadeTime[player] : 0.0f; }
