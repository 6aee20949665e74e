// The UI manager: the game states and the screens the main movie reads of them, the in-game
// bring-up, the pads as movie input, the level-change countdown and the level commands.
#include "userinterface/vyx/uimanager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/pad.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "game_logic/mapcycle.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "savegame/loadsavemgr.h"
#include "shell/movieplayer.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uilevelhandler_local.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace {

namespace fs = std::filesystem;

// The reply's text (freed again through slot 1).
std::string Text(URLEncoder reply) {
  char* text = reply.GetURL();
  std::string out = text ? text : "";
  // This runs even when GetURL gave no text, so the installed memFree is also handed null.
  gVyxFuncs.memFree(text);
  return out;
}

// Asks the manager's static getter directly instead of going through the bridge, so it works with
// or without a running UI.
std::string Extern(const char* name) { return Text(CUIManager::GetExternVar(name)); }

// A manager of the test's own over the settings of a fresh persistent block, a disc root without
// movies, and the pad of port 0 bound to device 0; the program's instance is put back after.
class UIManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    // Set by name after the clearing, so that the tests do not depend on zero meaning that no pad
    // is locked.
    g_GameSettings.Core()->m_lockedPad = SCoreGameSettings::kNoLockedPad;
    // The game flow is a global: a shell flag or level change raised by an earlier test would
    // otherwise leak into this one.
    Game::s_Game.GetGameFlow() = GameFlow();
    ASSERT_TRUE(m_disc.Make("uimanager_test"));
    DVDHostSetDriveState(DVD_STATE_END);
    DVDHostPauseWorker(false);
    vyxaux_test::StartFileSystem();
    ASSERT_TRUE(m_disc.Mount());
    // The table is emptied first, so just the two memory slots are filled in; Text needs memFree
    // to release replies.
    gVyxFuncs = VyxUserFunctions();
    gVyxFuncs.memAlloc = vyxaux_test::SlotAlloc;
    gVyxFuncs.memFree = vyxaux_test::SlotFree;
    PADHostReset();
    PAD_restore();
    PAD_init();
    // Each retrace moves the host pads on by one frame, which is what lets Retrace bring in a
    // state given to Hold. The earlier callback is kept for TearDown to put back.
    m_previousRetrace = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
    g_inputMgr.SetKeymap(0, g_keymap);
    g_inputMgr.SetController(0, 0);
    // These are static and outlive a manager. A button left marked as down by an earlier test
    // would hide its next press.
    for (uint32_t& state : CUIManager::nPrevPadState) state = 0;
    // Constructing a manager also makes it the current one in m_pUIManager, which is why TearDown
    // has to point that back at g_uiManager.
    m_manager = new CUIManager;
  }
  void TearDown() override {
    m_manager->Shutdown();
    delete m_manager;
    CUIManager::m_pUIManager = &g_uiManager;
    // A pause type or resume request set by a test must not stay in the global pause screen.
    g_PauseScreen = CPauseMenu();
    CLoadSaveMgr::Shutdown();
    VISetPreRetraceCallback(m_previousRetrace);
    PAD_restore();
    PADHostReset();
    gVyxFuncs = VyxUserFunctions();
    OSHostUnmapPersistent();
    m_disc.Remove();
  }

  // The UI brought up as the front end does.
  void BringUp() {
    // The shell flag goes up before Initialize because the multiplayer screens' commands are
    // registered only if the front end or a multiplayer game is running at that moment.
    Game::s_Game.GetGameFlow().m_inShell = 1;
    m_manager->Initialize();
    ASSERT_TRUE(VyxIsInitialized());
  }
  // Port 0 holds the pad state from the next frame on.
  static void Hold(const std::string& state) { ASSERT_TRUE(PADHostLoadInputText("0 0 " + state + "\n", nullptr)); }
  // One retrace: the pads step and latch.
  static void Retrace() {
    // The order matters: the retrace steps the host pads, then the input manager takes up their
    // new state. Neither step calls the UI manager, so a test must still run DoInput or Update.
    VIWaitForRetrace();
    g_inputMgr.Update(1.0f);
  }
  // The pads of this frame as movie input: (type, state) of each queued word, oldest first.
  std::vector<std::pair<int, int>> Frame(const std::string& state) {
    Hold(state);
    Retrace();
    // Words left from an earlier frame are dropped, so the result holds this frame's events alone.
    gpPool->ClearInputs();
    m_manager->DoInput(2.0f);
    std::vector<std::pair<int, int>> queued;
    for (int i = 0; i < gpPool->InputCount(); ++i) {
      // The type starts at bit 17, the state takes bits 10 to 16 and the controller bits 2 to 9. A
      // press of type 302 on controller 2 has 302 << 17 and 2 << 2 set; state 0 is a press and 1 a
      // release.
      const uint32_t word = gpPool->InputAt(i);
      EXPECT_EQ((word >> 2) & 0xff, 2u) << "port 0 is controller 2";
      queued.emplace_back(int(word >> 17), int((word >> 10) & 0x7f));
    }
    return queued;
  }

  CUIManager* m_manager = nullptr;
  tools::TempDisc m_disc;
  VIRetraceCallback m_previousRetrace = nullptr;
};

