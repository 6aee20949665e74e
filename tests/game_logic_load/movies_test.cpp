// The level's intro and outro movies: played only once the load is complete, in memory lent by
// the world, never when the level starts from a save point; the first mission's intro cannot
// be skipped until that mission was finished.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compartment/worldobject.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/levelload.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "shell/movieplayer.h"
#include "shell/staticscreen.h"
#include "system/stringtable.h"
#include "writers/resourcestream.h"

namespace load_test {
namespace {

struct Played {
  std::string name;
  bool skippable;
  int size;
  int32_t loadState;  // where the load was when the movie began
};
std::vector<Played> s_played;

void RecordMovie(const CMoviePlayer& player, int size) {
  s_played.push_back({player.GetMovieFilename(), player.IsSkippable(), size, g_GameLoop.m_loadState.load()});
}

void NoPhase() {}

constexpr int32_t kIntroId = 0x11110001;
constexpr int32_t kOutroId = 0x11110002;

class LevelMovies : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    for (int i = 0; i < NUM_FIXUP_PHASES; ++i) {
      m_saved[i] = g_FixupCallbacks[i];
      g_FixupCallbacks[i].m_function = NoPhase;
    }
    System::StringTable::AddCopy(kIntroId, "intro_1_1", System::StringTable::GAME_GLOBAL_TABLE);
    System::StringTable::AddCopy(kOutroId, "outro_1_1", System::StringTable::GAME_GLOBAL_TABLE);
    m_level = SelectLevel("1_1", Level::SINGLEPLAYER);
    ASSERT_NE(m_level, nullptr);
    m_level->m_movies = {uint32_t(kIntroId), uint32_t(kOutroId)};
    const std::vector<uint8_t> stream = tools::WriteResourceStream({});
    Write("data/1/1_1/level_a.str", std::string(stream.begin(), stream.end()));
    // Only movies whose files exist are played; these hold no frame, so each ends at once.
    Write("intro_1_1.vp6", "none");
    Write("outro_1_1.vp6", "none");
    g_pWorld = new CWorldObject("data\\1\\1_1", 1, 1);
    s_played.clear();
    CMoviePlayer::SetPlayObserver(RecordMovie);
  }
  void TearDown() override {
    CMoviePlayer::SetPlayObserver(nullptr);
    delete g_pWorld;
    g_pWorld = nullptr;
    for (int i = 0; i < NUM_FIXUP_PHASES; ++i) g_FixupCallbacks[i] = m_saved[i];
    // The campaign grid must not keep this test's levels.
    Game::s_Game.GetLevelInfo().Shutdown();
    Game::s_Game.GetCampaign().Init();
    LoadTest::TearDown();
  }
  void Load() {
    Game::s_Game.GetCampaign().Init();
    g_GameLoop.m_fixupPos = 0;
    g_GameLoop.m_failed = false;
    g_GameLoop.m_loadState = LOADSTATE_START;
    Gameloop_LoadLevelPlayIntroMovie(&g_StaticScreen);
    while (Game::s_Game.HasJobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_GameLoop.m_loadState.load(), LOADSTATE_DONE);
    EXPECT_FALSE(Gameloop_LoadLevelFailed());
  }

  FixupCallback m_saved[NUM_FIXUP_PHASES];
  Level* m_level = nullptr;
};

TEST_F(LevelMovies, BothPlayAfterTheLoadInTheWorldsMemory) {
  Load();
  ASSERT_EQ(s_played.size(), 2u);
  EXPECT_EQ(s_played[0].name, "intro_1_1.vp6");
  EXPECT_EQ(s_played[1].name, "outro_1_1.vp6");
  for (const Played& p : s_played) {
    EXPECT_EQ(p.loadState, LOADSTATE_DONE) << p.name;
    EXPECT_EQ(p.size, 3600000) << p.name;
    EXPECT_TRUE(p.skippable) << p.name;
  }
  // The loan was given back: the world lends again.
  BorrowMemToken token = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, 1000);
  EXPECT_TRUE(token.FinalizeMemoryAcquire());
  g_pWorld->ReturnBorrowedMemory();
}

TEST_F(LevelMovies, NoneFromASavePoint) {
  g_GameSettings.SetLevelFlags(g_GameSettings.GetLevelFlags() | (3u << LEVELFLAG_SAVEPOINT_SHIFT));
  Load();
  g_GameSettings.SetLevelFlags(g_GameSettings.GetLevelFlags() & ~(~0u << LEVELFLAG_SAVEPOINT_SHIFT));
  EXPECT_TRUE(s_played.empty());
}

TEST_F(LevelMovies, NoIntroNoOutro) {
  m_level->m_movies.m_intro = 0;
  Load();
  EXPECT_TRUE(s_played.empty());
}

TEST_F(LevelMovies, NoneWhenTheWorldCannotLend) {
  // The world lends one block at a time.
  BorrowMemToken held = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, 1000);
  ASSERT_TRUE(held.FinalizeMemoryAcquire());
  Load();
  EXPECT_TRUE(s_played.empty());
}

TEST_F(LevelMovies, TheFirstMissionsIntroCannotBeSkippedUntilFinished) {
  m_level->m_campaignIndex = 0;
  m_level->m_missionIndex = 0;
  SFinishedLevelData& record = g_GameSettings.GetProfile()->m_finishedLevels[0];
  record.m_campaign = 0;
  record.m_mission = 0;
  record.m_completed = 0;
  Load();
  ASSERT_EQ(s_played.size(), 2u);
  EXPECT_FALSE(s_played[0].skippable);
  EXPECT_TRUE(s_played[1].skippable);

  s_played.clear();
  record.m_completed = SFinishedLevelData::kCompleted;
  Load();
  ASSERT_EQ(s_played.size(), 2u);
  EXPECT_TRUE(s_played[0].skippable);
}

}  // namespace
}  // namespace load_test
