// The avatar's aim over a ray world built here: what lies under the crosshair, which of it is an
// enemy, how the sticky pull follows one, the accuracy of the shots and the sway of a scope.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "../physics/testworld.h"
#include "ai/soldierai.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "object/soldierobject.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "testing/testplayer.h"
#include "volume/volume.h"
#include "weapons/weapon.h"

namespace {

// Bodies the crosshair ray finds, and the world's walls that hide them.
constexpr hkUint32 kAimBodyId = 15;
constexpr hkUint32 kAimWallId = 1;
constexpr float kAimEyeHeight = 1.6f;
constexpr float kAimFrame = 1.0f;
constexpr float kAimSecondsPerFrame = 0.016683351f;

CMatrix AimTranslation(const CVector3& at) {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(at);
  return m;
}

// A soldier standing at `at` with a full-health brain of the team.
class AimSoldier : public CSoldierObject {
 public:
  AimSoldier(const CVector3& at, int team) : CSoldierObject(nullptr) {
    SetTMLocalToWorld(AimTranslation(at));
    m_pAI = &brain;
    brain.m_team = team;
    brain.GetHealthController()->Initialize(brain, 100.0f, 100.0f);
  }
  SoldierAI brain;
};

// A node of no kind the crosshair cares about.
class AimCrate : public SceneNode {
 public:
  explicit AimCrate(const CVector3& at) { SetTMLocalToWorld(AimTranslation(at)); }
};

// The player at the origin with its eye at 1.6 looking along +y, in a world of bodies placed by
// each test.
class AimWorld : public ::testing::Test {
 protected:
  AimWorld() {
    EXPECT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    m_camera.SetTMLocalToWorld(AimTranslation(CVector3(0.0f, 0.0f, kAimEyeHeight)));
    m_player.SetCamera(&m_camera);
  }
  ~AimWorld() override { OSHostUnmapPersistent(); }

  // A man-sized body (0.6 across and deep) standing at the node's feet.
  void Body(SceneNode& node, float halfDepth = 0.3f) {
    const CMatrix& m = node.GetTMLocalToWorld();
    m_physics.AddFixedBox(hkVector4(0.3f, halfDepth, 0.9f), hkVector4(m.m[3][0], m.m[3][1], 0.9f), kAimBodyId,
                          static_cast<const SceneNode*>(&node));
  }
  AimSoldier& Soldier(const CVector3& at, int team, float halfDepth = 0.3f) {
    m_soldiers.push_back(std::make_unique<AimSoldier>(at, team));
    Body(*m_soldiers.back(), halfDepth);
    return *m_soldiers.back();
  }
  void Wall(float y) {
    m_physics.AddFixedBox(hkVector4(5.0f, 0.05f, 5.0f), hkVector4(0.0f, y, 2.0f), kAimWallId);
  }
  SceneNode* Enemy() {
    SceneNode* enemy = nullptr;
    SceneNode* crosshair = nullptr;
    m_player.FindBestTargets(&enemy, &crosshair);
    EXPECT_EQ(crosshair, m_player.GetCrossHairTarget().node);
    return enemy;
  }