using Events = std::vector<std::pair<int, int>>;

TEST_F(UIManagerTest, TheBootScreenComesFirstAndNoUIShowsTheCampaignMenu) {
  EXPECT_EQ(CUIManager::m_pUIManager, m_manager);
  EXPECT_EQ(Extern("myGameState"), "boot");
  // -1 stands for no countdown running, and in the next check for no controller having accepted
  // yet.
  EXPECT_EQ(m_manager->GetLevelChangeCountdown(), -1);
  EXPECT_EQ(m_manager->GetLastAcceptingController(), -1);
  m_manager->Shutdown();
  EXPECT_EQ(Extern("myGameState"), "campmenu");
  // Shutdown resets both the previous and the current state, so nothing of the boot screen remains
  // in either.
  EXPECT_EQ(CUIManager::m_eGameStateFrom, CUIManager::kNoUI);
  EXPECT_EQ(CUIManager::m_eGameStateTo, CUIManager::kNoUI);
}

TEST_F(UIManagerTest, EveryStateNamesItsScreen) {
  struct Case {
    int state;
    const char* screen;
  };
  // States without a screen of their own, 99 among them, fall back to "campmenu". The pause row
  // expects "pauseSP" because the cleared settings block means single player.
  const Case cases[] = {{0, "campmenu"},       {1, "campmenu"},      {2, "boot"},      {3, "campmenu"},
                        {4, "campmenu"},       {5, "serviceRecord"}, {6, "levelList"}, {7, "pauseSP"},
                        {11, "pocketMap"},     {12, "campmenu"},     {13, "MP_Stats"}, {14, "MP_RoundDescription"},
                        {15, "MP_CreateGame"}, {99, "campmenu"}};
  for (const Case& c : cases) {
    CUIManager::SetGameState(CUIManager::eGameState(c.state));
    EXPECT_EQ(Extern("myGameState"), c.screen) << "state " << c.state;
  }
  // The same pause state names another screen once the multiplayer flag is set: the name depends
  // on the settings as well as on the state.
  g_GameSettings.SetMultiplayer(true);
  CUIManager::SetGameState(CUIManager::kPause);
  EXPECT_EQ(Extern("myGameState"), "MP_Pause");
  EXPECT_EQ(CUIManager::m_eGameStateFrom, CUIManager::eGameState(99)) << "the state before the last change";
}

