// The pause mask over scripted frames: the player's pause and its resume, the round-description and
// tutorial pauses, the sound pause, split screen, and the banner.
#include <gtest/gtest.h>

#include "player/player.h"
#include "scene/scene.h"
#include "testing/testplayer.h"
#include "tests/userinterface/pausescript_fixture.h"
#include "userinterface/tutorialtextmanager.h"

namespace {

using PauseCallList = std::vector<std::string>;
constexpr int kPauseButtonEvent = CPauseMenu::kEventPause;
constexpr int kPauseMapEvent = CPauseMenu::kEventMap;

// Compares the whole call list, so both the order of the steps and the absence of extra ones
// count. The pause button also ends a pause that the map button began, which leaves the next case
// starting unpaused.
TEST_F(PauseScript, ThePauseOrMapButtonPausesOntoItsScreen) {
  struct Case {
    int event;
    const char* screen;
  } cases[] = {{kPauseButtonEvent, "ui 7"}, {kPauseMapEvent, "ui 11"}};
  for (const Case& c : cases) {
    Calls().clear();
    Frame({c.event});
    EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER) << c.screen;
    EXPECT_EQ(Calls(), (PauseCallList{"button sound", "save fade", "black", c.screen})) << c.screen;
    EXPECT_EQ(g_bDrawHUD, 0);
    Frame({kPauseButtonEvent});
    EXPECT_EQ(g_PauseScreen.m_pauseType, 0u) << c.screen;
  }
}

// The pausing frame itself leaves the sound running, the next one pauses it, and a third must not
// pause it again.
TEST_F(PauseScript, SoundPausesTwoFramesAfterThePause) {
  Frame({kPauseButtonEvent});
  EXPECT_FALSE(Called("pause sound"));
  Frame();
  EXPECT_TRUE(Called("pause sound"));
  Calls().clear();
  Frame();
  EXPECT_EQ(Calls(), PauseCallList{}) << "once";
}

TEST_F(PauseScript, AResumeDrawsThreeFramesAndWaitsForTheCellsUnlessRestarting) {
  struct Case {
    int loopState;
    PauseCallList calls;
  } cases[] = {
      {LOOPSTATE_UPDATE,
       {"button sound", "close ui", "restore fade", "draw", "draw", "draw", "wait cells", "resume sound"}},
      {LOOPSTATE_RESTART, {"button sound", "close ui", "restore fade", "draw", "draw", "draw"}},
  };
  for (const Case& c : cases) {
    // Each case pauses under the normal loop state, and its own state is set only before the
    // resume, so that only the resume can react to it.
    g_LoopState = LOOPSTATE_UPDATE;
    Frame({kPauseButtonEvent});
    // These two idle frames let the delayed sound pause happen, so that the resume has paused
    // sound to restart.
    Frame();
    Frame();
    g_LoopState = c.loopState;
    Calls().clear();
    Frame({kPauseButtonEvent});
    EXPECT_EQ(Calls(), c.calls) << c.loopState;
    EXPECT_EQ(g_PauseScreen.m_pauseType, 0u);
    EXPECT_EQ(g_PauseScreen.m_unpausingType, 0);
  }
}

TEST_F(PauseScript, TheUIsResumeCommandEndsThePlayersPause) {
  Frame({kPauseButtonEvent});
  // Stands in for the UI's command, with no button pressed. The frame that obeys it must also
  // clear it, or the request would still be pending when the next pause begins.
  g_PauseScreen.m_resumeRequested = 1;
  Frame();
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0u);
  EXPECT_EQ(g_PauseScreen.m_resumeRequested, 0u);
}

TEST_F(PauseScript, ThePauseButtonDoesNothingDuringTheRoundDescription) {
  g_PauseScreen.PauseGame(CPauseMenu::PAUSE_ROUND_DESCRIPTION, 0);
  // Drops the calls made by starting the pause, so the checks below see only what the two buttons
  // cause.
  Calls().clear();
  Frame({kPauseButtonEvent});
  Frame({kPauseMapEvent});
  EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_ROUND_DESCRIPTION);
  EXPECT_FALSE(Called("ui 7"));
  EXPECT_FALSE(Called("button sound"));
}

TEST_F(PauseScript, ThePlayersPauseBesideAnotherReasonOnlyRestartsTheSoundCountdown) {
  g_PauseScreen.PauseGame(CPauseMenu::PAUSE_TUTORIAL, 0);
  // Two frames run the countdown from 2 to 0. Otherwise the 2 expected at the end could be the
  // tutorial pause's own leftover and not a restart.
  Frame();
  Frame();
  ASSERT_EQ(g_PauseScreen.m_soundPauseCountdown, 0);
  Calls().clear();
  g_PauseScreen.PauseGame(CPauseMenu::PAUSE_USER, 0);
  EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_TUTORIAL);
  EXPECT_EQ(Calls(), PauseCallList{});
  EXPECT_EQ(g_PauseScreen.m_soundPauseCountdown, 2);
}

