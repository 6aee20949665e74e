// The level loading pipeline: load states in order, the fix-up phases on the job thread while
// the main thread keeps stepping, a missing resource stream, progress, viewports and the gaps
// between them.
#include <array>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corelib/synctask.h"
#include "corelib/sysprint_host.h"
#include "display/screen.h"
#include "fixture.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/levelload.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "platform/os/persistent.h"
#include "shell/staticscreen.h"
#include "writers/resourcestream.h"

namespace load_test {
namespace {

struct PhaseRun {
  int index;
  std::thread::id thread;
  int32_t state;
  int32_t position;
};

std::mutex s_lock;
std::vector<PhaseRun> s_runs;
std::atomic<int> s_periodicRuns{0};
// Set when a phase saw the main thread run the periodic tasks while the phase was running.
std::atomic<bool> s_mainAliveDuringPhase{false};

int CountPeriodic(int, int) {
  ++s_periodicRuns;
  return 0;
}

template <int I>
void RecordPhase() {
  {
    std::lock_guard<std::mutex> lock(s_lock);
    s_runs.push_back({I, std::this_thread::get_id(), g_GameLoop.m_loadState.load(), g_GameLoop.m_fixupPos.load()});
  }
  if (I == 0) {
    // The main thread must keep polling its periodic tasks while a phase runs.
    const int before = s_periodicRuns.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s_periodicRuns.load() < before + 3 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s_mainAliveDuringPhase = s_periodicRuns.load() >= before + 3;
  }
}

using Recorder = void (*)();
template <int... I>
constexpr std::array<Recorder, sizeof...(I)> MakeRecorders(std::integer_sequence<int, I...>) {
  return {RecordPhase<I>...};
}

class Pipeline : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    for (int i = 0; i < NUM_FIXUP_PHASES; ++i) m_saved[i] = g_FixupCallbacks[i];
    const auto recorders = MakeRecorders(std::make_integer_sequence<int, NUM_FIXUP_PHASES>{});
    for (int i = 0; i < NUM_FIXUP_PHASES; ++i) g_FixupCallbacks[i].m_function = recorders[i];
    s_runs.clear();
    s_periodicRuns = 0;
    s_mainAliveDuringPhase = false;
    SYNCTASK_add(CountPeriodic, -1, 0);
  }
  void TearDown() override {
    SYNCTASK_del(CountPeriodic);
    for (int i = 0; i < NUM_FIXUP_PHASES; ++i) g_FixupCallbacks[i] = m_saved[i];
    SysPrintMsgSetVerbose(false);
    LoadTest::TearDown();
  }
  // Loads the current level as the level loop does: the job queued, the main thread stepping.
  std::string Load() {
    SysPrintMsgSetVerbose(true);
    ::testing::internal::CaptureStderr();
    g_GameLoop.m_fixupPos = 0;
    g_GameLoop.m_failed = false;
    g_GameLoop.m_loadState = LOADSTATE_START;
    Gameloop_LoadLevelPlayIntroMovie(&g_StaticScreen);
    const std::string out = ::testing::internal::GetCapturedStderr();
    SysPrintMsgSetVerbose(false);
    // The job sees state 7 and ends before the next test queues another.
    while (Game::s_Game.HasJobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return out;
  }
  FixupCallback m_saved[NUM_FIXUP_PHASES];
};

// Positions of the lines in the output, in order; -1 where a line is missing or out of order.
std::vector<size_t> Order(const std::string& out, const std::vector<std::string>& lines) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t p = out.find(line, from);
    at.push_back(p);
    if (p != std::string::npos) from = p + line.size();
  }
  return at;
}

