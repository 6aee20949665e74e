#pragma once
// The pause screen over a frame-by-frame input script: the watched events of the controller slots
// are set through the input manager's test hook each frame, and what the pause and the resume do
// outside the pause screen (fader, UI, frame draws, world cells, sound) is recorded in order.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/loophooks.h"
#include "tests/input/scriptedpads_fixture.h"
#include "userinterface/pausemenu.h"
#include "userinterface/pausetransitionobject.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uimanager.h"

class PauseScript : public ScriptedPadsTest {
 protected:
  static constexpr int kFirstWatchedEvent = 137;
  static constexpr int kLastWatchedEvent = 152;

  void SetUp() override {
    ScriptedPadsTest::SetUp();
    g_GameSettings.SetMultiplayer(false);
    g_GameSettings.Core()->m_numPlayers = 1;
    g_GameSettings.Core()->m_lockedPad = 0;
    Game::s_Game.GetGameFlow() = GameFlow();
    CUIManager::SetGameState(CUIManager::kNoUI);
    CMPUIHandler::m_bIsMPShell = false;
    iPausePlayerID = -1;
    m_savedLoopHooks = GetGameLoopHooks();
    InstallGameLoopHooks();
    g_LoopState = LOOPSTATE_UPDATE;
    ASSERT_TRUE(PADHostLoadInputText("0 0 none\n0 1 none\n", nullptr));
    g_inputMgr.SetSPLockedPort(0);
    VIWaitForRetrace();
    g_inputMgr.Update(1.0f);
    VIWaitForRetrace();
    g_PauseScreen = CPauseMenu();
    g_PauseScreen.Init();
    g_PauseScreen.m_pauseAllowed = 1;
    Calls().clear();
    g_pauseMenuServices = Recorders();
  }
  void TearDown() override {
    g_pauseMenuServices = kGamePauseMenuServices;
    g_PauseScreen.Shutdown();
    g_PauseScreen = CPauseMenu();
    PauseTransitionObject::Shutdown();
    g_LoopState = 0;
    SetGameLoopHooks(m_savedLoopHooks);
    g_inputMgr.SetSPLockedPort(-1);
    ScriptedPadsTest::TearDown();
  }

  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static PauseMenuServices Recorders() {
    return {
        [] {
          Calls().push_back("save fade");
          return CFader::SFaderData{};
        },
        [] { Calls().push_back("black"); },
        [](const CFader::SFaderData&) { Calls().push_back("restore fade"); },
        [](int state) { Calls().push_back("ui " + std::to_string(state)); },
        [] { Calls().push_back("close ui"); },
        [] { Calls().push_back("draw"); },
        [] { Calls().push_back("wait cells"); },
        [](bool pause) { Calls().push_back(pause ? "pause sound" : "resume sound"); },
        [] { Calls().push_back("button sound"); },
    };
  }

  // One frame: the listed events of the slot are on, every other watched event of slots 0 and 1
  // is off.
  static void Frame(std::initializer_list<int> on = {}, int slot = 0) { Frame(std::vector<int>(on), slot); }
  static void Frame(const std::vector<int>& on, int slot = 0) {
    for (int s = 0; s < 2; ++s)
      for (int e = kFirstWatchedEvent; e <= kLastWatchedEvent; ++e) g_inputMgr.SetValueForTest(s, e, 0);
    for (int e : on) g_inputMgr.SetValueForTest(slot, e, 1);
    g_PauseScreen.Update(1.0f);
  }
  static bool Called(const char* what) {
    for (const std::string& c : Calls())
      if (c == what) return true;
    return false;
  }
  SGameLoopHooks m_savedLoopHooks;
};
