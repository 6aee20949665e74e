// Scored deeds and resolved kill streaks show their award icons on the active display's rally meter.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/persistent.h"
#include "player/rallymodemanager.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/rallymeter.h"
#include "userinterface/spriteobject.h"

namespace {

// The icons of award slots 1, 5, 7, 8 and 9 (slot 1 shares its icon with slot 0).
constexpr int kRallyAwardIcons[] = {int(0xfe985a52), int(0x9e49f152), int(0x431251b2), int(0x26278aee),
                                    int(0x9741d3fa)};

class RallyAwards : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
    for (int id : kRallyAwardIcons) m_hud.AddHudObject(new SpriteObject(id), HudManager::HUD_MODE_NORMAL);
    m_meter = new hud::RallyMeter(0x700);
    m_hud.AddHudObject(m_meter, HudManager::HUD_MODE_NORMAL);
    m_meter->SetupRallyAwardIndicators();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
  }
  void TearDown() override {
    m_hud.GetHudManager().ClearObjects();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    OSHostUnmapPersistent();
  }
  std::vector<int> LitAwards() const {
    std::vector<int> lit;
    for (int slot = 0; slot < hud::RallyMeter::kNumAwards; ++slot) {
      const hud::RallyAwardIndicator* award = m_meter->GetAward(slot);
      if (award && award->IsActive()) lit.push_back(slot);
    }
    return lit;
  }

  CHeadsUpDisplay m_hud;
  hud::RallyMeter* m_meter = nullptr;
  RallyModeManager m_rally;
};

TEST_F(RallyAwards, EachScoredDeedWithAnAwardShowsItsIconOnTheActiveRallyMeter) {
  m_rally.AddToRallyQueue(1);  // a head shot
  m_rally.AddToRallyQueue(6);  // a melee kill
  m_rally.Update(1.0f);        // no display: nothing to show on
  CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  m_rally.AddToRallyQueue(1);
  m_rally.Update(1.0f);  // no meter handed to the display yet
  EXPECT_TRUE(LitAwards().empty());

  m_hud.SetRallyMeter(m_meter);
  m_rally.AddToRallyQueue(1);
  m_rally.AddToRallyQueue(2);  // a kill: no icon of its own
  m_rally.AddToRallyQueue(6);
  m_rally.Update(1.0f);
  EXPECT_EQ(LitAwards(), (std::vector<int>{7, 8}));
}

TEST_F(RallyAwards, AResolvedStreakShowsItsSizeUpToFive) {
  CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  m_hud.SetRallyMeter(m_meter);
  for (int i = 0; i < 6; ++i) m_rally.AddToRallyQueue(2);
  m_rally.Update(1.0f);
  EXPECT_TRUE(LitAwards().empty()) << "the streak is still open";
  for (int frame = 0; frame < 200; ++frame) m_rally.Update(1.0f);
  EXPECT_EQ(LitAwards(), (std::vector<int>{0, 5})) << "a streak's award also shows slot 0's";
  EXPECT_FLOAT_EQ(m_rally.GetRallyScore(), 6 * 3.0f + 30.0f + 2 * 15.0f);
}

}  // namespace
