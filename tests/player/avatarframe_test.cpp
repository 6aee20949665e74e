// The avatar's frame: the fixed order of its update steps, the weapons it hides under a static
// camera, and the camera shake a weapon animation's event asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "display/camera.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"

namespace {

using Log = std::vector<std::string>;

// Logs the steps of the frame that can be told apart from outside.
class LoggingPlayer : public tools::TestPlayer {
 public:
  // The log is kept by reference, so it must outlive the player; the test declares it first for
  // that reason.
  explicit LoggingPlayer(Log& log) : m_log(log) {}
  // This override and the three after it only record the call and do not run the base step, so the
  // log shows the order of calls without any real movement or physics.
  void ObjectTurn(float, float) override { m_log.push_back("turn"); }
  void ObjectMove(float, float, float) override { m_log.push_back("move"); }
  void PhysKitUpdate(float) override { m_log.push_back("physics"); }
  void UpdateWeapons() override { m_log.push_back("weapons"); }
  void UpdateDrifting(float) override { m_log.push_back("drifting"); }
  // Unlike the steps above, the event is also passed on to the base class after it is logged, so
  // its normal handling still runs. Event 65 is logged as "event 65".
  void TriggerScriptEvent(int event, void* data) override {
    m_log.push_back("event " + std::to_string(event));
    Player::TriggerScriptEvent(event, data);
  }

 private:
  Log& m_log;
};

// Writes to the same log as the player, so the controller's two hooks appear in their place among
// the player's own steps.
class FrameLoggingController : public IControlContext {
 public:
  explicit FrameLoggingController(Log& log) : m_log(log) {}
  void PreUpdate(IControlled*, float) override { m_log.push_back("controller pre"); }
  void PostUpdate(IControlled*) override { m_log.push_back("controller post"); }

 private:
  Log& m_log;
};

// Gives each test a level table with one single-player level and one shell level. Their ids are
// kept because SelectLevel takes an id.
class AvatarFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The front-end test reads the game settings and the level table.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    ASSERT_TRUE(levels.Init(2));
    const Level* level = levels.AddLevel("1_1", Level::SINGLEPLAYER);
    const Level* shell = levels.AddLevel("1_99", Level::SHELL);
    ASSERT_TRUE(level && shell);
    m_levelId = level->GetID();
    m_shellId = shell->GetID();
  }
  void TearDown() override {
    // The table belongs to the global game object, which outlives the test, so it is emptied here,
    // before the persistent block is unmapped.
    Game::s_Game.GetLevelInfo().Shutdown();
    OSHostUnmapPersistent();
  }
  uint32_t m_levelId = 0;
  uint32_t m_shellId = 0;
};

TEST_F(AvatarFrame, StepsRunInTheirFixedOrderAndNotInTheFrontEnd) {
  Log log;
  LoggingPlayer player(log);
  player.AddController(new FrameLoggingController(log));
  // The selected level decides whether the frame runs, so a single-player level has to be current
  // before the first update.
  ASSERT_NE(Game::s_Game.GetLevelInfo().SelectLevel(m_levelId), nullptr);
  player.BeginUpdate(1.0f);
  // The whole vector is compared, so a missing, extra or swapped step fails the test.
  EXPECT_EQ(log, (Log{"controller pre", "turn", "move", "event 65", "event 66", "physics"}));
  log.clear();
  player.PostUpdate(1.0f);
  EXPECT_EQ(log, (Log{"weapons", "drifting", "controller post"}));

  log.clear();
  // Same player and controller, but with the shell level selected: neither half of the frame may
  // log anything, the controller hooks included.
  ASSERT_NE(Game::s_Game.GetLevelInfo().SelectLevel(m_shellId), nullptr);
  player.BeginUpdate(1.0f);
  player.PostUpdate(1.0f);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty log.
  EXPECT_TRUE(log.empty()) << log.front();
}

