// The avatar walking, turning, changing stance and falling in worlds built here with the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../physics/testworld.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "soundrecorder.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"
#include "testing/weaponscript.h"

namespace {

constexpr EClsnId kPlayerId = EClsnId(2);
constexpr float kFrame = 1.0f;

// A 200 m floor whose top is at z 0, and what a test adds on it.
class MovementWorld : public ::testing::Test {
 protected:
  // The health the falls take reads the game settings in the persistent block.
  MovementWorld() {
    EXPECT_TRUE(OSHostMapPersistent(nullptr));
    m_world.AddFixedBox(hkVector4(100.0f, 100.0f, 0.5f), hkVector4(0.0f, 0.0f, -0.5f), 0);
  }
  ~MovementWorld() override { OSHostUnmapPersistent(); }

  // The avatar at the position with its proxy, settled for a few frames.
  void Place(const CVector3& at, int settleFrames = 4) {
    m_player.InitCollision(kPlayerId);
    m_player.SetPosition(at);
    m_player.PlayerTeleported();
    for (int i = 0; i < settleFrames; ++i) Step();
  }
  void Step() {
    m_player.BeginUpdate(kFrame);
    m_player.PostUpdate(kFrame);
  }
  CVector3 Position() const {
    const CMatrix& m = m_player.GetTMLocalToWorld();
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }

  PhysicsTestWorld m_world;
  player_test_sounds::SoundRecording<tools::TestPlayer> m_player;
};

struct FlagCase {
  const char* m_name;
  unsigned long m_stanceFlag;
  float m_forward, m_sideways;
  unsigned long m_expected;  // of walking, running, strafing and still
};

TEST(PlayerMoveFlags, FollowTheVelocityAroundTheRunningThreshold) {
  constexpr unsigned long W = Player::AVATAR_WALKING, R = Player::AVATAR_RUNNING, S = Player::AVATAR_STRAFING,
                          STILL = Player::AVATAR_STILL;
  // The standing forward speed is 4: 0.8 of it is running, just below is walking. The crouched
  // and prone speeds are compared with the same standing threshold.
  const FlagCase cases[] = {
      {"still", 0, 0.0f, 0.0f, STILL},
      {"walking", 0, 0.79f, 0.0f, W},
      {"running at the threshold", 0, 0.8f, 0.0f, R},
      {"strafing", 0, 0.0f, 1.0f, S},
      {"running and strafing", 0, 1.0f, -1.0f, R | S},
      {"crouched at full input", Player::AVATAR_CROUCHED, 1.0f, 0.0f, W},
      {"prone at full input", Player::AVATAR_PRONE, 1.0f, 0.0f, W},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    tools::TestPlayer player;
    player.Enable(c.m_stanceFlag);
    player.ObjectMove(c.m_forward, c.m_sideways, 0.0f);
    EXPECT_EQ(player.GetControlBits() & (W | R | S | STILL), c.m_expected);
  }
}

TEST_F(MovementWorld, FullForwardCoversTheTuningSpeed) {
  Place(CVector3(0.0f, -30.0f, 0.0f));
  ASSERT_TRUE(m_player.IsEnabled(Player::AVATAR_ON_GROUND));
  const CVector3 start = Position();
  m_player.SetPlayerMoveInput(1.0f, 0.0f, 0.0f);
  for (int i = 0; i < 300; ++i) Step();
  const float expected = g_playerTuning.m_standingForwardSpeed * 300 * Player::kSecondsPerFrame;
  EXPECT_NEAR(Position().y - start.y, expected, 0.05f * expected);
  EXPECT_NEAR(Position().x, start.x, 0.01f);
  EXPECT_NEAR(Position().z, start.z, 0.02f);
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_RUNNING));
  EXPECT_GT(m_player.GetMovementSpeedBlend(), 0.99f);
  EXPECT_GT(m_player.GetWorldLinearVelocity().y, 0.0f);
}

TEST_F(MovementWorld, JumpsOnlyStandingOnTheGround) {
  // A jump whose first step leaves the proxy's support reach (the built-in 1 m/s does not).
  const float builtIn = g_playerTuning.m_jumpSpeed;
  g_playerTuning.m_jumpSpeed = 5.0f;
  Place(CVector3(0.0f, 0.0f, 0.0f));
  m_player.ChangeStance(Player::STANCE_CROUCHED, Player::STANCE_COLL_FORCE);
  m_player.SetPlayerMoveInput(0.0f, 0.0f, 1.0f);
  Step();
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_AIRBORNE)) << "crouched";
  ASSERT_TRUE(m_player.ChangeStance(Player::STANCE_STANDING, Player::STANCE_COLL_TEST)) << Position().z;
  ASSERT_TRUE(m_player.IsEnabled(Player::AVATAR_ON_GROUND));
  m_player.BeginUpdate(kFrame);
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_AIRBORNE));
  ASSERT_FALSE(m_player.Foley().empty());
  EXPECT_EQ(m_player.Foley().back(), player_test_sounds::kProne2Stand) << "the take-off";
  m_player.PostUpdate(kFrame);
  const float rising = Position().z;
  EXPECT_GT(rising, 0.0f);
  EXPECT_FALSE(m_player.CanJump()) << "in the air";
  const unsigned long before = m_player.GetControlBits();
  m_player.ObjectMove(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(m_player.GetControlBits(), before);
  g_playerTuning.m_jumpSpeed = builtIn;
}

