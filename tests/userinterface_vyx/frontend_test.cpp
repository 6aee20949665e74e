// The sample disc's front-end movie "main" under the UI manager: it shows the screen the game
// state names, its menu takes the focus from the pad, and A on the level button asks the level
// commands for the sample level.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "corelib/crc32.h"
#include "corelib/pad.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxcih.h"
#include "userinterface/vyx/uimanager.h"
#include "writers/vyxunits.h"

namespace {

namespace fs = std::filesystem;

// Puts each archive member on a 32-byte boundary. SetUp packs the movie with these options.
tools::BigArchiveOptions Aligned() {
  tools::BigArchiveOptions options;
  options.alignment = 32;
  return options;
}

// Reads the whole text with its spaces and line breaks kept, since stream-buffer iterators skip
// nothing. A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FrontEndMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // The clear comes first because it would wipe the pad lock set on the next line.
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_GameSettings.Core()->m_lockedPad = SCoreGameSettings::kNoLockedPad;
    Game::s_Game.GetGameFlow() = GameFlow();
    Game::s_Game.GetGameFlow().m_inShell = 1;
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    // The level table belongs to the global game, so levels left by an earlier test are dropped
    // before room is made for the two added here.
    levels.Shutdown();
    ASSERT_TRUE(levels.Init(2));
    levels.AddLevel("1_99", Level::SHELL);
    levels.AddLevel("1_1", Level::SINGLEPLAYER);
    ASSERT_TRUE(m_disc.Make("frontend_test"));
    tools::VyxMovieImage movie;
    std::string error;
    ASSERT_TRUE(tools::BuildVyxMovieText(Slurp(SAMPLE_DISC_SOURCES "/ui/main.txt"), movie, &error)) << error;
    tools::VyxArchiveDef def;
    def.name = "main";
    def.image = movie.image;
    def.constants = movie.constants;
    const uint8_t grey[4] = {60, 70, 50, 255};
    def.geometry = tools::WriteVyxUnits({{"2", {}, tools::VyxFlatRectangle(0, 0, 320, 40, 0, grey)},
                                         {"3", {}, tools::VyxFlatRectangle(0, 0, 320, 40, 0, grey)},
                                         {"4", {}, tools::VyxFlatRectangle(0, 0, 854, 480, 0, grey)}});
    vyxaux_test::WriteFile(m_disc.Root() / "main.big", tools::BuildVyxArchive(def, Aligned()));
    DVDHostSetDriveState(DVD_STATE_END);
    DVDHostPauseWorker(false);
    vyxaux_test::StartFileSystem();
    ASSERT_TRUE(m_disc.Mount());
    gVyxFuncs = VyxUserFunctions();
    PADHostReset();
    PAD_restore();
    PAD_init();
    // Each retrace moves the pad host on by one frame, so Frames() decides when new input arrives.
    // The callback that was there is kept for TearDown.
    m_previousRetrace = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
    g_inputMgr.SetKeymap(0, g_keymap);
    g_inputMgr.SetController(0, 0);
    // The previous pad states are static and outlive a fixture. Cleared, they cannot make a button
    // look already held when a test first presses it.
    for (uint32_t& state : CUIManager::nPrevPadState) state = 0;
    CUIManager::SetGameState(CUIManager::kBoot);
    m_manager.Initialize();
    m_manager.LoadScreen("main");
    // The movie's read is asynchronous: frames without time pass until the linker places it.
    for (int i = 0; i < 100000 && !Shown(); ++i) {
      m_manager.Update(0.0f);
      OSYieldThread();
    }
    // The wait above is capped, so a movie that never arrives fails here and does not hang the
    // run.
    ASSERT_TRUE(Shown());
  }
  void TearDown() override {
    m_manager.Shutdown();
    // The static pointer goes back to the global manager, because this fixture's own manager is
    // destroyed with it.
    CUIManager::m_pUIManager = &g_uiManager;
    Game::s_Game.GetLevelInfo().Shutdown();
    VISetPreRetraceCallback(m_previousRetrace);
    PAD_restore();
    PADHostReset();
    gVyxFuncs = VyxUserFunctions();
    OSHostUnmapPersistent();
    m_disc.Remove();
  }
  static bool Shown() { return VyxLevelHolder(0) && VyxLevelHolder(0)->getInstance(); }
  // Game frames of two ticks with port 0 holding `state`.
  void Frames(int count, const std::string& state = "none") {
    // The input text names port 0 and the state it holds; "none" is the released pad.
    ASSERT_TRUE(PADHostLoadInputText("0 0 " + state + "\n", nullptr));
    for (int i = 0; i < count; ++i) {
      // The order matters: the retrace brings the next pad frame, the input manager reads it, and
      // only then does the UI manager act on it.
      VIWaitForRetrace();
      g_inputMgr.Update(1.0f);
      m_manager.Update(2.0f);
    }
  }

  CUIManager m_manager;
  tools::TempDisc m_disc;
  VIRetraceCallback m_previousRetrace = nullptr;
};

// Thirty idle frames must request no level. DOWN and A are each held for two frames and released
// for two, so they arrive as separate presses. The request then shows as the CRC of "1_1", the
// second level added in SetUp, and a change flag of 1.
TEST_F(FrontEndMovie, TheMenuTakesTheFocusAndALoadsTheSampleLevel) {
  Frames(30);
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 0u);
  Frames(2, "DOWN");
  Frames(2);
  Frames(2, "A");
  Frames(2);
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Qel::CRC32::CalcIString("1_1"));
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 1u);
}

}  // namespace
