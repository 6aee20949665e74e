// The pads bound at level load (each slot's pad and key map in multiplayer, the locked port in
// single player) and a skippable level movie stopped only by the Start and A events.
#include <gtest/gtest.h>

#include <string>

#include "corelib/pad.h"
#include "game_logic/levelload.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "shell/movieplayer.h"

namespace load_test {
namespace {

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    Unbind();
  }
  void TearDown() override {
    Unbind();
    g_GameSettings.SetMultiplayer(false);
    PADHostReset();
    OSHostUnmapPersistent();
  }
  static void Unbind() {
    for (int device = 0; device < CInputManager::kNumPads; ++device)
      g_inputMgr.SetController(device, CInputManager::kNoPort);
    g_inputMgr.SetKeymap(0, nullptr);
    g_inputMgr.Reset();
  }
  static int Port(int device) { return g_inputMgr.GetPortNum(device); }
};

TEST_F(Controls, MultiplayerSlotsTakeTheirPadsAndKeyMaps) {
  SCoreGameSettings& core = *g_GameSettings.Core();
  g_GameSettings.SetMultiplayer(true);
  core.m_numPlayers = 2;
  core.m_slots[0].m_pad = 2;
  core.m_slots[1].m_pad = 0;
  Gameloop_SetupControllers();
  EXPECT_EQ(Port(0), 2);
  EXPECT_EQ(Port(1), 0);
  EXPECT_EQ(Port(2), CInputManager::kNoPort);
  EXPECT_EQ(g_inputMgr.GetNumDevices(), 2);
  EXPECT_EQ(g_inputMgr.GetKeymap(0), g_config_keymap[0]);
  EXPECT_EQ(g_inputMgr.GetKeymap(1), g_config_keymap[1]);
  core.m_numPlayers = 0;
}

TEST_F(Controls, TheSinglePlayerOnTheLockedPort) {
  SCoreGameSettings& core = *g_GameSettings.Core();
  core.m_lockedPad = 3;
  Gameloop_SetupControllers();
  EXPECT_EQ(Port(0), 3);
  for (int device = 1; device < CInputManager::kNumPads; ++device) EXPECT_EQ(Port(device), CInputManager::kNoPort);
  EXPECT_EQ(g_inputMgr.GetKeymap(0), g_keymap);

  // No locked pad: the bindings stay as they were.
  Unbind();
  g_inputMgr.SetController(0, 1);
  core.m_lockedPad = SCoreGameSettings::kNoLockedPad;
  Gameloop_SetupControllers();
  EXPECT_EQ(Port(0), 1);
  EXPECT_EQ(g_inputMgr.GetKeymap(0), nullptr);
}

// Frame by frame on pad 0: the callback's answer (true: the movie goes on).
TEST_F(Controls, SkippableMovieStopsOnStartOrA) {
  const char* script =
      "1 0 none\n"
      "2 0 B X Y Z L R UP DOWN LEFT RIGHT stick=127,0\n"
      "3 0 START\n"
      "4 0 START\n"  // still held: the event fired once
      "5 0 none\n"
      "6 0 A\n";
  ASSERT_TRUE(PADHostLoadInputText(script, nullptr));
  PAD_init();
  g_inputMgr.SetKeymap(0, g_keymap);
  CMoviePlayer skippable;
  skippable.SetSkippable(true);
  CMoviePlayer fixed;
  fixed.SetSkippable(false);
  const bool goesOn[] = {true, true, false, true, true, false};
  // The pads step with the retraces; the input manager latches once per retrace.
  const VIRetraceCallback previous = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
  for (int frame = 1; frame <= 6; ++frame) {
    SCOPED_TRACE(frame);
    VIWaitForRetrace();
    EXPECT_TRUE(MovieCallBack(&fixed));
    EXPECT_EQ(MovieCallBack(&skippable), goesOn[frame - 1]);
    // The devices were found on the first call without any.
    EXPECT_EQ(g_inputMgr.GetNumDevices(), 1);
  }
  VISetPreRetraceCallback(previous);
  PAD_restore();
}

}  // namespace
}  // namespace load_test