struct FallCase {
  float m_height;
  float m_damage;  // 0: none
};

TEST_F(MovementWorld, FallsAboveTheLowestHeightHurt) {
  // The lowest falling height is 2 m: a fall must exceed it.
  const FallCase cases[] = {{3.0f, g_playerTuning.m_fallingDamage1}, {2.0f, 0.0f}};
  for (const FallCase& c : cases) {
    SCOPED_TRACE(c.m_height);
    tools::TestPlayer player;
    player.InitCollision(kPlayerId);
    player.SetPosition(CVector3(0.0f, 0.0f, c.m_height));
    player.PlayerTeleported();
    for (int i = 0; i < 120; ++i) {
      player.BeginUpdate(kFrame);
      player.PostUpdate(kFrame);
    }
    EXPECT_TRUE(player.IsEnabled(Player::AVATAR_ON_GROUND));
    EXPECT_EQ(player.GetNumEventsReceived(), c.m_damage != 0.0f ? 1 : 0);
    EXPECT_EQ(player.GetLastDamage(), c.m_damage);
  }
}

TEST_F(MovementWorld, OnlyALongFallIsHeardLanding) {
  // Frames airborne at the landing decide: a short hop stays under 17, a long fall does not.
  const float heights[] = {0.3f, 3.0f};
  for (float height : heights) {
    SCOPED_TRACE(height);
    player_test_sounds::SoundRecording<tools::TestPlayer> player;
    player.InitCollision(kPlayerId);
    player.SetPosition(CVector3(0.0f, 0.0f, height));
    player.PlayerTeleported();
    float airTime = 0.0f;
    for (int i = 0; i < 120 && !player.IsEnabled(Player::AVATAR_ON_GROUND); ++i) {
      airTime = player.GetAirTime();
      player.BeginUpdate(kFrame);
      player.PostUpdate(kFrame);
    }
    ASSERT_TRUE(player.IsEnabled(Player::AVATAR_ON_GROUND));
    const std::vector<int> foley = player.Foley();
    const bool landed = !foley.empty() && foley.back() == player_test_sounds::kJumpLand;
    EXPECT_EQ(landed, airTime > 16.0f) << airTime;
  }
}

TEST(PlayerTurn, TheHeadingWrapsOrKeepsItsLimits) {
  tools::TestPlayer player;
  const float twoPi = 2.0f * std::numbers::pi_v<float>;
  // One frame at this rate turns by 2π + 0.1.
  const float rate = (twoPi + 0.1f) / Player::kSecondsPerFrame;
  player.Turn(rate);
  EXPECT_NEAR(player.GetYaw(), 0.1f, 1e-4f);
  CVector3 forward;
  player.GetForward(forward);
  EXPECT_NEAR(forward.x, -std::sin(0.1f), 1e-4f);
  EXPECT_NEAR(forward.y, std::cos(0.1f), 1e-4f);
  player.SetTurnLimitZ(-0.5f, 0.5f);
  player.Turn(rate);
  EXPECT_EQ(player.GetYaw(), 0.5f);
  player.Turn(-rate);
  EXPECT_EQ(player.GetYaw(), -0.5f);
}

TEST(PlayerLook, LookingDownShortensTheRecoilRecovery) {
  tools::TestPlayer still, down;
  still.SetRecoil(0.0f, 0.2f, 1.0f);
  down.SetRecoil(0.0f, 0.2f, 1.0f);
  still.Look(0.0f);
  down.Look(-1.0f);
  EXPECT_LT(still.GetKickOffset(), 0.2f);
  EXPECT_LT(down.GetKickOffset(), still.GetKickOffset());
  // A pending kick raises the view and is owed back as offset.
  tools::TestPlayer kicked;
  kicked.SetRecoil(0.05f, 0.0f, 0.0f);
  kicked.Look(0.0f);
  EXPECT_NEAR(kicked.GetPitch(), 0.05f, 1e-6f);
  EXPECT_NEAR(kicked.GetKickOffset(), 0.05f, 1e-6f);
}

TEST(PlayerStance, AWeaponThatForbidsProneKeepsTheAvatarCrouched) {
  tools::TestPlayer player;
  PlayerWeaponObject weapon;
  testing_support::WeaponScriptFor script(weapon);
  weapon.m_allowsProne = false;
  player.SetCurrentPlayerWeapon(&weapon);
  player.StanceDown();
  EXPECT_EQ(player.GetStance(), Player::STANCE_CROUCHED);
  EXPECT_TRUE(player.IsCrouching());
  player.StanceDown();
  EXPECT_EQ(player.GetStance(), Player::STANCE_CROUCHED);
  EXPECT_FALSE(player.IsProne());
  // The crouch told the weapon's script once.
  const std::vector<int> events = script.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), 16), 1);
  player.SetCurrentPlayerWeapon(nullptr);
}

