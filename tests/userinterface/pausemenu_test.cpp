// The pause screen's per-level start binds the single player's pad when nobody chose one.
#include "userinterface/pausemenu.h"

#include <gtest/gtest.h>

#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "tests/input/scriptedpads_fixture.h"

namespace {

class PauseMenuInit : public ScriptedPadsTest {
 protected:
  void SetUp() override {
    ScriptedPadsTest::SetUp();
    g_GameSettings.SetMultiplayer(false);
    g_inputMgr.SetSPLockedPort(-1);
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    ASSERT_TRUE(levels.Init(2));
    const Level* level = levels.AddLevel("1_1", Level::SINGLEPLAYER);
    const Level* shell = levels.AddLevel("1_99", Level::SHELL);
    ASSERT_TRUE(level && shell);
    m_levelIds[0] = level->GetID();
    m_levelIds[1] = shell->GetID();
  }
  void TearDown() override {
    g_PauseScreen.Shutdown();
    g_inputMgr.SetSPLockedPort(-1);
    Game::s_Game.GetLevelInfo().Shutdown();
    ScriptedPadsTest::TearDown();
  }
  // Ports 1 and 3 hold controllers, 0 and 2 none; then the pause screen starts in the level.
  void InitIn(int levelIndex, uint8_t lockedPad, uint32_t flags) {
    ASSERT_TRUE(PADHostLoadInputText("0 0 unplugged\n0 1 none\n0 3 none\n", nullptr));
    ASSERT_NE(Game::s_Game.GetLevelInfo().SelectLevel(m_levelIds[levelIndex]), nullptr);
    SCoreGameSettings& core = *g_GameSettings.Core();
    core.m_lockedPad = lockedPad;
    core.m_gameFlags = flags;
    // Newly plugged ports are reset in the first frame and read from the second.
    VIWaitForRetrace();
    g_inputMgr.Update(1.0f);
    VIWaitForRetrace();
    g_PauseScreen.Shutdown();
    g_PauseScreen.Init();
  }

  uint32_t m_levelIds[2] = {};
};

TEST_F(PauseMenuInit, ALevelWithoutAChosenPadTakesTheFirstConnectedPort) {
  constexpr uint8_t kNone = SCoreGameSettings::kNoLockedPad;
  struct Case {
    const char* what;
    int level;
    uint8_t lockedPad;
    uint32_t flags;
    int port;  // device 0's port after Init
    uint8_t lockedAfter;
    int spPort;
  } cases[] = {
      {"a level started straight from the disc", 0, kNone, 0, 1, 1, 1},
      {"the front end only notes the port", 1, kNone, 0, -1, kNone, 1},
      {"a locked pad stays the settings' choice", 0, 2, 0, -1, 2, -1},
      {"the settings keep the assignment", 0, kNone, SCoreGameSettings::kClearedByReset, -1, kNone, -1},
  };
  for (const Case& c : cases) {
    g_inputMgr.SetSPLockedPort(-1);
    InitIn(c.level, c.lockedPad, c.flags);
    EXPECT_EQ(g_inputMgr.GetPortNum(0), c.port) << c.what;
    EXPECT_EQ(g_GameSettings.Core()->m_lockedPad, c.lockedAfter) << c.what;
    EXPECT_EQ(g_PauseScreen.m_spPort, c.spPort) << c.what;
    EXPECT_EQ(g_inputMgr.GetPortNum(1), -1) << c.what;
    EXPECT_STREQ(g_PauseScreen.m_screenName, "Pause.fng") << c.what;
  }
}

// Init runs once per level: a second call before Shutdown leaves the binding alone.
TEST_F(PauseMenuInit, RunsOncePerLevel) {
  InitIn(0, SCoreGameSettings::kNoLockedPad, 0);
  ASSERT_EQ(g_inputMgr.GetPortNum(0), 1);
  g_inputMgr.SetSPLockedPort(3);
  g_PauseScreen.Init();
  EXPECT_EQ(g_inputMgr.GetPortNum(0), 3);
}

}  // namespace
