// The single-player squad labels: which member shows its label, how it fades, and its text.
#include "userinterface/hudnpcinfo_local.h"

#include <gtest/gtest.h>

#include <string>

#include "../physics/testworld.h"
#include "display/camera.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/ledsquad.h"
#include "testing/testplayer.h"

namespace {

// Runs the squad label update on a small squad and reads back the marks it leaves on each soldier:
// whether the icon is wanted, whether the label is on, and its alpha. The squad has a near member,
// a far one and one without a soldier object, which each update has to get past. Aim sets what the
// viewer's crosshair is on, and Frames then advances the label code, so a test aims first and
// steps after. The last test needs no squad and checks how the label text is put together.
class SquadHud : public ::testing::Test {
 protected:
  void SetUp() override {
    m_squad.Add(m_near, m_nearBrain);
    m_squad.Add(m_far, m_farBrain);
    m_namelessBrain.JoinSquad(tools::LedSquad::kSquadId);  // a member with no soldier object
    m_squad.Lead();
    // This level of detail is what makes the member far. In position it stands only 1 unit beside
    // the near one.
    m_far.m_visualLOD = 3;
    Place(m_near, CVector3(0.0f, 5.0f, 0.0f));
    Place(m_far, CVector3(1.0f, 5.0f, 0.0f));
    CMatrix eye;
    eye.GetSlot(0);
    m_camera.SetTMLocalToWorld(eye);
    m_viewer.SetCamera(&m_camera);
    Aim(&m_near, 0.01f);
  }

  static void Place(CSoldierObject& soldier, const CVector3& at) {
    soldier.m_TMLocalToWorld.GetSlot(0);
    soldier.m_TMLocalToWorld.SetPos(at);
  }
  // The middle value is a squared distance from the aim line, so 0.16 stands for 0.4 units.
  void Aim(SceneNode* node, float aimLineDistSq) { m_viewer.SetCrossHairTarget({node, aimLineDistSq, 5.0f}); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) m_info.Update(1.0f, &m_viewer);
  }

  tools::LedSquad m_squad;
  SoldierAI m_nearBrain, m_farBrain, m_namelessBrain;
  CSoldierObject m_near{nullptr};
  CSoldierObject m_far{nullptr};
  CCamera m_camera;
  tools::TestPlayer m_viewer;
  hud::HudNPCInfo m_info{hud::HudNPCInfo::kId};
};

// The alpha moves by 12 a frame. After 21 frames it is 252, and the next step would give 264 but
// stops at 255. On the way down 21 frames leave 3, and the next one stops at 0.
TEST_F(SquadHud, TheTargetedMemberFadesInAndOutOverAboutTwentyOneFrames) {
  Frames(1);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 12.0f);
  EXPECT_EQ(m_near.m_hudIconWanted, 1);
  EXPECT_EQ(m_near.m_hudDrawStatus, 1);
  // A far member keeps neither its marker nor its label.
  EXPECT_EQ(m_far.m_hudIconWanted, 0);
  EXPECT_EQ(m_far.m_hudDrawStatus, 0);
  EXPECT_EQ(m_far.m_hudInfoAlpha, 0.0f);
  Frames(20);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 252.0f);
  Frames(1);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 255.0f);

  // Looking away: the label fades at the same rate and never below 0.
  Aim(nullptr, 0.0f);
  Frames(21);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 3.0f);
  // The label flag drops as soon as the aim leaves, while the alpha is still fading; the icon does
  // not depend on the aim.
  EXPECT_EQ(m_near.m_hudDrawStatus, 0);
  EXPECT_EQ(m_near.m_hudIconWanted, 1);
  Frames(1);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 0.0f);

  // A word out of range from elsewhere is brought back.
  m_near.m_hudInfoAlpha = 900.0f;
  // An update of zero length adds no fade step, so the change from 900 to 255 comes from the range
  // limit alone.
  m_info.Update(0.0f, &m_viewer);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 255.0f);
}

