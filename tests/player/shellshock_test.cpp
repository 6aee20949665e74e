// Shell shock: a blast shakes, flashes, blooms and blurs the player's view for a while, fades, ends
// and cannot come back for three seconds.
#include <gtest/gtest.h>

#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/fader.h"
#include "gfx/motionblur.h"
#include "input/inputmanager.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/shellshockmanager_local.h"
#include "sound/busslots.h"
#include "testing/testplayer.h"
#include "userinterface/pausemenu.h"

namespace shellshock_test {
namespace {

constexpr uint32_t kShockBus = 0xab2357b0;
constexpr int kShockBusSlot = 4;
// Turns the shock's durations in seconds into the number of game frames to step, one Update(1.0f)
// each.
constexpr float kShockFramesPerSecond = 59.94f;

// A player seen through a camera in a level whose type-0 flash is red, with the fader and the
// bloom and blur filters.
class ShellShock : public ::testing::Test {
 protected:
  // The persistent block is mapped first because the game settings written next live in it, and
  // the level class comes up before its data is written. Busses, motion blur and fader are global
  // and outlive a test, so they are cleared here.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.Core()->m_numPlayers = 1;
    Level::InitClass();
    Level::GetLevelData()->m_field148 = 255;  // type 0's flash: red
    CFader::InitClass();
    CFader::Reset();
    CBloomFilter::Init();
    CBlurFilter::Init();
    ResetBusses();
    MotionBlur::StopFrameBlur();
    m_player.SetCamera(&m_camera);
    m_player.GetRallyModeManager().Init(&m_player);
    Shock().Init(&m_player);
  }
  // Puts the cheat flag back and clears the global effects for the next test. The persistent block
  // goes last, as it was mapped first.
  void TearDown() override {
    g_bDisableShellShock = 0;
    MotionBlur::StopFrameBlur();
    ResetBusses();
    CBloomFilter::Shutdown();
    CBlurFilter::Shutdown();
    CFader::Reset();
    Level::ShutdownClass();
    OSHostUnmapPersistent();
  }
  ShellShockManager& Shock() { return m_player.GetShellShockManager(); }
  // Frames of one game frame each while the state stays; the number run.
  int RunWhile(ShellShockManager::EShellShockState state) {
    int frames = 0;
    // The cap of 1000 frames, about 16.7 seconds, makes a state that never ends show up as a
    // failed expectation instead of a hang.
    while (Shock().GetState() == state && frames < 1000) {
      Shock().Update(1.0f);
      ++frames;
    }
    return frames;
  }
  void Run(float seconds) {
    // Rounds to the nearest frame: 0.5 seconds is 29.97 frames and runs 30, 2 seconds is 119.88
    // and runs 120. Truncation would stop a frame earlier.
    for (int i = 0, n = int(seconds * kShockFramesPerSecond + 0.5f); i < n; ++i) Shock().Update(1.0f);
  }
  // Reads the stack at the player's current index, so after SetPlayerIndex(1) it is the second
  // player's.
  int BloomDepth() const { return CBloomFilter::GetSingleton()->GetStackDepth(m_player.GetPlayerIndex()); }
  int BlurDepth() const { return CBlurFilter::GetSingleton()->GetStackDepth(m_player.GetPlayerIndex()); }

  CCamera m_camera;
  tools::TestPlayer m_player;
};

TEST_F(ShellShock, TypeZeroIsActiveOneSecondFadesTwoAndPopsEachFilterOnce) {
  m_player.ActivateShellShock(0);
  ASSERT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  EXPECT_EQ(Shock().GetType(), ShellShockManager::SHELLSHOCK_TYPE_0);
  EXPECT_GT(m_camera.m_shaker.m_timeLeft, 0.0f) << "the camera shakes";
  EXPECT_EQ(g_inputMgr.GetDevice(0).GetActuator(0).effect, 2);
  EXPECT_TRUE(CFader::_IsFading(0)) << "one player: the whole screen flashes";
  // The 255 is the one SetUp wrote into the level data.
  EXPECT_EQ(CFader::GetFullscreenState().target[0], 255.0f);
  EXPECT_EQ(BloomDepth(), 1);
  EXPECT_EQ(BlurDepth(), 1);
  EXPECT_EQ(CBlurFilter::GetSingleton()->GetEntry(0, 1).amount, 100.0f);
  EXPECT_EQ(MotionBlur::GetTargetAmount(), 0.6f);
  EXPECT_EQ(g_activeBusses[kShockBusSlot], kShockBus);

  // No frame has run since the blast, so the count covers the whole active state; 59 or 60 frames
  // fit the tolerance around 59.94.
  EXPECT_NEAR(RunWhile(ShellShockManager::SHELLSHOCK_ACTIVE), 1.0f * kShockFramesPerSecond, 1.0f);
  ASSERT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_FADING);
  // Bloom and blur leave their stacks when the fade begins, not when the shock ends.
  EXPECT_EQ(BloomDepth(), 0);
  EXPECT_EQ(BlurDepth(), 0);