// Only exactly the hidden-weapons value hides the arms and the carried weapon objects, ending
// their firing and unequipping them; clearing it shows and equips them again.
TEST(AvatarWeaponsHidden, ExactlyTheHiddenValueHidesArmsAndWeapons) {
  testing_support::ArmsWorld world;
  tools::TestPlayer player;
  ASSERT_NE(testing_support::ArmsWorld::Give(player), nullptr);
  CWeapon::InitStruct init;
  CWeapon weapons[2] = {CWeapon(init), CWeapon(init)};
  PlayerWeaponObject objects[2];
  for (int i = 0; i < 2; ++i) {
    objects[i].SetWeapon(&weapons[i]);
    objects[i].SetEquipped(true);
    player.AddWeaponObject(&objects[i]);
  }
  player.AddWeaponObject(&objects[0]);  // once only
  ASSERT_EQ(player.GetWeapons().size(), 2u);

  // Enable compares its whole argument with the hidden value. With the crouched bit added the bits
  // are still set, but nothing is hidden.
  player.Enable(Player::AVATAR_WEAPONS_HIDDEN | Player::AVATAR_CROUCHED);
  EXPECT_FALSE(player.GetArms()->m_hidden) << "not exactly the value: only the bits";
  EXPECT_FALSE(objects[0].m_hidden);
  EXPECT_TRUE(player.IsEnabled(Player::AVATAR_WEAPONS_HIDDEN));
  // Clears both bits again, so that the next call starts with the hidden bit off.
  player.Disable(Player::AVATAR_WEAPONS_HIDDEN | Player::AVATAR_CROUCHED);

  player.Enable(Player::AVATAR_WEAPONS_HIDDEN);
  EXPECT_TRUE(player.IsEnabled(Player::AVATAR_WEAPONS_HIDDEN));
  EXPECT_TRUE(player.GetArms()->m_hidden);
  // Hiding shows on the weapon object, while being equipped shows as a flag on the weapon it
  // carries, so both are checked.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(objects[i].m_hidden) << i;
    EXPECT_FALSE(weapons[i].HasFlag(CWeapon::kFlagEquippedByPlayer)) << i;
  }
  player.Disable(Player::AVATAR_WEAPONS_HIDDEN);
  EXPECT_FALSE(player.IsEnabled(Player::AVATAR_WEAPONS_HIDDEN));
  EXPECT_FALSE(player.GetArms()->m_hidden);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(objects[i].m_hidden) << i;
    EXPECT_TRUE(weapons[i].HasFlag(CWeapon::kFlagEquippedByPlayer)) << i;
  }
}

// A reset brings the avatar back to its start state at the origin; the weapon objects it
// carried are let go, not destroyed.
TEST(AvatarReset, BackToTheStartState) {
  // The revives are the difficulty's, which the game settings in the persistent block give.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // Written only after the block is mapped, since the settings live in it. Difficulty 0 is why the
  // revives are compared with entry 0 of the tuning table below.
  g_GameSettings.Core()->m_difficulty = 0;
  tools::TestPlayer player;
  PlayerWeaponObject object;
  player.AddWeaponObject(&object);
  player.SetCurrentPlayerWeapon(&object);
  // Bits are changed in both directions, some set and one cleared, and the check after the reset
  // compares the whole word with the initial flags.
  player.Enable(Player::AVATAR_CROUCHED | Player::AVATAR_ON_GROUND | Player::AVATAR_IRON_SIGHTS);
  player.Disable(Player::AVATAR_STILL);
  player.Turn(1.0f / Player::kSecondsPerFrame);
  CMatrix away;
  // The x offset of 3 is what m[3][0] would still hold if the reset left the transform alone.
  away.BuildTrans(CVector3(3.0f, 4.0f, 5.0f));
  player.SetTMLocalToWorld(away);

  player.Reset(0, 0);
  EXPECT_EQ(player.GetControlBits(), Player::kInitialFlags);
  EXPECT_EQ(player.GetStance(), Player::STANCE_STANDING);
  EXPECT_EQ(player.GetYaw(), 0.0f);
  EXPECT_EQ(player.GetTMLocalToWorld().m[3][0], 0.0f);
  EXPECT_EQ(player.GetCurrentPlayerWeapon(), nullptr);
  EXPECT_TRUE(player.GetWeapons().empty());
  EXPECT_EQ(player.GetReviveManager().GetRevives(), g_playerTuning.m_revives[0]);
  EXPECT_EQ(player.GetReviveManager().GetMaxRevives(), 9);
  OSHostUnmapPersistent();
}

