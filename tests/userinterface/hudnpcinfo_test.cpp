#include "userinterface/hudnpcinfo.h"

#include <gtest/gtest.h>

#include "object/soldierobject.h"
#include "player/playersquad.h"

namespace {

class SquadHud : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerSquad::Shutdown();
    PlayerSquad::Instance().AddSoldier({1, 2, &m_near});
    PlayerSquad::Instance().AddSoldier({3, 4, &m_far});
    PlayerSquad::Instance().AddSoldier({5, 6, nullptr});  // known by name only
    m_far.m_visualLOD = 3;
  }
  void TearDown() override { PlayerSquad::Shutdown(); }

  CSoldierObject m_near{nullptr};
  CSoldierObject m_far{nullptr};
};

TEST_F(SquadHud, AlphaMovesByTwelvePerTickWithinItsRange) {
  struct Step {
    float ticks;
    int nearAlpha;
    int farAlpha;
  } steps[] = {
      {1.0f, 12, 0}, {10.0f, 132, 0}, {100.0f, 255, 0}, {-5.0f, 255, 0}, {1.0e9f, 255, 0},
  };
  for (const Step& s : steps) {
    hud::HudNPCInfo::CalculateDrawStatus(s.ticks);
    EXPECT_EQ(m_near.m_hudInfoAlpha, s.nearAlpha) << s.ticks;
    EXPECT_EQ(m_far.m_hudInfoAlpha, s.farAlpha) << s.ticks;
  }
  EXPECT_EQ(m_near.m_hudIconWanted, 1);
  EXPECT_EQ(m_near.m_hudDrawStatus, 1);
  EXPECT_EQ(m_far.m_hudIconWanted, 0);
  EXPECT_EQ(m_far.m_hudDrawStatus, 0);

  // Going far fades the information out, never below 0.
  m_near.m_visualLOD = 4;
  hud::HudNPCInfo::CalculateDrawStatus(20.0f);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 15);
  EXPECT_EQ(m_near.m_hudIconWanted, 0);
  hud::HudNPCInfo::CalculateDrawStatus(2.0f);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 0);
  EXPECT_EQ(m_near.m_hudDrawStatus, 0);

  // A word out of range from elsewhere is brought back.
  m_far.m_hudInfoAlpha = 900;
  hud::HudNPCInfo::CalculateDrawStatus(0.0f);
  EXPECT_EQ(m_far.m_hudInfoAlpha, 255);
}

TEST_F(SquadHud, DetachingThePlayerClearsTheIconsAndTheDrawStatus) {
  hud::HudNPCInfo::CalculateDrawStatus(1.0f);
  EXPECT_TRUE(PlayerSquad::Instance().IsSoldierInSquad(&m_near));
  EXPECT_FALSE(PlayerSquad::Instance().IsSoldierInSquad(nullptr));
  CSoldierObject stranger(nullptr);
  EXPECT_FALSE(PlayerSquad::Instance().IsSoldierInSquad(&stranger));
  PlayerSquad::Instance().DetachPlayerFromSquad();
  EXPECT_EQ(m_near.m_hudIconWanted, 0);
  EXPECT_EQ(m_near.m_hudDrawStatus, 0);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 12);
}

}  // namespace