TEST(PlayerStance, RefittingTheCurrentStanceSendsNoEvent) {
  // The arms' pools and animations outlive the player that holds them.
  testing_support::ArmsWorld world;
  testing_support::ArmsStates spine{"Spine", {"Spine_Idle_Standing", "Spine_StandToProne"}};
  tools::TestPlayer player;
  PlayerWeaponObject weapon;
  testing_support::WeaponScriptFor script(weapon);
  player.SetCurrentPlayerWeapon(&weapon);
  EXPECT_TRUE(player.ChangeStance(Player::STANCE_STANDING, Player::STANCE_COLL_TEST));
  EXPECT_TRUE(script.Events().empty());
  player.SetCurrentPlayerWeapon(nullptr);
  // Without a weapon object the change still happens, and the arms' spine cuts to the change.
  PlayerArms* arms = testing_support::ArmsWorld::Give(player);
  ASSERT_NE(arms, nullptr);
  EXPECT_TRUE(player.ChangeStance(Player::STANCE_PRONE, Player::STANCE_COLL_FORCE));
  EXPECT_TRUE(player.IsProne());
  EXPECT_EQ(player.GetLastStanceSound(), 1);
  EXPECT_EQ(testing_support::SpineAnimation(*arms), Qel::CRC32::CalcString("Spine_StandToProne"));
  EXPECT_TRUE(testing_support::SpineCutIn(*arms)) << "blend time 0";
}

TEST_F(MovementWorld, StandingUpUnderALowSlabIsRefused) {
  Place(CVector3(0.0f, 0.0f, 0.0f));
  m_player.StanceDown();
  ASSERT_TRUE(m_player.IsCrouching());
  // A slab whose underside is 1.4 m up: a crouched capsule fits, a standing one does not.
  m_world.AddFixedBox(hkVector4(2.0f, 2.0f, 0.1f), hkVector4(0.0f, 0.0f, 1.5f), 0);
  m_player.StanceUp();
  EXPECT_TRUE(m_player.IsCrouching());
  EXPECT_EQ(m_player.GetStance(), Player::STANCE_CROUCHED);
  // Out from under it, the avatar stands.
  m_player.SetPosition(CVector3(10.0f, 0.0f, Position().z));
  m_player.PlayerTeleported();
  m_player.StanceUp();
  EXPECT_EQ(m_player.GetStance(), Player::STANCE_STANDING);
}

// The same slab does not count when it belongs to what a capsule passes through: a player, a
// thrown grenade or a pickup.
TEST_F(MovementWorld, StandingUpIgnoresSlabsOfPlayersGrenadesAndPickups) {
  struct Owner : SceneNode {
    EClsnId GetCollisionId() const override { return id; }
    EClsnId id = CLSN_ID_NONE;
  };
  const struct {
    int id;
    bool stands;
  } cases[] = {{1, false}, {2, true}, {9, true}, {10, true}, {11, true}, {13, true}, {14, false}};
  Owner owners[std::size(cases)];
  Place(CVector3(0.0f, 0.0f, 0.0f));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].id);
    // Each slab 1.4 m up over its own spot, 10 m from the next.
    const float x = 10.0f * float(i + 1);
    owners[i].id = EClsnId(cases[i].id);
    m_world.AddFixedBox(hkVector4(2.0f, 2.0f, 0.1f), hkVector4(x, 0.0f, 1.5f), 0, &owners[i]);
    m_player.ChangeStance(Player::STANCE_CROUCHED, Player::STANCE_COLL_FORCE);
    m_player.SetPosition(CVector3(x, 0.0f, Position().z));
    m_player.PlayerTeleported();
    EXPECT_EQ(m_player.ChangeStance(Player::STANCE_STANDING, Player::STANCE_COLL_TEST), cases[i].stands);
  }
}

TEST_F(MovementWorld, FrozenStepsHoldTheAvatarStill) {
  Place(CVector3(0.0f, 0.0f, 0.0f));
  m_player.SetFrozenFrames(Player::kRespawnFrozenFrames);
  m_player.SetPlayerMoveInput(1.0f, 0.0f, 0.0f);
  const CVector3 start = Position();
  for (int i = 0; i < 4; ++i) {
    Step();
    EXPECT_EQ(Position().y, start.y) << i;
  }
  Step();
  EXPECT_GT(Position().y, start.y);
}

TEST_F(MovementWorld, ScriptEventsOfTheFrame) {
  Place(CVector3(0.0f, 0.0f, 0.0f));
  m_player.ClearScriptEvents();
  Step();
  EXPECT_EQ(m_player.GetScriptEvents(), (std::vector<int>{65, 66}));
  // A stance change then movement: the movement event waits for the stance timer and comes once.
  m_player.StanceDown();
  m_player.SetPlayerMoveInput(1.0f, 0.0f, 0.0f);
  m_player.ClearScriptEvents();
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(std::count(m_player.GetScriptEvents().begin(), m_player.GetScriptEvents().end(), 15), 1);
  EXPECT_EQ(std::count(m_player.GetScriptEvents().begin(), m_player.GetScriptEvents().end(), 66), 60);
}

}  // namespace
