// One frame of the heads-up displays of a four-view game: Update and Draw of four views, each
// with a layout of 150 objects (30 panels placed against the screen, each with four children
// placed against it: sprites, meters, counters and a blinking sprite). Nothing has art or a font,
// so the figure is the displays' own walk over their objects (placement, fades, the frame's
// rules), not the drawing of the pictures. No reference exists; the figure is kept for the
// frame budget.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/screen.h"
#include "game_logic/frameloop.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudelements.h"
#include "userinterface/spriteobject.h"

namespace {

constexpr int kViews = 4;
constexpr int kPanels = 30;
constexpr int kChildrenPerPanel = 4;

HudObject* MakeChild(int id, int kind) {
  switch (kind) {
    case 0:
      return new SpriteObject(id);
    case 1: {
      auto* meter = new hud::Meter(id, 0.0f);
      meter->SetProgress(1.0f, false);
      return meter;
    }
    case 2:
      return new FontObject(id);
    default: {
      auto* blinking = new SpriteObject(id);
      blinking->StartBlinkingFade(30.0f, -1);
      return blinking;
    }
  }
}

// 30 panels along the screen's edges with four children each: 150 objects.
void BuildLayout(CHeadsUpDisplay& hud) {
  constexpr uint32_t kEdges[] = {HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT,
                                 HudObject::SCREEN_BOTTOM | HudObject::SCREEN_RIGHT,
                                 HudObject::SCREEN_VCENTRE | HudObject::SCREEN_HCENTRE};
  HudManager& manager = hud.GetHudManager();
  int id = 1;
  for (int p = 0; p < kPanels; ++p) {
    const int panelId = id++;
    auto* panel = new SpriteObject(panelId);
    panel->SetScreenAlign(kEdges[p % 3]);
    panel->SetOffset(CVector3(float(p), float(p), 0.0f));
    hud.AddHudObject(panel, HudManager::HUD_MODE_NORMAL);
    for (int c = 0; c < kChildrenPerPanel; ++c) {
      const int childId = id++;
      hud.AddHudObject(MakeChild(childId, c), HudManager::HUD_MODE_NORMAL);
      manager.Link(panelId, childId, HudObject::PARENT_BELOW | HudObject::PARENT_LEFTS, 0);
    }
  }
}

std::vector<std::unique_ptr<CHeadsUpDisplay>>& Views() {
  static std::vector<std::unique_ptr<CHeadsUpDisplay>> views = [] {
    CScreen::m_sWidth = 640;
    CScreen::m_sHeight = 480;
    std::vector<std::unique_ptr<CHeadsUpDisplay>> made;
    for (int v = 0; v < kViews; ++v) {
      made.push_back(std::make_unique<CHeadsUpDisplay>());
      BuildLayout(*made.back());
    }
    return made;
  }();
  return views;
}

void BM_UpdateFourViews(benchmark::State& state) {
  std::vector<std::unique_ptr<CHeadsUpDisplay>>& views = Views();
  for (auto _ : state) {
    for (auto& view : views) view->Update(1.0f);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
}
BENCHMARK(BM_UpdateFourViews);

void BM_DrawFourViews(benchmark::State& state) {
  std::vector<std::unique_ptr<CHeadsUpDisplay>>& views = Views();
  g_bDrawHUD = 1;
  for (auto _ : state)
    for (auto& view : views) view->Draw(1.0f);
  state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
}
BENCHMARK(BM_DrawFourViews);

}  // namespace

BENCHMARK_MAIN();