TEST_F(UIManagerTest, ExternVariablesReadTheSettingsAndOnlyTheFrontEndWritesThem) {
  SPlayerProfile& profile = *g_GameSettings.GetProfile();
  // The settings count difficulty from 0 and the movies from 1, so the 2 stored here reads as "3".
  g_GameSettings.SetDifficulty(2);
  profile.m_lastCompletedCampaign = 1;
  profile.m_lastCompletedMission = 3;
  profile.m_optionBits = 0x2000;
  EXPECT_EQ(Extern("difficulty"), "3");
  EXPECT_EQ(Extern("isDifficultySet"), "1");
  EXPECT_EQ(Extern("campaign"), "1");
  EXPECT_EQ(Extern("lastCompleteMission"), "3");
  EXPECT_EQ(Extern("nobody"), "") << "an unknown name: an empty reply";

  // The shell flag is still clear here, so the write must leave the 3 in place.
  CUIManager::SetExternVar("mission", "4");
  EXPECT_EQ(int(profile.m_lastCompletedMission), 3) << "refused outside the front end";
  Game::s_Game.GetGameFlow().m_inShell = 1;
  // Just the first item of the value counts: "4,9" stores 4.
  CUIManager::SetExternVar("mission", "4,9");
  CUIManager::SetExternVar("difficulty", "1");
  CUIManager::SetExternVar("campaign", "");
  EXPECT_EQ(int(profile.m_lastCompletedMission), 4);
  // The movie's "1" becomes 0, and it reaches both the current difficulty and the profile's.
  EXPECT_EQ(g_GameSettings.GetDifficulty(), 0);
  EXPECT_EQ(g_GameSettings.GetProfileDifficulty(), 0);
  EXPECT_EQ(int(profile.m_lastCompletedCampaign), 1) << "an empty value changes nothing";
  // It would be stored as 4, past the last valid value of 3, so the 0 written before remains.
  CUIManager::SetExternVar("difficulty", "5");
  EXPECT_EQ(g_GameSettings.GetDifficulty(), 0) << "outside 1-4 the difficulty stays";
}

// Without a world to lend, the loan is complete at once: the first update brings the UI up.
TEST_F(UIManagerTest, TwoInGameRequestsBeforeTheLoanBringTheUIUpOnceOnTheSecondState) {
  // The request does not bring the UI up itself: the state reads as pending until an Update finds
  // the memory loan complete.
  m_manager->SetGameStateInGame(CUIManager::kPause);
  EXPECT_EQ(CUIManager::GetGameState(), CUIManager::kInGamePending);
  EXPECT_TRUE(m_manager->IsBringUpPending());
  EXPECT_EQ(m_manager->GetBorrowedSize(), 0) << "no world lends";
  // The later request replaces the target of the first, so the pause screen asked for above is
  // never reached by this bring-up.
  m_manager->SetGameStateInGame(CUIManager::kPocketMap);
  EXPECT_FALSE(m_manager->IsUp());
  EXPECT_FALSE(VyxIsInitialized());

  m_manager->Update(2.0f);
  EXPECT_TRUE(m_manager->IsUp());
  EXPECT_TRUE(VyxIsInitialized());
  EXPECT_FALSE(m_manager->IsBringUpPending());
  EXPECT_EQ(CUIManager::GetGameState(), CUIManager::kPocketMap);
  EXPECT_EQ(Extern("myGameState"), "pocketMap");

  // The UI already runs: another screen is the main movie again, on the new state at once.
  m_manager->SetGameStateInGame(CUIManager::kPause);
  // With the runtime up there is no memory to wait for, so the state changes inside the call and
  // no Update is needed.
  EXPECT_FALSE(m_manager->IsBringUpPending());
  EXPECT_EQ(CUIManager::GetGameState(), CUIManager::kPause);
  m_manager->Shutdown();
  EXPECT_FALSE(VyxIsInitialized());
  EXPECT_FALSE(m_manager->IsMemoryBorrowed());
}

