// The mounted gun's, the tank gun's, the map's and the medkit's first-person scripts driven
// through their weapon objects with the recording rig: swaps of one transition period, the
// empty mounted gun waiting for the release, the tank gun's kick on every held frame, the map
// hiding the HUD and turning down only while the player stands, and the medkit used once a
// press, healing the player and the soldiers in reach and view.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/healthevent.h"
#include "display/camera.h"
#include "firstpersonfakes.h"
#include "game_logic/frameloop.h"
#include "gamescripts/inventoryscript_local.h"
#include "gamescripts/mapscript_local.h"
#include "gamescripts/mmgscript_local.h"
#include "gamescripts/tankmaingunscript_local.h"
#include "gamescripts/weaponscript.h"
#include "object/soldierobject.h"
#include "player/playertuning.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"

namespace {

using namespace gamescripts_test::firstperson;
namespace GdEv = WeaponScriptEvent;

using GdMmgRig = Rig<MMGScript, MMGScriptManager, MMGScript::kClassKey>;
using GdTankRig = Rig<TankMainGunScript, TankMainGunScriptManager, TankMainGunScript::kClassKey>;
using GdMapRig = Rig<MapScript, MapScriptLifeManager, MapScript::kClassKey>;
using GdItemRig = Rig<InventoryScript, InventoryScriptLifeManager, InventoryScript::kClassKey>;

constexpr unsigned long kGdAiming = 0x02000000;
constexpr unsigned long kGdRunning = 0x00010000;

int GdCount(const RecordingRig& rec, char on, const char* name) {
  return int(std::count_if(rec.played.begin(), rec.played.end(),
                           [&](const Played& p) { return p.on == on && p.name == name; }));
}

using GadgetScripts = FirstPersonFixture;

TEST_F(GadgetScripts, TheMountedGunMountsAndLeavesInOneShortTransitionEach) {
  GdMmgRig m;
  m.weapon.SetAimFOV(20.0f);
  m.Bind();
  m.Send(GdEv::kSwitchIn);
  EXPECT_EQ(m.State(), "SwappingIn");
  EXPECT_EQ(m.weapon.m_switchReady, 0);
  Frames(MMGScript::kTransitionFrames - 1.0f);
  EXPECT_EQ(m.State(), "SwappingIn");
  Frames(1.0f);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(m.player.toPlayer, (std::vector<int>{14}));
  EXPECT_TRUE(m.player.IsEnabled(kGdAiming)) << "on the gun the player counts as aiming";
  // The idle: the gun and its belt on their own partitions, the iron sights and the aim view.
  EXPECT_TRUE(m.rec.played.end() != std::find(m.rec.played.begin(), m.rec.played.end(), Played{'w', "Idle", 5, -1, 0}));
  EXPECT_TRUE(m.rec.played.end() != std::find(m.rec.played.begin(), m.rec.played.end(), Played{'w', "Idle", 6, -1, 0}));
  EXPECT_EQ(*m.rec.Last('s'), (Played{'s', "Spine_MMG", 2, -1, 0.15f}));
  EXPECT_TRUE(m.weapon.AreIronSightsOn());
  EXPECT_EQ(m.player.GetFOVTarget(), 20.0f);
  EXPECT_EQ(m.weapon.m_ready, 1);
  EXPECT_EQ(m.weapon.m_switchReady, 1);

  m.Send(GdEv::kSwitchOut);
  EXPECT_EQ(m.State(), "SwappingOut");
  EXPECT_TRUE(m.weapon.m_hidden);
  Frames(MMGScript::kTransitionFrames);
  EXPECT_EQ(m.State(), "Inactive");
  EXPECT_EQ(m.player.toPlayer, (std::vector<int>{14, 13, 15})) << "out, then the idle spine replays";
  EXPECT_EQ(m.player.aims, (std::vector<int>{0}));
}

TEST_F(GadgetScripts, AnEmptyMountedGunHoldsFiringWithoutAnimationsUntilTheRelease) {
  GdMmgRig m;
  m.props.m_kick = 0.5f;
  m.Bind();
  m.Send(GdEv::kStart);
  m.gun.m_roundsInClip = 0;
  m.rec.played.clear();
  for (int frame = 0; frame < 3; ++frame) m.Send(GdEv::kFire);
  EXPECT_EQ(m.State(), "Firing");
  EXPECT_TRUE(m.rec.played.empty());
  m.Send(GdEv::kStopFire);
  EXPECT_EQ(m.State(), "Idle");

  // Loaded, the gun and the belt move and the shoot cue fires, shakes and kicks.
  m.gun.m_roundsInClip = 5;
  m.rec.played.clear();
  m.Send(GdEv::kFire);
  EXPECT_EQ(m.rec.played, (std::vector<Played>{
                              {'w', "Fire", 5, -1, 0}, {'a', "FireBlend", 0, 24, 0}, {'w', "BeltMovement", 6, 25, 0}}));
  m.Send(GdEv::kShootCue);
  EXPECT_EQ(m.rec.shots, 1);
  EXPECT_EQ(m.player.GetPendingPitchKick(), 0.5f);
  m.Send(GdEv::kStopFire);
  EXPECT_EQ(m.gun.m_triggerReleased, 1);
}

TEST_F(GadgetScripts, TheTankGunKicksOnEveryHeldFrameFiringOrNot) {
  GdTankRig m;
  m.props.m_kick = 0.25f;
  m.Bind();
  m.Send(GdEv::kStart);
  EXPECT_EQ(m.State(), "Idle");
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    m.player.SetRecoil(0.0f, 0.0f, 0.0f);
    m.gun.m_cooldown = frame == 3 ? 0.0f : 10.0f;  // the shell is away only on the last frame
    m.Send(GdEv::kFire);
    EXPECT_EQ(m.State(), "Firing");
    EXPECT_EQ(m.player.GetPendingPitchKick(), 0.25f);
  }
  EXPECT_EQ(GdCount(m.rec, 'w', "Fire"), 2) << "on entry, and once the refire delay ran out";
}

