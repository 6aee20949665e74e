/*
 * Runs timed colour fades, one per slot, and draws each as a translucent or additive quad. The
 * calls that start a fade go through StartSlot, which clears the slot, stores its colours and
 * times and sets the blend mode on the slot's own drawer. Update then draws the full-screen slot
 * and, in multiplayer, the slots of the camera viewports. Drawing is also what advances a slot's
 * time, so a slot that isn't drawn stands still and one drawn twice in a frame runs twice as fast.
 */
#include "gfx/fader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/camera.h"
#include "display/screen.h"
#include "display/viewport.h"
#include "game_logic/frameloop.h"
#include "gamerecords/gamesettings.h"
#include "gfx/shadowmanager.h"
#include "gfxlib/profile.h"
#include "scene/scene.h"

CFader* g_pFader = nullptr;

const CColor CFader::BLACK = {0, 0, 0, 255};
const CColor CFader::WHITE = {255, 255, 255, 255};
const CColor CFader::GREY = {128, 128, 128, 255};
const CColor CFader::CLEAR = {0, 0, 0, 0};

namespace {

constexpr int kFullScreenSlot = 0;
// Slot 0 is the whole screen, which leaves 5 - 1 = 4 players; player p uses slot p + 1.
constexpr int kMaxPlayers = CFader::kNumSlots - 1;
// The quad lies on the near side of the 2D pass.
constexpr float kQuadDepth = 1.0f;

qProfileScope& DrawScope() {
  static qProfileScope s_scope("CFader::Draw");
  return s_scope;
}

void SetColour(float (&out)[4], CColor colour) {
  out[0] = colour.r;
  out[1] = colour.g;
  out[2] = colour.b;
  out[3] = colour.a;
}

uint32_t Pack(CColor colour) {
  return uint32_t(colour.r) << 24 | uint32_t(colour.g) << 16 | uint32_t(colour.b) << 8 | colour.a;
}

// A colour channel of 128 gives full intensity: red, green and blue are doubled; every channel
// is limited to 255 and truncated.
uint32_t PackDoubled(const float (&colour)[4]) {
  uint32_t packed = 0;
  for (int c = 0; c < 4; ++c) {
    // The limit comes before the conversion, so no channel spills into its neighbour. For example
    // {128, 64, 200, 128} becomes 255, 128, 255, 128, packed as 0xFF80FF80.
    const float value = std::min(c < 3 ? colour[c] * 2.0f : colour[c], 255.0f);
    packed = packed << 8 | uint32_t(value);
  }
  return packed;
}

void Blend(float (&out)[4], const float (&from)[4], const float (&to)[4], float f) {
  for (int c = 0; c < 4; ++c) out[c] = from[c] + (to[c] - from[c]) * f;
}

void DrawFaderQuad(QelGL::DrawGouraudShared& drawer, uint32_t colour, float x0, float y0, float x1, float y1) {
  drawer.SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  // The strip's two triangles share the middle two corners. Listing the corners around the edge
  // instead would leave part of the rectangle uncovered.
  const COORD4 corners[] = {CoordFader(x0, y0, kQuadDepth), CoordFader(x1, y0, kQuadDepth),
                            CoordFader(x0, y1, kQuadDepth), CoordFader(x1, y1, kQuadDepth)};
  for (const COORD4& corner : corners) drawer.AddVertex(corner.x, corner.y, corner.z, colour);
  drawer.End();
}

}  // namespace

CFader::CFader() {
  // An all-zero slot is the idle state: both times are 0, so it isn't fading, and its colour has
  // alpha 0, so nothing is drawn.
  std::memset(m_data, 0, sizeof m_data);
  for (QelGL::DrawGouraudShared& drawer : m_drawers) {
    QelGL::GeoPrimState& state = drawer.GetState();
    state.SetTransparencyMethod(QelGL::TM_ALPHA);
    state.SetAlphaBlendMode(QelGL::ABM_BLEND);
    state.SetDepthTestMethod(QelGL::DTM_ALWAYS);
    state.SetAlphaTestMethod(QelGL::ATM_ALWAYS);
    state.SetCullEnable(false);
    state.SetZWritesEnable(false);
  }
}

void CFader::InitClass() {
  if (g_pFader) return;
  display::ScopedAllocLabel label("gfx/fader");
  g_pFader = new CFader;
}

void CFader::Reset() {
  if (g_pFader) std::memset(g_pFader->m_data, 0, sizeof g_pFader->m_data);
}

bool CFader::_IsFading(int slot) {
  if (!g_pFader || slot < 0 || slot >= kNumSlots) return false;
  const SFaderData& d = g_pFader->m_data[slot];
  if (d.elapsed < d.riseTime) return true;
  // A held fade stops counting as fading once its rise is over. A locked fade-out that has reached
  // its colour can therefore be replaced by a normal fade.
  if (d.fallTime == kHold) return false;
  return d.elapsed < d.riseTime + d.fallTime;
}

bool CFader::MayStart(int slot, EMode mode) {
  // Reads g_pFader without testing it, so the caller must have done so, as StartSlot does.
  return mode == MODE_LOCKED || g_pFader->m_data[slot].mode != MODE_LOCKED || !_IsFading(slot);
}