// The front end's UI runs when the end of a map cycle asks for the create-game screen: the runtime
// that runs is kept (a second start would lose it) and only the screen changes.
TEST_F(UIManagerTest, AnInGameRequestWhileTheFrontEndRunsKeepsTheRuntime) {
  BringUp();
  m_manager->Update(2.0f);
  m_manager->Update(2.0f);
  // Two updates are counted first so that a restart would show: a counter begun again would read 1
  // after the next update, not updates + 1.
  const unsigned updates = CVyxManager::ms_uUpdateCount;
  ASSERT_GE(updates, 2u);
  m_manager->SetGameStateInGame(CUIManager::kMPCreateGame);
  m_manager->Update(2.0f);
  EXPECT_EQ(CUIManager::GetGameState(), CUIManager::kMPCreateGame);
  EXPECT_FALSE(m_manager->IsBringUpPending());
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, updates + 1) << "the runtime was not started again";
}

TEST_F(UIManagerTest, AHeldButtonIsPressedOnceAndReleasedOnceAndStartOnlyPresses) {
  BringUp();
  // Events come from comparing this frame's buttons with those of the frame before. 302 is A,
  // pressed with state 0 and released with state 1.
  EXPECT_EQ(Frame("A"), (Events{{302, 0}}));
  EXPECT_EQ(m_manager->GetLastAcceptingController(), 0);
  EXPECT_EQ(Frame("A"), Events{}) << "held: nothing new";
  EXPECT_EQ(Frame("none"), (Events{{302, 1}}));
  EXPECT_EQ(Frame("START"), (Events{{301, 0}}));
  EXPECT_EQ(Frame("none"), Events{}) << "Start is never released to the movies";
}

TEST_F(UIManagerTest, OneFramesButtonsGoInTheirOrderWithTheLatches) {
  BringUp();
  // The queue follows the manager's own fixed order, not the order of the names in the pad text: A
  // is named last and comes out first.
  EXPECT_EQ(Frame("X Y B Z START R L RIGHT LEFT DOWN UP A"), (Events{{302, 0},
                                                                     {14, 0},
                                                                     {15, 0},
                                                                     {1, 0},
                                                                     {2, 0},
                                                                     {306, 0},
                                                                     {307, 0},
                                                                     {309, 0},
                                                                     {301, 0},
                                                                     {303, 0},
                                                                     {304, 0},
                                                                     {305, 0}}));
  // The latches are static flags that stay set while their button is held, beside the queued
  // events.
  EXPECT_EQ(CUIManager::bSQUARE_Down, 1);
  EXPECT_EQ(CUIManager::bCIRCLE_Down, 1);
  EXPECT_EQ(CUIManager::bL1_Down, 1);
  // Released and pressed in one frame cannot both be told of one button: the press is queued.
  EXPECT_EQ(Frame("A"),
            (Events{{14, 1}, {15, 1}, {1, 1}, {2, 1}, {306, 1}, {307, 1}, {309, 1}, {303, 1}, {304, 1}, {305, 1}}));
  // Twelve presses are followed by ten releases: A is still held and START sends none. The latches
  // clear in the same frame as their releases.
  EXPECT_EQ(CUIManager::bSQUARE_Down, 0);
  EXPECT_EQ(CUIManager::bTRIANGLE_Down, 0);
  EXPECT_EQ(CUIManager::bR1_Down, 0);
}