  PhysicsTestWorld m_physics;
  CCamera m_camera;
  PlayerMP m_player;  // the viewer of a multiplayer game: teams by side
  std::vector<std::unique_ptr<AimSoldier>> m_soldiers;
};

TEST_F(AimWorld, TheCrosshairFindsWhatTheRayMeetsFirst) {
  EXPECT_EQ(Enemy(), nullptr) << "an empty world";
  EXPECT_EQ(m_player.GetCrossHairTarget().node, nullptr);

  AimSoldier& soldier = Soldier(CVector3(0.2f, 5.0f, 0.0f), SoldierAI::kAxis);
  EXPECT_EQ(Enemy(), &soldier);
  const Player::CrossHairTarget& found = m_player.GetCrossHairTarget();
  EXPECT_NEAR(found.distance, (4.7f + 0.25f) / 100.25f * 100.0f, 1e-3f) << "from 0.25 behind the eye to the face";
  EXPECT_NEAR(found.aimLineDistSq, 0.04f, 1e-4f) << "0.2 beside the line";

  // A wall in front hides it; the world is no target.
  Wall(3.0f);
  EXPECT_EQ(Enemy(), nullptr);
  EXPECT_EQ(m_player.GetCrossHairTarget().node, nullptr);
}

TEST_F(AimWorld, OnlyALiveSoldierOfTheOtherSideIsAnEnemy) {
  AimSoldier& friendly = Soldier(CVector3(0.0f, 5.0f, 0.0f), SoldierAI::kAllied);
  EXPECT_EQ(Enemy(), nullptr);
  EXPECT_EQ(m_player.GetCrossHairTarget().node, &friendly) << "still the crosshair's node";

  friendly.brain.m_team = SoldierAI::kAxis;
  EXPECT_EQ(Enemy(), &friendly);
  friendly.brain.GetHealthController()->m_fHealth = 0.0f;
  EXPECT_EQ(Enemy(), nullptr) << "a dead one";
}

TEST_F(AimWorld, AnyOtherNodeIsReportedWithoutItsOffset) {
  AimCrate crate(CVector3(0.2f, 5.0f, 0.0f));
  Body(crate);
  EXPECT_EQ(Enemy(), nullptr);
  EXPECT_EQ(m_player.GetCrossHairTarget().node, &crate);
  EXPECT_EQ(m_player.GetCrossHairTarget().aimLineDistSq, 0.0f);
}

TEST_F(AimWorld, AnAvatarBodyIsAnEnemyInMultiplayerByTeamOrIndex) {
  PlayerMP other;
  other.SetPlayerIndex(1);
  other.SetTeam(1);
  m_player.SetTeam(1);
  CAvatarBody body;
  body.SetPlayer(&other);
  body.SetTMLocalToWorld(AimTranslation(CVector3(0.2f, 5.0f, 0.0f)));
  Body(body);

  // Only in multiplayer does a body count as a target of the crosshair, with its offset from
  // the line of aim; in single player it is found like any other node.
  EXPECT_EQ(Enemy(), nullptr) << "a body is dead until it respawns";
  EXPECT_EQ(m_player.GetCrossHairTarget().node, &body);
  EXPECT_EQ(m_player.GetCrossHairTarget().aimLineDistSq, 0.0f) << "single player: no offset";
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  EXPECT_EQ(Enemy(), nullptr) << "still dead";
  EXPECT_NEAR(m_player.GetCrossHairTarget().aimLineDistSq, 0.04f, 1e-4f) << "multiplayer: 0.2 beside the line";
  body.m_dead = 0;
  EXPECT_EQ(Enemy(), &body) << "free for all: another player's index";
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame;
  EXPECT_EQ(Enemy(), nullptr) << "same team";
  other.SetTeam(2);
  EXPECT_EQ(Enemy(), &body);
}

// ---- Sticky aim ----

class StickyAim : public AimWorld {
 protected:
  StickyAim() { m_player.Disable(Player::AVATAR_STILL); }  // walking
  // The frame's search and pull; the camera then turns with the avatar, as its head does.
  void Frame() {
    m_player.UpdateStickyAim(kAimFrame);
    CMatrix view;
    view.BuildRotZ(m_player.GetYaw());
    view.SetPos(CVector3(0.0f, 0.0f, kAimEyeHeight));
    m_camera.SetTMLocalToWorld(view);
  }
  // Frames in which the enemy stands still, then one after it steps to `to`.
  void StandThenStep(AimSoldier& enemy, const CVector3& to) {
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(m_player.GetYaw(), 0.0f) << "standing still it does not move the view";
    enemy.SetTMLocalToWorld(AimTranslation(to));
    Frame();
  }
};

TEST_F(StickyAim, OnlyTheEnemysMotionPullsTheView) {
  AimSoldier& enemy = Soldier(CVector3(0.05f, 5.0f, 0.0f), SoldierAI::kAxis);
  StandThenStep(enemy, CVector3(0.15f, 5.0f, 0.0f));
  EXPECT_EQ(m_player.GetStickyTarget(), &enemy);
  // It stepped right: the view turns right (yaw falls), by more than the plain gain near the line.
  const float moved = std::atan2(0.15f, 5.0f) - std::atan2(0.05f, 5.0f);
  const float pull = -m_player.GetYaw();
  EXPECT_GT(pull, g_playerTuning.m_stickyYawGain * moved);
  EXPECT_LT(pull, 2.0f * g_playerTuning.m_stickyYawGain * moved);
  EXPECT_NEAR(m_player.GetTMLocalToWorld().m[1][0], std::sin(pull), 1e-6f) << "the avatar turned with the view";
  const float yaw = m_player.GetYaw();
  Frame();
  EXPECT_NEAR(m_player.GetYaw(), yaw, 1e-6f) << "it stopped: no further pull";
}

TEST_F(StickyAim, AFriendDoesNotPull) {
  AimSoldier& friendly = Soldier(CVector3(0.05f, 5.0f, 0.0f), SoldierAI::kAllied);
  StandThenStep(friendly, CVector3(0.15f, 5.0f, 0.0f));
  EXPECT_EQ(m_player.GetCrossHairTarget().node, &friendly);
  EXPECT_EQ(m_player.GetStickyTarget(), nullptr);
  EXPECT_EQ(m_player.GetYaw(), 0.0f);
}

TEST_F(StickyAim, AnEnemyHalfAUnitAheadDoesNotPull) {
  // Its face 0.2 from the eye.
  AimSoldier& close = Soldier(CVector3(0.05f, 0.5f, 0.0f), SoldierAI::kAxis);
  StandThenStep(close, CVector3(0.15f, 0.5f, 0.0f));
  EXPECT_EQ(m_player.GetCrossHairTarget().node, &close);
  EXPECT_LT(m_player.GetCrossHairTarget().distance, 0.5f);
  EXPECT_EQ(m_player.GetStickyTarget(), nullptr);
  EXPECT_EQ(m_player.GetYaw(), 0.0f);
}

TEST_F(StickyAim, StandingStillOrPeekLeaningLetsGo) {
  Soldier(CVector3(0.0f, 5.0f, 0.0f), SoldierAI::kAxis);
  Frame();
  ASSERT_NE(m_player.GetStickyTarget(), nullptr);
  m_player.Enable(Player::AVATAR_PEEK_LEAN);
  Frame();
  EXPECT_EQ(m_player.GetStickyTarget(), nullptr);
  m_player.Disable(Player::AVATAR_PEEK_LEAN);
  m_player.Enable(Player::AVATAR_STILL);
  Frame();
  EXPECT_EQ(m_player.GetStickyTarget(), nullptr);
  m_player.Enable(Player::AVATAR_TURNING);  // still, but turning: it holds again
  Frame();
  EXPECT_NE(m_player.GetStickyTarget(), nullptr);
  m_player.Reset(0, 0);
  EXPECT_EQ(m_player.GetStickyTarget(), nullptr);
  EXPECT_EQ(m_player.GetCrossHairTarget().node, nullptr);
}

// ---- Accuracy and sway ----

// A held weapon whose spread runs from 0 to 1, a shot adding 0.5.
struct AimGun {
  AimGun() {
    props.m_firstPersonValue = 0.0f;
    props.m_spread = 1.0f;
    props.m_secondValue = 0.5f;
    object.SetWeapon(&weapon);
  }
  WeaponProperties props;
  CWeapon::InitStruct init{0, &props, nullptr, 0};
  CWeapon weapon{init};
  PlayerWeaponObject object;
};

class AimAccuracy : public ::testing::Test {
 protected:
  AimAccuracy() {
    EXPECT_TRUE(OSHostMapPersistent(nullptr));
    m_player.SetCurrentPlayerWeapon(&m_gun.object);
  }
  ~AimAccuracy() override { OSHostUnmapPersistent(); }
  AimGun m_gun;
  tools::TestPlayer m_player;
};

TEST_F(AimAccuracy, ARaisedScopeKeepsTheLeastSpreadWhileFiring) {
  m_gun.props.m_firstPersonValue = 0.1f;
  m_gun.object.m_sightType = PlayerWeaponObject::kTelescopicSight;
  m_player.Enable(Player::AVATAR_IRON_SIGHTS);
  m_player.SetAccuracy(0.7f);
  for (int i = 0; i < 3; ++i) {
    m_gun.weapon.m_uFlags |= CWeapon::kFlagFiredThisFrame;
    m_player.UpdateAccuracy(kAimFrame);
    EXPECT_FLOAT_EQ(m_player.GetAccuracy(), 0.1f);
  }
}

TEST_F(AimAccuracy, AShotCostsItsSpreadAndEverythingSettlesWithinTheWeaponsSpread) {
  // Standing still, the spread rests at 0.4 of the way up; a shot pulls it toward 0.9.
  m_player.SetAccuracy(0.4f);
  m_player.UpdateAccuracy(kAimFrame);
  EXPECT_FLOAT_EQ(m_player.GetAccuracy(), 0.4f);
  m_gun.weapon.m_uFlags |= CWeapon::kFlagFiredThisFrame;
  m_player.UpdateAccuracy(kAimFrame);
  EXPECT_NEAR(m_player.GetAccuracy(), 0.4f + 0.5f * 8.0f * kAimSecondsPerFrame, 1e-5f);
  m_player.SetAccuracy(5.0f);
  m_player.UpdateAccuracy(kAimFrame);
  EXPECT_EQ(m_player.GetAccuracy(), 1.0f);
}

TEST_F(AimAccuracy, AFrameWithoutTimeAddsNoTurningCost) {
  m_player.Turn(2.0f);
  ASSERT_NE(m_player.GetTurnRate(), 0.0f);
  m_player.SetAccuracy(0.4f);
  m_player.UpdateAccuracy(0.0f);
  EXPECT_EQ(m_player.GetAccuracy(), 0.4f);
  m_player.UpdateAccuracy(kAimFrame);
  EXPECT_GT(m_player.GetAccuracy(), 0.4f) << "with time, turning costs";
}

TEST_F(AimAccuracy, ABlastDisturbsForAFifthOfItsForceThenRecoversSlowlyUntilTwiceIt) {
  m_player.SetAccuracy(0.4f);
  m_player.ExplosionForce(1.0f);
  int disturbed = 0;
  while (m_player.GetExplosionDisturbanceTime() > 0.0f) {
    const float before = m_player.GetAccuracy();
    m_player.UpdateAccuracy(kAimFrame);
    EXPECT_GE(m_player.GetAccuracy(), before);
    ++disturbed;
    ASSERT_LT(disturbed, 100);
  }
  EXPECT_EQ(disturbed, 12) << "0.2 s";
  EXPECT_GT(m_player.GetAccuracy(), 0.9f) << "toward 0.4 + 0.8";

  // The frame's recovery toward the resting 0.4, as a rate per second.
  auto rate = [&] {
    const float before = m_player.GetAccuracy() - 0.4f;
    m_player.UpdateAccuracy(kAimFrame);
    return (1.0f - (m_player.GetAccuracy() - 0.4f) / before) / kAimSecondsPerFrame;
  };
  EXPECT_NEAR(rate(), 2.6666667f, 1e-2f);
  int frames = disturbed + 1;
  while (m_player.GetSlowRecoveryTime() > 0.0f) {
    m_player.UpdateAccuracy(kAimFrame);
    ++frames;
  }
  EXPECT_NEAR(frames * kAimSecondsPerFrame, 2.0f, 2.0f * kAimSecondsPerFrame);
  m_player.SetAccuracy(1.0f);
  EXPECT_NEAR(rate(), 8.0f, 1e-2f);
}

TEST(AimSway, EachScopingPlayerSwaysAtOnePlayersRate) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  AimGun gunA, gunB;
  tools::TestPlayer a, b;
  gunA.object.m_sightType = gunB.object.m_sightType = PlayerWeaponObject::kTelescopicSight;
  a.SetCurrentPlayerWeapon(&gunA.object);
  b.SetCurrentPlayerWeapon(&gunB.object);
  a.Enable(Player::AVATAR_IRON_SIGHTS);
  b.Enable(Player::AVATAR_IRON_SIGHTS);

