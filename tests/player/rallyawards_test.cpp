// Rally events waiting in the queue show their award icons on the active display's rally meter.
#include <gtest/gtest.h>

#include "player/rallymodemanager.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/rallymeter.h"
#include "userinterface/spriteobject.h"

namespace {

// The icons of award slots 1, 7, 8 and 9 (slot 1 shares its icon with slot 0).
constexpr int kRallyAwardIcons[] = {int(0xfe985a52), int(0x431251b2), int(0x26278aee), int(0x9741d3fa)};

TEST(RallyAwards, EachQueuedDeedWithAnAwardShowsItsIconOnTheActiveRallyMeter) {
  RallyModeManager rally;
  rally.AddToRallyQueue(1);  // a head shot
  rally.AddToRallyQueue(2);  // a kill: no icon of its own
  rally.AddToRallyQueue(6);  // a melee kill
  rally.ProcessQueue();      // no display: nothing to show on

  CHeadsUpDisplay hud;
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  for (int id : kRallyAwardIcons) hud.AddHudObject(new SpriteObject(id), HudManager::HUD_MODE_NORMAL);
  auto* meter = new hud::RallyMeter(0x700);
  hud.AddHudObject(meter, HudManager::HUD_MODE_NORMAL);
  meter->SetupRallyAwardIndicators();
  rally.ProcessQueue();  // no meter handed to the display yet
  EXPECT_FALSE(meter->GetAward(8)->IsActive());

  hud.SetRallyMeter(meter);
  rally.ProcessQueue();
  for (int slot = 0; slot < hud::RallyMeter::kNumAwards; ++slot) {
    const hud::RallyAwardIndicator* award = meter->GetAward(slot);
    EXPECT_EQ(award && award->IsActive(), slot == 7 || slot == 8) << slot;
  }
  hud.GetHudManager().ClearObjects();
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
}

}  // namespace