// The alpha follows whether the member is in view, not its label flag: a far member keeps no
// marker and no label flag, yet its label fades in while it is aimed at, and out after.
TEST_F(SquadHud, AFarMembersLabelFadesByTheViewAlone) {
  Aim(&m_far, 0.01f);
  Frames(2);
  EXPECT_EQ(m_far.m_hudIconWanted, 0);
  EXPECT_EQ(m_far.m_hudDrawStatus, 0);
  EXPECT_EQ(m_far.m_hudInfoAlpha, 24.0f);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 0.0f) << "not the target";
  Aim(nullptr, 0.0f);
  Frames(1);
  EXPECT_EQ(m_far.m_hudInfoAlpha, 12.0f);
}

// Each later case changes one condition of the first. The draw status follows the current frame
// and does not fade, so one update per case is enough.
TEST_F(SquadHud, OnlyAClearCloseTargetNearTheAimLineIsLabelled) {
  struct Case {
    const char* what;
    CVector3 at;
    float aimLineDistSq;
    bool aimed;
    bool labelled;
  } cases[] = {
      {"close and on the line", {0.0f, 5.0f, 0.0f}, 0.01f, true, true},
      {"10 units away", {0.0f, 10.0f, 0.0f}, 0.01f, true, false},
      {"0.4 off the line", {0.0f, 5.0f, 0.0f}, 0.16f, true, false},
      {"not the target", {0.0f, 5.0f, 0.0f}, 0.01f, false, false},
  };
  for (const Case& c : cases) {
    Place(m_near, c.at);
    // When the near member is not the target the far one is, so this case has a target, just
    // another one.
    Aim(c.aimed ? &m_near : &m_far, c.aimLineDistSq);
    m_info.Update(1.0f, &m_viewer);
    EXPECT_EQ(m_near.m_hudDrawStatus, c.labelled ? 1 : 0) << c.what;
  }
}

TEST_F(SquadHud, AWallBetweenTheCameraAndTheHeadHidesTheLabel) {
  PhysicsTestWorld world;
  // The wall at y = 2 stands between the camera at the origin and the member at y = 5. The world
  // is not passed to the label code: building it is enough for the view check to meet the wall.
  world.AddFixedBox(hkVector4(2, 0.1f, 2), hkVector4(0, 2, 0), 0);
  Frames(1);
  EXPECT_EQ(m_near.m_hudDrawStatus, 0);
  EXPECT_EQ(m_near.m_hudInfoAlpha, 0.0f);
}

TEST_F(SquadHud, DetachingThePlayerClearsTheIconsAndTheDrawStatus) {
  Frames(1);
  EXPECT_TRUE(PlayerSquad::Instance().IsSoldierInSquad(&m_near));
  EXPECT_FALSE(PlayerSquad::Instance().IsSoldierInSquad(nullptr));
  CSoldierObject stranger(nullptr);
  EXPECT_FALSE(PlayerSquad::Instance().IsSoldierInSquad(&stranger));
  PlayerSquad::Instance().DetachPlayerFromSquad(m_squad.Squad());
  EXPECT_EQ(m_near.m_hudIconWanted, 0);
  EXPECT_EQ(m_near.m_hudDrawStatus, 0);
  // Detaching clears the two marks but leaves the alpha where the single frame had put it.
  EXPECT_EQ(m_near.m_hudInfoAlpha, 12.0f);
}

TEST(SquadLabelText, RankAndNameThroughThePatternOrTheNameAlone) {
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  struct Case {
    const char* name;
    const char* rank;
    bool pattern;
    std::string shown;
  } cases[] = {
      {"Smith", "Sgt", false, "Smith"},  // no pattern in the tables: the name
      {"Smith", "", false, "Smith"},      {nullptr, "Sgt", false, ""},         {"", "Sgt", false, ""},
      {"Smith", nullptr, false, "Smith"}, {"Smith", "Sgt", true, "Sgt Smith"},
  };
  for (const Case& c : cases) {
    // The pattern stays in the table once added, so the case that uses it has to be the last. With
    // it the rank fills the first place and the name the second.
    if (c.pattern)
      System::StringTable::AddCopy(hud::HudNPCInfo::kRankAndNamePattern, "%1 %2",
                                   System::StringTable::GAME_GLOBAL_TABLE);
    EXPECT_EQ(hud::NPCLabelText(c.name, c.rank), c.shown) << (c.name ? c.name : "null");
  }
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

}  // namespace