// Adds a player to a fresh scene and starts with a new tutorial manager, so no message carries
// over between tests. The manager must be fetched through Manager() after ShutdownClass, not kept
// from before it.
class PauseTutorial : public PauseScript {
 protected:
  void SetUp() override {
    PauseScript::SetUp();
    TutorialTextManager::ShutdownClass();
    CScene::Reset();
    m_player = new tools::TestPlayer;
    CScene::AddAvatar(m_player);
    Manager().SetDisabled(false);
  }
  void TearDown() override {
    TutorialTextManager::ShutdownClass();
    CScene::Shutdown();
    PauseScript::TearDown();
  }
  static TutorialTextManager& Manager() { return *TutorialTextManager::GetSingleton(); }

  Player* m_player = nullptr;
};

TEST_F(PauseTutorial, NextStaysPausedWhileAnotherMessageShowsAndSkipAlwaysResumes) {
  constexpr auto kOnce = TutorialTextManager::TUTORIAL_SHOW_ONCE;
  Manager().ShowTutorialMessage(1, 0, 0, kOnce);
  Manager().ShowTutorialMessage(2, 0, 0, kOnce);
  ASSERT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_TUTORIAL);
  // The first Next moves from message 1 to message 2 and the pause holds. The second finds nothing
  // left to show and resumes.
  Frame({CPauseMenu::kEventTutorialNext});
  EXPECT_TRUE(TutorialTextManager::IsShowing());
  EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_TUTORIAL);
  Frame({CPauseMenu::kEventTutorialNext});
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0u);

  // New ids are used because 1 and 2 were already shown in show-once mode. One Skip must drop both
  // messages, where Next would need two presses.
  Manager().ShowTutorialMessage(3, 0, 0, kOnce);
  Manager().ShowTutorialMessage(4, 0, 0, kOnce);
  Frame({CPauseMenu::kEventTutorialSkip});
  EXPECT_FALSE(TutorialTextManager::IsShowing());
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0u);
}

class PauseSplitScreen : public PauseScript {
 protected:
  void SetUp() override {
    PauseScript::SetUp();
    g_GameSettings.SetMultiplayer(true);
    g_GameSettings.Core()->m_numPlayers = 2;
    // Pairs each player with the port of the same number, so the second argument of Frame picks
    // the player who presses.
    g_inputMgr.SetController(0, 0);
    g_inputMgr.SetController(1, 1);
  }
};

TEST_F(PauseSplitScreen, OnlyThePlayerWhoPausedResumes) {
  // Player 1 pauses rather than player 0, so ids left at zero could not pass for the right answer.
  // The resume sets the owner back to -1, meaning nobody.
  Frame({kPauseButtonEvent}, 1);
  ASSERT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER);
  EXPECT_EQ(iPausePlayerID, 1);
  EXPECT_EQ(CMPUIHandler::m_iPauseCtrlID, 1);
  EXPECT_TRUE(Called("ui 7"));
  Frame({kPauseButtonEvent}, 0);
  EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER) << "another player's button is ignored";
  Frame({kPauseButtonEvent}, 1);
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0u);
  EXPECT_EQ(iPausePlayerID, -1);
}

TEST_F(PauseSplitScreen, TheMapButtonStillOpensThePauseScreen) {
  // Sets the event without running a frame, then calls PauseGame directly. In single player this
  // button leads to "ui 11", but here it must lead to "ui 7".
  g_inputMgr.SetValueForTest(0, kPauseMapEvent, 1);
  g_PauseScreen.PauseGame(CPauseMenu::PAUSE_USER, 0);
  EXPECT_TRUE(Called("ui 7"));
}

// The banner fades in by 25 a frame while the player's pause is the only one, and fades out over
// the 40 frames after it ends; a tutorial pause raises nothing.
TEST_F(PauseScript, TheBannerFollowsOnlyThePlayersOwnPause) {
  g_PauseScreen.m_pauseType = CPauseMenu::PAUSE_TUTORIAL;
  PauseTransitionObject::Draw();
  EXPECT_EQ(PauseTransitionObject::bPaused, 0);
  EXPECT_EQ(PauseTransitionObject::iTickCount, 0);

  g_PauseScreen.m_pauseType = CPauseMenu::PAUSE_USER;
  // Twelve steps of 25 would make 300, so this also checks that alpha stops at 255.
  for (int i = 0; i < 12; ++i) PauseTransitionObject::Draw();
  EXPECT_EQ(PauseTransitionObject::bPaused, 1);
  EXPECT_EQ(PauseTransitionObject::currentAlpha, 255);

  // A second pause reason counts as the end of the player's own pause: one draw takes the 40 ticks
  // to 39 and alpha from 255 to 230.
  g_PauseScreen.m_pauseType = CPauseMenu::PAUSE_USER | CPauseMenu::PAUSE_TUTORIAL;
  PauseTransitionObject::Draw();
  EXPECT_EQ(PauseTransitionObject::bPaused, 0);
  EXPECT_EQ(PauseTransitionObject::iTickCount, 39);
  EXPECT_EQ(PauseTransitionObject::currentAlpha, 230);
  g_PauseScreen.m_pauseType = 0;
  // More draws than the 39 ticks left, to show that both the count and alpha stop at zero instead
  // of going below it.
  for (int i = 0; i < 50; ++i) PauseTransitionObject::Draw();
  EXPECT_EQ(PauseTransitionObject::iTickCount, 0);
  EXPECT_EQ(PauseTransitionObject::currentAlpha, 0);
}

}  // namespace