CFader::SFaderData* CFader::StartSlot(CColor target, float riseTime, float fallTime, bool fullScreen, int player,
                                      EMode mode, QelGL::AlphaBlendMode blend) {
  if (!g_pFader) return nullptr;
  if (!fullScreen && (player < 0 || player >= kMaxPlayers)) {
    SysPrintMsg("CFader: no fade slot for player %d\n", player);
    return nullptr;
  }
  // The player number matters only for a viewport fade; player 2, for example, gets slot 3.
  const int slot = fullScreen ? kFullScreenSlot : player + 1;
  if (!MayStart(slot, mode)) return nullptr;
  SFaderData& d = g_pFader->m_data[slot];
  // Clearing also sets elapsed and crossFade back to 0, so the new fade starts from its beginning
  // and inherits nothing from the last one.
  std::memset(&d, 0, sizeof d);
  SetColour(d.target, target);
  d.riseTime = riseTime;
  d.fallTime = fallTime;
  d.mode = mode;
  // The blend mode lives in the drawer, not in the slot data, so each start must set it; otherwise
  // a fade after a flash would still be additive.
  g_pFader->m_drawers[slot].GetState().SetAlphaBlendMode(blend);
  return &d;
}

void CFader::FadeIn(CColor colour, float time, bool fullScreen, int player, EMode mode) {
  // With no rise time the slot starts in its fall, so the first frame drawn shows the full colour.
  StartSlot(colour, 0.0f, time, fullScreen, player, mode, QelGL::ABM_BLEND);
}

void CFader::FadeOut(CColor colour, float time, bool fullScreen, int player, EMode mode) {
  StartSlot(colour, time, kHold, fullScreen, player, mode, QelGL::ABM_BLEND);
}

void CFader::Flash(CColor colour, float riseTime, float fallTime, bool fullScreen, int player, EMode mode) {
  StartSlot(colour, riseTime, fallTime, fullScreen, player, mode, QelGL::ABM_ADD);
}

void CFader::CrossFade(CColor from, CColor to, float time, bool fullScreen, int player, EMode mode) {
  SFaderData* d = StartSlot(to, 0.0f, time, fullScreen, player, mode, QelGL::ABM_BLEND);
  if (!d) return;
  SetColour(d->start, from);
  d->crossFade = 1;
}

bool CFader::ComputeSlotColour(SFaderData& d, float frames, uint32_t& rgba) {
  static const float kZero[4] = {};
  float colour[4];
  // The colour is taken before the time advances. A 10-frame rise to alpha 255 thus starts at
  // alpha 0, where nothing is drawn but time still moves on, and at elapsed 5 it gives 127.5,
  // packed as 127.
  if (d.elapsed < d.riseTime) {
    Blend(colour, kZero, d.target, d.elapsed / d.riseTime);
    d.elapsed += frames;
  } else if (d.fallTime == kHold) {
    std::copy(std::begin(d.target), std::end(d.target), colour);
  } else if (d.elapsed < d.riseTime + d.fallTime) {
    // Getting here means elapsed is at least riseTime but below the sum of both times, so fallTime
    // is above 0 and can be divided by.
    const float f = std::clamp((d.elapsed - d.riseTime) / d.fallTime, 0.0f, 1.0f);
    if (d.crossFade) {
      Blend(colour, d.start, d.target, f);
    } else {
      Blend(colour, d.target, kZero, f);
    }
    d.elapsed += frames;
  } else {
    // A finished cross-fade goes on showing its target until the slot is replaced or cleared;
    // other finished fades end transparent.
    const float* end = d.crossFade ? d.target : kZero;
    std::copy(end, end + 4, colour);
  }
  // Only alpha decides: a slot with alpha 0 isn't drawn whatever its other channels hold, even in
  // additive mode.
  if (colour[3] == 0.0f) return false;
  rgba = PackDoubled(colour);
  return true;
}

void CFader::DrawSlot(int slot, float frames, float x0, float y0, float x1, float y1) {
  uint32_t colour = 0;
  if (ComputeSlotColour(m_data[slot], frames, colour)) DrawFaderQuad(m_drawers[slot], colour, x0, y0, x1, y1);
}

void CFader::DrawFullScreen(float frames) {
  if (!g_pFader) return;
  g_pFader->DrawSlot(kFullScreenSlot, frames, 0.0f, 0.0f, float(CScreen::m_sWidth), float(CScreen::m_sHeight));
}

void CFader::DrawSplitScreen(const CViewport* viewport, float frames) {
  if (!g_pFader || !viewport) return;
  qProfile profile(DrawScope());
  const int slot = viewport->GetPlayerIndex() + 1;
  g_pFader->DrawSlot(slot, frames, viewport->m_left, viewport->m_top, viewport->m_right, viewport->m_bottom);
}

void CFader::DrawFullScreen(CColor colour) {
  if (!g_pFader) return;
  QelGL::DrawGouraudShared& drawer = g_pFader->m_drawers[kNumSlots - 1];
  drawer.GetState().SetAlphaBlendMode(QelGL::ABM_BLEND);
  DrawFaderQuad(drawer, Pack(colour), 0.0f, 0.0f, float(CScreen::m_sWidth), float(CScreen::m_sHeight));
}

void CFader::Update(float frames) {
  DrawFullScreen(frames);
  if (!g_GameSettings.IsMultiplayer()) return;
  for (int i = 0; i < CScene::GetNumCameras(); ++i) {
    const CCamera* camera = CScene::GetCamera(i);
    // Cameras without a valid viewport index are skipped before the index is used on
    // g_mpViewports.
    if (!camera || camera->m_viewportIndex < 0 || camera->m_viewportIndex >= CViewport::kNumSlots) continue;
    DrawSplitScreen(&g_mpViewports[camera->m_viewportIndex], frames);
  }
}

CFader::SFaderData CFader::GetFullscreenState() {
  SFaderData state{};
  if (g_pFader) state = g_pFader->m_data[kFullScreenSlot];
  return state;
}

void CFader::SetFullscreenState(const SFaderData& state) {
  if (g_pFader) g_pFader->m_data[kFullScreenSlot] = state;
}