TEST_F(Pipeline, StatesAdvanceInOrderWithThePhasesOnTheJobThread) {
  ASSERT_NE(SelectLevel("1_1", Level::SINGLEPLAYER), nullptr);
  const std::vector<uint8_t> stream = tools::WriteResourceStream({});
  Write("data/1/1_1/level_a.str", std::string(stream.begin(), stream.end()));

  const std::string out = Load();
  EXPECT_EQ(g_GameLoop.m_loadState.load(), LOADSTATE_DONE);
  EXPECT_FALSE(Gameloop_LoadLevelFailed());

  std::vector<std::string> lines;
  for (int state = 1; state <= 7; ++state) {
    lines.push_back("LoadLevel: load state " + std::to_string(state) + "\n");
    if (state == 5) {
      for (int i = 0; i < NUM_FIXUP_PHASES; ++i) lines.push_back("LoadLevel: fix-up phase " + std::to_string(i) + " ");
    }
  }
  for (size_t p : Order(out, lines)) EXPECT_NE(p, std::string::npos) << out;
  EXPECT_NE(out.find("fix-up phase 0 \"Shell\""), std::string::npos);
  EXPECT_NE(out.find("fix-up phase 9 \"World\""), std::string::npos);

  ASSERT_EQ(s_runs.size(), size_t(NUM_FIXUP_PHASES));
  for (int i = 0; i < NUM_FIXUP_PHASES; ++i) {
    EXPECT_EQ(s_runs[i].index, i);
    EXPECT_NE(s_runs[i].thread, std::this_thread::get_id()) << "phase " << i << " ran on the main thread";
    EXPECT_EQ(s_runs[i].thread, s_runs[0].thread);
    EXPECT_EQ(s_runs[i].state, LOADSTATE_FIXUP);
    EXPECT_EQ(s_runs[i].position, i);
  }
  EXPECT_TRUE(s_mainAliveDuringPhase);
}

TEST_F(Pipeline, MissingStreamEndsTheLoadAndReturnsToTheFrontEnd) {
  ASSERT_NE(SelectLevel("1_1", Level::SINGLEPLAYER), nullptr);
  const std::string out = Load();
  EXPECT_EQ(g_GameLoop.m_loadState.load(), LOADSTATE_DONE);
  EXPECT_TRUE(Gameloop_LoadLevelFailed());
  EXPECT_TRUE(s_runs.empty());
  EXPECT_NE(out.find("cannot open the level's resource stream"), std::string::npos) << out;

  Gameloop_ReturnToFrontEnd();
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 1u);
  EXPECT_EQ(g_GameSettings.m_nextLevelId, LEVEL_SHELL_ID);
}

TEST_F(Pipeline, TheFrontEndWithoutItsStreamStays) {
  ASSERT_NE(SelectLevel("1_99", Level::SHELL), nullptr);
  Load();
  EXPECT_TRUE(Gameloop_LoadLevelFailed());
  Gameloop_ReturnToFrontEnd();
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 0u);
}

TEST(LoadProgress, SectionsAndCreep) {
  g_GameLoop.m_section = nullptr;
  g_frameDel = 1.0f;
  Gameloop_ResetProgress();
  Gameloop_UpdateProgress("Shell", -1.0f);
  EXPECT_EQ(g_iCurrentProgressSection, 1);
  Gameloop_UpdateProgress("Shell", 0.5f);
  EXPECT_FLOAT_EQ(g_GameLoop.m_progress.load(), 1.5f / 16.0f);
  // A step under 0.1 changes nothing unless it completes the section.
  Gameloop_UpdateProgress("Shell", 0.55f);
  EXPECT_FLOAT_EQ(g_fSectionCompletePercent, 0.5f);
  Gameloop_UpdateProgress("Objects", -1.0f);
  EXPECT_EQ(g_iCurrentProgressSection, 2);
  EXPECT_FLOAT_EQ(g_fSectionCompletePercent, 0.0f);
  // Creep: 0.1 each time more than 120 ticks have gathered.
  g_frameDel = 50.0f;
  for (int i = 0; i < 3; ++i) Gameloop_UpdateProgress(nullptr, -1.0f);
  EXPECT_FLOAT_EQ(g_fSectionCompletePercent, 0.1f);
  EXPECT_FLOAT_EQ(g_GameLoop.m_progress.load(), 2.1f / 16.0f);
  Gameloop_UpdateProgress(nullptr, 1.0f);
  EXPECT_FLOAT_EQ(g_fSectionCompletePercent, 1.0f);
  g_frameDel = 1.0f;
}