TEST_F(UIManagerTest, AOneOptionMessageTakesOnlyA) {
  BringUp();
  // The message below holds bare pointers to these strings, so they are declared before it and
  // live to the end of the test.
  const std::u16string text = u"No card", ok = u"OK";
  Vantmc::Message::DetailInfo::TrcInfo trc;
  trc.stringID = 3;
  trc.pString = reinterpret_cast<const uint16_t*>(text.c_str());
  // With a single option there is nothing to decline, which is why B, X and Y are ignored below.
  trc.numOptions = 1;
  trc.option1StringID = 10;
  trc.pOption1String = reinterpret_cast<const uint16_t*>(ok.c_str());
  CLoadSaveMgr* saves = CLoadSaveMgr::GetSingleton();
  CUIManager::SetGameState(CUIManager::kMemoryCardJob);
  EXPECT_EQ(Frame("A B X Y"), Events{}) << "no message shown: nothing";
  // Lets go of the buttons; otherwise A would still count as held and the message would see no new
  // press.
  Frame("none");
  saves->PushTRCMsg(trc);
  // Pushing only queues the message. Popping makes it the current one, which the check of its id
  // confirms before any input is tried.
  saves->PopTRCMsg();
  ASSERT_NE(saves->GetCurrentMessage().id, 0);
  EXPECT_EQ(Frame("A B X Y"), (Events{{302, 0}}));
  EXPECT_EQ(Frame("none"), Events{}) << "no releases for a message";
}

TEST_F(UIManagerTest, DuringTheCountdownInputIsQueuedButTheMoviesStandStill) {
  BringUp();
  const unsigned start = CVyxManager::ms_uUpdateCount;
  // The countdown is in milliseconds. An update of 2.0 takes off 32, so 40 falls to 8 after the
  // first and runs out in the second.
  m_manager->SetLevelChangeCountdown(40);
  Hold("A");
  // Update does not step the pads here, so the press has to be latched beforehand.
  Retrace();
  m_manager->Update(2.0f);  // 32 ms
  EXPECT_EQ(gpPool->InputCount(), 1) << "the press waits in the queue";
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, start) << "the runtime was not advanced";
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 0u);
  m_manager->Update(2.0f);
  EXPECT_LE(m_manager->GetLevelChangeCountdown(), 0);
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 1u) << "the level switch is raised";
  // The update that ended the countdown is not checked for movement; this one must advance the
  // runtime exactly once since the start.
  m_manager->Update(2.0f);
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, start + 1) << "the countdown over, the movies run again";
}

TEST_F(UIManagerTest, ThePausePromptsStopInputAndTheMoviesButNotAMemoryCardJob) {
  BringUp();
  const unsigned start = CVyxManager::ms_uUpdateCount;
  // This pause type holds back both the queued input and the runtime's updates.
  g_PauseScreen.m_pauseType = 0x10;
  EXPECT_EQ(Frame("A"), Events{});
  m_manager->Update(2.0f);
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, start);
  // The pause type is still set, so the state alone lets the runtime advance again.
  CUIManager::SetGameState(CUIManager::kMemoryCardJob);
  m_manager->Update(2.0f);
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, start + 1);
}

TEST_F(UIManagerTest, ASkippedVideoDoesNotPressAInTheMenuAfter) {
  BringUp();
  CMoviePlayer player;
  player.SetSkippable(false);
  Hold("A START");
  Retrace();
  // The callback's result says whether to keep playing: true goes on, false ends the video.
  EXPECT_TRUE(CUIManager::MovieContinueCallback(&player)) << "an unskippable video plays on";
  Hold("none");
  Retrace();
  player.SetSkippable(true);
  EXPECT_TRUE(CUIManager::MovieContinueCallback(&player)) << "nothing pressed";
  Hold("A START");
  // Only the retrace runs, without the input manager's update that Retrace adds, so the callback
  // must notice the press without the test's help.
  VIWaitForRetrace();
  EXPECT_FALSE(CUIManager::MovieContinueCallback(&player)) << "the press skips";
  // The skip marks both buttons as already down in every entry of the previous pad state, so the
  // next DoInput finds no new press.
  for (uint32_t state : CUIManager::nPrevPadState) EXPECT_EQ(state & 0x110u, 0x110u);
  EXPECT_EQ(Frame("A START"), Events{}) << "the skipping press is no press in the menu";
  // A is still tracked as held, so letting go queues its release even though its press was never
  // queued.
  EXPECT_EQ(Frame("none"), (Events{{302, 1}}));
}