  // The scope's field-of-view limits are both 0: no zoom, amplitude 0.68.
  const float step = 0.68f * 0.0058391728f;
  for (int frame = 1; frame <= 3; ++frame) {
    a.UpdateDrifting(kAimFrame);
    b.UpdateDrifting(kAimFrame);
    EXPECT_NEAR(a.GetSwayPhase(), Player::kSwayRestPhase + frame * step, 1e-6f);
    EXPECT_NEAR(b.GetSwayPhase(), a.GetSwayPhase(), 1e-7f);
  }
  EXPECT_TRUE(std::isfinite(a.GetPitch()) && std::isfinite(a.GetYaw()));
  EXPECT_NE(a.GetYaw(), 0.0f) << "the view sways";

  a.Disable(Player::AVATAR_IRON_SIGHTS);
  a.UpdateDrifting(kAimFrame);
  EXPECT_EQ(a.GetSwayPhase(), Player::kSwayRestPhase);
  OSHostUnmapPersistent();
}

// ---- View and line of sight ----

TEST_F(AimWorld, ANodeIsInViewInsideTheFrustumAndInSight) {
  CVolFrustum frustum;
  frustum.Set(1.0f, 1.0f, 0.1f, 30.0f);
  AimCrate ahead(CVector3(0.0f, 10.0f, kAimEyeHeight));
  AimCrate behind(CVector3(0.0f, -60.0f, kAimEyeHeight));
  AimCrate beyondWall(CVector3(0.5f, 12.0f, kAimEyeHeight));
  Wall(11.0f);
  EXPECT_TRUE(m_player.NodeIsInView(&ahead, &frustum));
  EXPECT_TRUE(m_player.NodeIsInView(&ahead, &frustum)) << "the caller's frustum is left in camera space";
  EXPECT_FALSE(m_player.NodeIsInView(&behind, &frustum));
  EXPECT_FALSE(m_player.NodeIsInView(&beyondWall, &frustum));

  CVector3 hit;
  const CVector3 eye(0.0f, 0.0f, kAimEyeHeight);
  EXPECT_FALSE(m_player.HasLineOfSight(eye, CVector3(0.0f, 20.0f, kAimEyeHeight), &hit));
  EXPECT_NEAR(hit.y, 10.95f, 1e-3f);
  EXPECT_TRUE(m_player.HasLineOfSight(eye, CVector3(0.0f, 5.0f, kAimEyeHeight), nullptr));
}

}  // namespace