TEST(LoadViewports, SplitScreenRectangles) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));  // a fresh block: no player slots in use
  CScreen::m_sWidth = 640;
  CScreen::m_sHeight = 480;
  Gameloop_SetupViewports();
  struct Rect {
    int index;
    float x, y, w, h;
  };
  const Rect expected[] = {
      {0, 0, 0, 640, 480},      {1, 0, 0, 640, 239}, {2, 0, 241, 640, 239}, {3, 0, 0, 319, 480},
      {4, 321, 0, 319, 480},    {8, 0, 0, 319, 239}, {9, 321, 0, 319, 239}, {10, 0, 241, 319, 239},
      {11, 321, 241, 319, 239}, {5, 0, 0, 319, 239},
  };
  for (const Rect& r : expected) {
    const CViewport& v = g_mpViewports[r.index];
    EXPECT_EQ(v.m_left, r.x) << r.index;
    EXPECT_EQ(v.m_top, r.y) << r.index;
    EXPECT_EQ(v.m_index, r.index);
    EXPECT_EQ(v.m_width, r.w) << r.index;
    EXPECT_EQ(v.m_height, r.h) << r.index;
  }
  EXPECT_EQ(g_viewport->m_width, 640.0f);
  // The gaps between split views: 2 pixels across the middle of the height and of the width.
  const float horizontal[4][2] = {{0, 239}, {640, 239}, {640, 241}, {0, 241}};
  const float vertical[4][2] = {{319, 0}, {321, 0}, {321, 480}, {319, 480}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_mpVPHorizGapVertices[i].x, horizontal[i][0]) << i;
    EXPECT_EQ(g_mpVPHorizGapVertices[i].y, horizontal[i][1]) << i;
    EXPECT_EQ(g_mpVPVertGapVertices[i].x, vertical[i][0]) << i;
    EXPECT_EQ(g_mpVPVertGapVertices[i].y, vertical[i][1]) << i;
  }
  OSHostUnmapPersistent();
}

struct Rectangle {
  float x, y;
  bool operator==(const Rectangle&) const = default;
};
Rectangle At(int viewport) { return {g_mpViewports[viewport].m_left, g_mpViewports[viewport].m_top}; }

constexpr Rectangle kTopLeft{0, 0}, kTopRight{321, 0}, kBottomLeft{0, 241}, kBottomRight{321, 241};

// The split views by the slots' screen positions.
TEST(LoadViewports, SplitViewsFollowTheSlotsScreenPositions) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  CScreen::m_sWidth = 640;
  CScreen::m_sHeight = 480;
  SCoreGameSettings& core = *g_GameSettings.Core();
  auto positions = [&](std::initializer_list<int> screens) {
    core.m_numPlayers = uint8_t(screens.size());
    int i = 0;
    for (int s : screens) core.m_slots[i++].m_screen = uint8_t(s);
    Gameloop_SetupViewports();
  };
  // Two players: player 0 on top and left while its position is below player 1's.
  positions({0, 1});
  EXPECT_EQ(At(1), kTopLeft);
  EXPECT_EQ(At(2), kBottomLeft);
  EXPECT_EQ(At(4), kTopRight);
  positions({1, 0});
  EXPECT_EQ(At(1), kBottomLeft);
  EXPECT_EQ(At(2), kTopLeft);
  EXPECT_EQ(At(3), kTopRight);
  EXPECT_EQ(At(4), kTopLeft);
  positions({1, 1});
  EXPECT_EQ(At(1), kBottomLeft);
  // Three players at 0, 1 and 3: the bottom-left quarter is the empty one.
  positions({0, 1, 3});
  EXPECT_EQ(At(5), kTopLeft);
  EXPECT_EQ(At(6), kTopRight);
  EXPECT_EQ(At(7), kBottomRight);
  EXPECT_EQ(At(11), kBottomLeft);
  // Four players placed by their positions; any position above 2 is the bottom-right.
  positions({9, 2, 1, 0});
  EXPECT_EQ(At(8), kBottomRight);
  EXPECT_EQ(At(9), kBottomLeft);
  EXPECT_EQ(At(10), kTopRight);
  EXPECT_EQ(At(11), kTopLeft);
  core.m_numPlayers = 0;
  OSHostUnmapPersistent();
}

}  // namespace
}  // namespace load_test