// "playMovie" plays the named video of the movies folder, skippable unless item 1 says 0.
struct UIManagerPlayedMovie {
  std::string file;
  bool skippable = false;
};
// The recorder has no object of its own to write to, so it appends here. A test must clear the
// list before it installs the observer.
std::vector<UIManagerPlayedMovie> g_uiManagerPlayed;
void UIManagerRecordMovie(const CMoviePlayer& player, int) {
  g_uiManagerPlayed.push_back({player.GetMovieFilename(), player.IsSkippable()});
}

TEST_F(UIManagerTest, PlayMovieNamesAFileOfTheMoviesFolderSkippableUnlessTold) {
  BringUp();
  g_uiManagerPlayed.clear();
  CMoviePlayer::SetPlayObserver(UIManagerRecordMovie);
  CVyxManager::FSCommandHookup("playMovie", "credits");
  CVyxManager::FSCommandHookup("playMovie", "intro,0");
  CVyxManager::FSCommandHookup("playMovie", "outro,1");
  // Removed ahead of the assertion below, which leaves the test on failure and would otherwise
  // leave the observer installed.
  CMoviePlayer::SetPlayObserver(nullptr);
  ASSERT_EQ(g_uiManagerPlayed.size(), 3u);
  const struct {
    const char* file;
    bool skippable;
  } expected[] = {{"data/shared/movies/credits.vp6", true},
                  {"data/shared/movies/intro.vp6", false},
                  {"data/shared/movies/outro.vp6", true}};
  // The command's first item gets the folder in front and ".vp6" behind, so "intro,0" plays
  // data/shared/movies/intro.vp6. "credits" has no second item and stays skippable.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_uiManagerPlayed[i].file, expected[i].file);
    EXPECT_EQ(g_uiManagerPlayed[i].skippable, expected[i].skippable) << expected[i].file;
  }
}

// The level commands reach the game flow through the bridge.
class LevelCommandsTest : public UIManagerTest {
 protected:
  void SetUp() override {
    UIManagerTest::SetUp();
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    // The level list belongs to the global game, so whatever it held is dropped before it is set
    // up anew.
    levels.Shutdown();
    ASSERT_TRUE(levels.Init(4));
    // The order of adding gives the index that the commands use: 0 is the shell, 1 is "1_1" and 2
    // is "5_1".
    levels.AddLevel("1_99", Level::SHELL);
    levels.AddLevel("1_1", Level::SINGLEPLAYER);
    levels.AddLevel("5_1", Level::MULTIPLAYER);
    // "1_1" becomes the current level, the one a multiplayer restart without a map cycle must name
    // again.
    levels.SelectLevel(Qel::CRC32::CalcIString("1_1"));
    // Comes last, so the commands are registered with the levels already in place.
    BringUp();
  }
  void TearDown() override {
    Game::s_Game.GetLevelInfo().Shutdown();
    UIManagerTest::TearDown();
  }
  static void Command(const char* name, const char* arguments = "") { CVyxManager::FSCommandHookup(name, arguments); }
  static GameFlow& Flow() { return Game::s_Game.GetGameFlow(); }
};

TEST_F(LevelCommandsTest, ALevelOfTheListIsLoadedByItsIndexAndOnePastTheListIsRefused) {
  Command("levelLoadLevel", "1");
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Qel::CRC32::CalcIString("1_1"));
  EXPECT_EQ(Flow().m_changeLevel, 1u);
  // Lowered so that a refused command which still raised the switch would be noticed.
  Flow().m_changeLevel = 0;
  // Valid indices are 0 to 2, so 3 is the first one past the end; -1 checks the lower side.
  Command("levelLoadLevel", "3");
  Command("levelLoadLevel", "-1");
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Qel::CRC32::CalcIString("1_1")) << "unchanged";
  EXPECT_EQ(Flow().m_changeLevel, 0u);
}