  // Another effect blurs the view while the shock fades: the shock's end leaves that blur alone.
  CBlurFilter::GetSingleton()->Set(0, 50, CColor{255, 255, 255, 255}, 3, 0.01f, 10, true, true, false, 0.0f, true);
  EXPECT_NEAR(RunWhile(ShellShockManager::SHELLSHOCK_FADING), 2.0f * kShockFramesPerSecond, 1.0f);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
  // The one entry left is the blur set during the fade; a second pop by the shock would make this
  // 0.
  EXPECT_EQ(BlurDepth(), 1);
  EXPECT_EQ(g_activeBusses[kShockBusSlot], 0u);
  EXPECT_FALSE(MotionBlur::IsFrameBlurSet());
}

TEST_F(ShellShock, AnotherBlastDuringTheShockOrItsCooldownDoesNothing) {
  m_player.ActivateShellShock(1);
  ASSERT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  Run(0.5f);
  // No Update runs between this reading and its comparison, so a difference could come only from
  // the second blast.
  const float left = Shock().GetTimeLeft();
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetType(), ShellShockManager::SHELLSHOCK_TYPE_1) << "while active";
  EXPECT_EQ(Shock().GetTimeLeft(), left);
  RunWhile(ShellShockManager::SHELLSHOCK_ACTIVE);
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_FADING) << "while fading";
  RunWhile(ShellShockManager::SHELLSHOCK_FADING);

  Run(1.0f);
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE) << "one second after the end";
  // 60 frames have gone and 120 more make 180, just past the 179.82 in three seconds. This also
  // shows that the refused blast did not restart the cooldown, or two more seconds would not be
  // enough.
  Run(2.0f);
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE) << "three seconds after the end";
  EXPECT_EQ(Shock().GetType(), ShellShockManager::SHELLSHOCK_TYPE_0);
}

TEST_F(ShellShock, WithTwoPlayersOnlyTheShockedViewportFlashesAndTheSoundStays) {
  g_GameSettings.Core()->m_numPlayers = 2;
  m_player.SetPlayerIndex(1);
  m_player.ActivateShellShock(0);
  ASSERT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  // Slot 0 is the whole screen; a fade there would flash the other player's view too.
  EXPECT_FALSE(CFader::_IsFading(0));
  EXPECT_TRUE(CFader::_IsFading(2)) << "slot 2: the second player's viewport";
  EXPECT_EQ(g_activeBusses[kShockBusSlot], 0u);
  EXPECT_EQ(BloomDepth(), 1);
  EXPECT_EQ(CBloomFilter::GetSingleton()->GetStackDepth(0), 0);
  // 300 frames, well over the roughly 180 that one active and two fading seconds take.
  Run(5.0f);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
  EXPECT_EQ(BlurDepth(), 0);
}

TEST_F(ShellShock, NoShockStartsWhileRallyModeIsActiveTheCheatIsOnOrTheTypeIsUnknown) {
  RallyModeManager& rally = m_player.GetRallyModeManager();
  rally.SetState(RallyModeManager::RALLY_READY);
  rally.SetState(RallyModeManager::RALLY_ACTIVE);
  // Makes sure rally mode was really entered, else the refusal below would prove nothing about it.
  ASSERT_EQ(rally.GetState(), RallyModeManager::RALLY_ACTIVE);
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE) << "rally mode";
  rally.SetState(RallyModeManager::RALLY_INACTIVE);

  g_bDisableShellShock = 1;
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE) << "the cheat";
  g_bDisableShellShock = 0;

  m_player.ActivateShellShock(2);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE) << "no parameters for type 2";
  // A refused start must leave no cooldown behind, or the last activation in this test would be
  // refused as well.
  EXPECT_EQ(Shock().GetCooldown(), 0.0f);

  ShellShockManager unowned;
  unowned.StartShellShock(ShellShockManager::SHELLSHOCK_TYPE_0);
  EXPECT_EQ(unowned.GetState(), ShellShockManager::SHELLSHOCK_INACTIVE) << "before Init";

  // The call refused above now works, so the earlier refusals came from their conditions and left
  // nothing behind.
  m_player.ActivateShellShock(0);
  EXPECT_EQ(Shock().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
}

}  // namespace
}  // namespace shellshock_test