TEST_F(GadgetScripts, TheTankGunSwapsInOneFrameAndHidesTheArmsWhileUp) {
  GdTankRig m;
  m.Bind();
  m.Send(GdEv::kSwitchIn);
  Frames(1.0f);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(m.arms.m_hidden, 1);
  EXPECT_TRUE(m.player.IsEnabled(kGdAiming));
  m.Send(GdEv::kSwitchOut);
  Frames(1.0f);
  EXPECT_EQ(m.State(), "Inactive");
  EXPECT_FALSE(m.player.IsEnabled(kGdAiming));
  EXPECT_EQ(m.player.toPlayer, (std::vector<int>{14, 13}));
}

TEST_F(GadgetScripts, TheMapHidesTheHudFromItsRaiseToTheEndOfItsLowering) {
  g_bDrawHUD = 1;
  GdMapRig m;
  m.Bind();
  m.Send(GdEv::kSwitchIn);
  EXPECT_EQ(g_bDrawHUD, 0);
  EXPECT_EQ(*m.rec.Last('s'), (Played{'s', "Spine_MapIn", 2, -1, 0.15f}));
  m.Send(GdEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
  m.Send(GdEv::kSwitchOut);
  EXPECT_EQ(m.State(), "SwappingOut");
  EXPECT_EQ(g_bDrawHUD, 0) << "still hidden while the map is being lowered";
  EXPECT_EQ(*m.rec.Last('s'), (Played{'s', "Spine_MapOut", 2, -1, 0.15f}));
  m.Send(GdEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Inactive");
  EXPECT_EQ(g_bDrawHUD, 1);
  EXPECT_EQ(m.player.toPlayer, (std::vector<int>{14, 13}));
}

TEST_F(GadgetScripts, TheMapTurnsDownOnlyWhileThePlayerIsNotRunning) {
  GdMapRig m;
  MapScript& map = m.Bind();
  m.Send(GdEv::kStart);
  m.player.Enable(kGdRunning);
  m.Send(GdEv::kFire);
  EXPECT_EQ(m.State(), "Idle");
  m.player.Disable(kGdRunning);

  // Fire let go during the turn-down: straight back to Idle.
  m.Send(GdEv::kFire);
  EXPECT_EQ(m.State(), "LoweringMap");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "TurnDown", 0, 24, 0}));
  m.Send(GdEv::kStopFire);
  EXPECT_EQ(m.State(), "Idle");

  // Held to the end: turned down, and back up on the release.
  m.Send(GdEv::kFire);
  m.Send(GdEv::kAnimationDone);
  EXPECT_EQ(m.State(), "LoweringIdle");
  EXPECT_TRUE(map.IsLowered());
  m.Send(GdEv::kMovementChange);
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "IdleDown", 1, -1, 0}));
  m.Send(GdEv::kStopFire);
  EXPECT_EQ(m.State(), "RaisingMap");
  EXPECT_FALSE(map.IsLowered());
  m.Send(GdEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
}