TEST_F(LevelCommandsTest, QuitAndRestartRaiseTheRequestOfTheirMode) {
  // Single player.
  Command("levelQuitLevel");
  EXPECT_EQ(g_GameSettings.m_nextLevelId, LEVEL_SHELL_ID);
  EXPECT_EQ(Flow().m_changeLevel, 1u);
  // A fresh flow drops the raised requests between steps, so each check sees the effect of its own
  // command only.
  Flow() = GameFlow();
  Command("levelRestartLevel");
  // A single-player restart raises the finished flag and leaves the level switch down, unlike the
  // multiplayer cases below.
  EXPECT_EQ(Flow().m_levelFinished, 1u);
  EXPECT_EQ(Flow().m_changeLevel, 0u);
  // Multiplayer without a map cycle: the current level again.
  Flow() = GameFlow();
  g_GameSettings.SetMultiplayer(true);
  // Zeroed so that the id found afterwards must have been written by the command.
  g_GameSettings.m_nextLevelId = 0;
  Command("levelRestartLevel");
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Qel::CRC32::CalcIString("1_1"));
  EXPECT_EQ(Flow().m_changeLevel, 1u);
  // Multiplayer in a map cycle: the cycle replays, and quitting stops it for the create-game menu.
  Flow() = GameFlow();
  // Adds the map-cycle bit and keeps the others, so the multiplayer setting made above survives.
  g_GameSettings.Core()->m_gameFlags = g_GameSettings.Core()->m_gameFlags | SCoreGameSettings::kUseMapCycle;
  GameSettings::MapCycle& cycle = GameSettings::MapCycle::Get();
  cycle.m_replay = 0;
  cycle.SetQuit(false);
  g_GameSettings.m_nextLevelId = 0;
  Command("levelRestartLevel");
  EXPECT_EQ(uint32_t(cycle.m_replay), 1u);
  // The id stays 0: in a cycle the command only marks a replay and raises the switch, without
  // naming a level itself.
  EXPECT_EQ(g_GameSettings.m_nextLevelId, 0u);
  EXPECT_EQ(Flow().m_changeLevel, 1u);
  Flow() = GameFlow();
  // Set on purpose, so that the check below proves that quitting clears it.
  CMPUIHandler::m_bAreMiniProfilesDirty = true;
  Command("levelQuitLevel");
  EXPECT_EQ(uint32_t(cycle.m_quit), 1u);
  EXPECT_FALSE(CMPUIHandler::m_bAreMiniProfilesDirty);
  EXPECT_EQ(CUIManager::GetGameState(), CUIManager::kMPCreateGame);
  // Unlike the single-player quit, which names the shell level, this one leaves the next level
  // alone and selects the create-game screen.
  EXPECT_EQ(g_GameSettings.m_nextLevelId, 0u);
  EXPECT_EQ(Flow().m_changeLevel, 1u);
  // Resume asks the pause screen.
  Command("levelResumeLevel");
  EXPECT_EQ(g_PauseScreen.m_resumeRequested, 1u);
}