// An argument record of the camera-shake event: type at byte 2, angle at 6, override at 8.
std::vector<uint8_t> ShakeRecord(uint16_t type, uint16_t degrees, uint16_t duration) {
  // Values are stored high byte first, in ten bytes. ShakeRecord(2, 90, 40) gives 0, 0, 0, 2, 0,
  // 0, 0, 90, 0, 40.
  return {0,
          0,
          uint8_t(type >> 8),
          uint8_t(type),
          0,
          0,
          uint8_t(degrees >> 8),
          uint8_t(degrees),
          uint8_t(duration >> 8),
          uint8_t(duration)};
}

// Shake type 2 of the camera's table: amplitude 1, 6 frames.
TEST(AvatarCameraShake, TheRecordNamesTheShakeAndTheStanceScalesIt) {
  // Stance factors multiply: crouched 0.5 times sights 0.75 gives 0.375. A duration of 0 keeps the
  // type's 6 frames, while 40 replaces them. An angle of 0 leaves the shake undirected.
  struct Case {
    const char* what;
    unsigned long flags;
    uint16_t degrees, duration;
    float amplitude, frames;
    bool directional;
  } cases[] = {
      {"standing", 0, 0, 0, 1.0f, 6.0f, false},
      {"crouched", Player::AVATAR_CROUCHED, 0, 0, 0.5f, 6.0f, false},
      {"prone", Player::AVATAR_PRONE, 0, 0, 0.25f, 6.0f, false},
      {"down the sights", Player::AVATAR_IRON_SIGHTS, 0, 0, 0.75f, 6.0f, false},
      {"crouched down the sights", Player::AVATAR_CROUCHED | Player::AVATAR_IRON_SIGHTS, 0, 0, 0.375f, 6.0f, false},
      {"a longer shake from a direction", 0, 90, 40, 1.0f, 40.0f, true},
  };
  for (const Case& c : cases) {
    tools::TestPlayer player;
    CCamera camera;
    player.SetCamera(&camera);
    // Clears the flags a new player starts with, so only the case's own flags scale the shake.
    player.Disable(~0ul);
    player.Enable(c.flags);
    const std::vector<uint8_t> bytes = ShakeRecord(2, c.degrees, c.duration);
    // The event takes a void pointer to the span, not to the bytes, so the compiler cannot check
    // the type. Both the span and the vector must live through the call.
    std::span<const uint8_t> record(bytes);
    player.TriggerScriptEvent(51, &record);
    EXPECT_FLOAT_EQ(camera.m_shaker.m_amplitude, c.amplitude) << c.what;
    EXPECT_FLOAT_EQ(camera.m_shaker.m_timeLeft, c.frames) << c.what;
    EXPECT_EQ(camera.m_shaker.m_directional, c.directional) << c.what;
  }
}

TEST(AvatarCameraShake, AShortRecordOrNoCameraShakesNothing) {
  tools::TestPlayer player;
  CCamera camera;
  const std::vector<uint8_t> bytes = ShakeRecord(2, 0, 0);
  std::span<const uint8_t> record(bytes);
  player.TriggerScriptEvent(51, &record);  // no camera
  player.SetCamera(&camera);
  // Nine bytes cut off the low byte of the duration. The record is then refused as a whole,
  // although its type and angle are complete.
  std::span<const uint8_t> shortRecord(bytes.data(), 9);
  player.TriggerScriptEvent(51, &shortRecord);
  player.TriggerScriptEvent(51, nullptr);
  EXPECT_EQ(camera.m_shaker.m_amplitude, 0.0f);
  // All three events did reach the player, so the zero amplitude comes from the refusals and not
  // from calls that were lost.
  EXPECT_EQ(player.GetScriptEvents(), (std::vector<int>{51, 51, 51}));
}

}  // namespace