// A soldier that counts the heal events it receives.
class GdSoldier : public CSoldierObject {
 public:
  GdSoldier() : CSoldierObject(nullptr) {}
  void HandleEventOrMessage(IEvent& event) override {
    if (auto* heal = dynamic_cast<AI::Life::HealEvent*>(&event)) healed.push_back(heal->m_fAmount);
  }
  std::vector<float> healed;
};

class GdMedkit : public GadgetScripts {
 protected:
  void SetUp() override {
    GadgetScripts::SetUp();
    CDestructorQueue::InitClass();
    CScene::Reset();
    m_tuning = g_playerTuning;
    g_playerTuning.m_medicHealRange = 3.0f;
    // A narrow view: a node without a bounding volume is tested against the view's bounding
    // sphere, which a narrow view keeps close to the line of sight.
    g_playerTuning.m_medicViewWidth = 0.2f;
    g_playerTuning.m_medicViewHeight = 0.2f;
    m.props.m_clipSize = 0;  // the medkits are all in reserve
    m.props.m_fireDelay = 30;
    m.gun.m_roundsInClip = 0;
    m.gun.m_reserveAmmo = 3;
    m.weapon.m_weaponCrc = InventoryScript::kMedkitDefinition;
    m_camera.SetTMLocalToWorld(CMatrix().GetSlot(0));  // at the origin, looking along +y
    m.player.SetCamera(&m_camera);
    m.Bind();
    m.Send(GdEv::kStart);
  }
  void TearDown() override {
    m.player.SetCamera(nullptr);
    g_playerTuning = m_tuning;
    CScene::Reset();
    CDestructorQueue::Clear();
    GadgetScripts::TearDown();
  }
  void Place(GdSoldier& s, float y) {
    CMatrix at = CMatrix().GetSlot(0);
    at.m[3][1] = y;
    s.SetTMLocalToWorld(at);
    CScene::Add(s);
  }
  // One press: fire held for a few frames, then let go.
  void Press() {
    for (int frame = 0; frame < 4; ++frame) m.Send(GdEv::kFire);
    m.Send(GdEv::kStopFire);
  }

  PlayerTuning m_tuning;
  CCamera m_camera;
  GdItemRig m;
  GdSoldier m_ahead, m_behind, m_far;
};

TEST_F(GdMedkit, HoldingFireWhileHurtUsesOneMedkitAPressAndHealsUpToTheMaximum) {
  m.player.SetHealth(50.0f);
  Press();
  EXPECT_EQ(m.gun.m_reserveAmmo, 2) << "one medkit for the whole press";
  EXPECT_EQ(m.player.GetHealth(), 80.0f);
  EXPECT_EQ(GdCount(m.rec, 'a', "Fire"), 1);
  Press();
  EXPECT_EQ(m.gun.m_reserveAmmo, 1);
  EXPECT_EQ(m.player.GetHealth(), m.player.GetHealthMax());
  Press();
  EXPECT_EQ(m.gun.m_reserveAmmo, 1) << "full health and nobody to heal: nothing is spent";
  EXPECT_EQ(m.State(), "Idle");
}

TEST_F(GdMedkit, EachSoldierInRangeAndInViewIsHealedWhateverHisSide) {
  Place(m_ahead, 2.0f);
  Place(m_behind, -2.0f);
  Place(m_far, 10.0f);
  Press();
  EXPECT_EQ(m_ahead.healed, (std::vector<float>{30.0f}));
  EXPECT_TRUE(m_behind.healed.empty()) << "out of view";
  EXPECT_TRUE(m_far.healed.empty()) << "out of reach";
  EXPECT_EQ(m.gun.m_reserveAmmo, 2) << "a soldier helped spends the medkit at full health";

  m.gun.m_reserveAmmo = 0;
  Press();
  EXPECT_EQ(m_ahead.healed.size(), 1u) << "no medkit left";
}

}  // namespace