TEST_F(LevelCommandsTest, TheListedNamesKeepOneItemEachAndTheTypesAreNumbers) {
  // These requests take no arguments, so a decoder over nothing will do.
  URLDecoder none(nullptr);
  // One number per level in list order: 4 for the shell, 2 for single player and 3 for
  // multiplayer.
  EXPECT_EQ(Text(CUILevelHandler::LevelTypes(none)), "levelTypes=4,2,3");
  // Display names are string-table texts; a level without one is an empty item.
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  const uint32_t id = Qel::CRC32::CalcString("NAME_1_1");
  System::StringTable::AddCopy(int32_t(id), "Hill 4, North", System::StringTable::GAME_GLOBAL_TABLE);
  // Only the level at index 1 gets a name; the other two keep none and must still hold their
  // places.
  Game::s_Game.GetLevelInfo().GetLevelByIndex(1)->m_displayName = id;
  // The comma separates items, so the one inside the name becomes a dash. The empty items before
  // and after belong to levels 0 and 2, keeping names and indices in step.
  EXPECT_EQ(Text(CUILevelHandler::LevelNames(none)), "levelNames=,Hill 4- North,");
  // The string table is global, so the added text must not outlast this test.
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

// The UI comes up with its own commands and requests, the level and memory-card ones, and the
// multiplayer screens' only in the front end or a multiplayer game; all leave with it but the
// three option commands.
TEST_F(LevelCommandsTest, TheUIBringsItsCommandsAndTheMultiplayerScreensOnlyWhereTheyRun) {
  // SetUp already brought the UI up in the front end; each case below needs its own start from a
  // UI that is down.
  m_manager->Shutdown();
  // The maps are keyed by the CRC32 of the exact name, cast to int, so lookups must hash the same
  // way.
  const auto command = [](const char* name) {
    return CVyxManager::ms_VyxFSCommandsMap.count(int(Qel::CRC32::CalcString(name))) != 0;
  };
  const auto request = [](const char* name) {
    return CVyxManager::ms_VyxLoadVariablesMap.count(int(Qel::CRC32::CalcString(name))) != 0;
  };
  struct Case {
    const char* name;
    const char* level;
    bool frontEnd;
    bool multiplayer;
    bool multiplayerScreens;
  } cases[] = {
      {"FrontEnd", "1_99", true, false, true},
      {"SinglePlayerLevel", "1_1", false, false, false},
      {"MultiplayerLevel", "5_1", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The level, shell flag and multiplayer flag are all set before Initialize, which decides from
    // the mode which commands to register.
    ASSERT_NE(Game::s_Game.GetLevelInfo().SelectLevel(Qel::CRC32::CalcIString(c.level)), nullptr);
    Game::s_Game.GetGameFlow().m_inShell = c.frontEnd ? 1 : 0;
    g_GameSettings.SetMultiplayer(c.multiplayer);
    m_manager->Initialize();
    ASSERT_TRUE(m_manager->IsUp());
    for (const char* name : {"playMovie", "ForceVyxGarbageCollection", "levelLoadLevel", "startMemoryCard"})
      EXPECT_TRUE(command(name)) << name;
    for (const char* name : {"playerStatistics", "getCheatsList", "levelNames"}) EXPECT_TRUE(request(name)) << name;
    EXPECT_EQ(CVyxManager::m_pGetExternVariableHandler, &CUIManager::GetExternVar);
    EXPECT_EQ(CVyxManager::m_pSetExternVariableHandler, &CUIManager::SetExternVar);
    EXPECT_EQ(command("VYX_FSCOMMAND_AddPlayer"), c.multiplayerScreens);

    // Shutting down inside the loop keeps one case's commands from satisfying the next one's
    // checks.
    m_manager->Shutdown();
    for (const char* name : {"playMovie", "levelLoadLevel", "startMemoryCard", "VYX_FSCOMMAND_AddPlayer"})
      EXPECT_FALSE(command(name)) << name;
    for (const char* name : {"playerStatistics", "getCheatsList", "levelNames"}) EXPECT_FALSE(request(name)) << name;
    // These three must still be found after each shutdown, also when a later case has registered
    // them again.
    for (const char* name : {"setAVOptions", "setGameSettings", "setAudioVolume"}) EXPECT_TRUE(command(name)) << name;
  }
}

TEST_F(LevelCommandsTest, TheCommandsLeaveWithTheUI) {
  m_manager->Shutdown();
  EXPECT_EQ(CVyxManager::ms_VyxFSCommandsMap.count(int(Qel::CRC32::CalcString("levelLoadLevel"))), 0u);
  EXPECT_EQ(CVyxManager::ms_VyxLoadVariablesMap.count(int(Qel::CRC32::CalcString("levelNames"))), 0u);
}

}  // namespace
