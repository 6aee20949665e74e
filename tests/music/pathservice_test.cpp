// The service passes: the global pause, timed pauses in either pass, when a stream track asks for
// its next node, and the core binding (time, its creation through the allocator).
#include <gtest/gtest.h>

#include "fake_track.h"
#include "music/path.h"
#include "music/pathtovant_local.h"

using namespace Path;

namespace {

constexpr unsigned kServiceP0Event = 0x01000000;

class Service : public WalkFixture {
 protected:
  // Track 0 playing node 1 of EventMap.
  PATHTRACK* Playing(std::vector<tools::MapEvent> events = {}, int latency = 0) {
    PATHTRACK* t = MakeTrack(EventMap(std::move(events)), 0, latency);
    if (!t) return nullptr;
    t->node = 1;
    t->entryinfo = 0;
    return t;
  }
};

// The global pause holds back fades, events and node changes but does not stop the clock. After it
// ends at 1500 the 1000 ms fade is already over, so the next pass sets 20 in a single step.
TEST_F(Service, GlobalPauseStopsBothPassesFadesIncluded) {
  PATHTRACK* t = Playing({Event(1, {tools::MapSetValue(0, tools::kMapVariable, 5)})});
  ASSERT_NE(t, nullptr);
  At(0);
  g_path.milliseconds = 0;
  PATH_fade(-1, 20, 1000, 1);
  ASSERT_EQ(PATH_event(-1, kServiceP0Event | 1), 0);
  PATH_pause(-1, 1);
  // A copy taken after the pause, to show that the passes leave the fade's start and curve alone.
  const PATHFADESTATS fade = t->volumefade;
  for (uint32_t ms : {500u, 1500u}) {
    At(ms);
    Pass(PATH_SERVICE_TASK);
    Pass(PATH_SERVICE_TIMER);
  }
  EXPECT_TRUE(Fake()->volumes.empty());
  EXPECT_EQ(t->volumefade.fadestart, fade.fadestart);
  EXPECT_EQ(t->volumefade.fadenum, fade.fadenum);
  EXPECT_EQ(m_project->map.NamedVar(0)->value, 0);
  EXPECT_EQ(m_project->eventindex, 1);
  EXPECT_TRUE(Fake()->plays.empty());
  PATH_pause(-1, 0);
  Pass(PATH_SERVICE_TASK);
  EXPECT_EQ(Fake()->volumes, (std::vector<int>{20}));
  EXPECT_EQ(t->volumefade.fadenum, -1);
  EXPECT_EQ(m_project->map.NamedVar(0)->value, 5);
}

// A pass acts when the pause time is less than or equal to now plus half its interval. For a pause
// at 1300 the task pass does nothing at 1274 and pauses at 1275; for the timer pass the times are
// 1294 and 1295.
TEST_F(Service, TimedPauseActsUpToHalfAPassEarly) {
  struct Case {
    int kind;
    uint32_t early;  // half the pass's interval
  };
  for (const Case c : {Case{PATH_SERVICE_TASK, 25}, Case{PATH_SERVICE_TIMER, 5}}) {
    SCOPED_TRACE(c.kind);
    PATHTRACK* t = Playing({Event(1, {tools::MapPause(true, 300)})});
    ASSERT_NE(t, nullptr);
    At(1000);
    ASSERT_EQ(PATH_event(-1, kServiceP0Event | 1), 0);
    // The task pass runs the event in both cases, since that is what sets pauseat; only the later
    // passes use the kind under test.
    Pass(PATH_SERVICE_TASK);
    ASSERT_EQ(t->pauseat, 1300u);
    At(1300 - c.early - 1);
    Pass(c.kind);
    EXPECT_EQ(t->paused, 0);
    At(1300 - c.early);
    Pass(c.kind);
    EXPECT_EQ(t->paused, 1);
    EXPECT_EQ(t->pauseat, 0u);
    EXPECT_EQ(Fake()->pauses, (std::vector<int>{1}));
    PATH_destroy(-1);
    // The project and the fakes belong to the destroyed track, so they are dropped before the next
    // case makes its own.
    m_project = nullptr;
    m_fakes.clear();
  }
}

// With no latency, even 0 ms remaining does not move the track; only nextbeattime does, and a time
// equal to it is enough.
TEST_F(Service, StreamTrackWithoutLatencyMovesOnlyAtItsBeatTime) {
  PATHTRACK* t = Playing({}, 0);
  ASSERT_NE(t, nullptr);
  Fake()->remaining = 0;
  At(100);
  Pass(PATH_SERVICE_TASK);
  Pass(PATH_SERVICE_TIMER);
  EXPECT_TRUE(Fake()->plays.empty());
  t->nextbeattime = 150;
  At(140);
  Pass(PATH_SERVICE_TASK);
  EXPECT_TRUE(Fake()->plays.empty());
  At(150);
  Pass(PATH_SERVICE_TIMER);  // stream tracks move in the task pass only
  EXPECT_TRUE(Fake()->plays.empty());
  Pass(PATH_SERVICE_TASK);
  ASSERT_EQ(Fake()->plays.size(), 1u);
  EXPECT_EQ(Fake()->plays[0].node, 1);
}

// The comparison is strict: 300 ms remaining with a latency of 300 still waits, and 299 moves. A
// track that is not ready is simply tried again on the next pass.
TEST_F(Service, StreamTrackMovesOnceLessThanItsLatencyRemains) {
  PATHTRACK* t = Playing({}, 300);
  ASSERT_NE(t, nullptr);
  Fake()->remaining = 300;
  Pass(PATH_SERVICE_TASK);
  EXPECT_TRUE(Fake()->plays.empty());
  Fake()->remaining = 299;
  Fake()->ready = 0;
  Pass(PATH_SERVICE_TASK);
  EXPECT_TRUE(Fake()->plays.empty());
  Fake()->ready = 1;
  Pass(PATH_SERVICE_TASK);
  EXPECT_EQ(Fake()->plays.size(), 1u);
}

TEST_F(Service, CoreBindingNeedsTheAllocator) {
  PATH_vectortovant(nullptr);
  EXPECT_EQ(PATH_milliseconds(), 0u);
  PATH_vectortovant5();
  ASSERT_NE(g_path.vant, nullptr);
  EXPECT_GT(g_path.vant->GetMinStreamBufferSize(2), 6144);
  // Unbinding first makes the null below the result of the failed creation and not of an earlier
  // state.
  PATH_vectortovant(nullptr);
  PATH_setallocator(nullptr, Qel::TagValuePair{});
  PATH_vectortovant5();
  EXPECT_EQ(g_path.vant, nullptr);
  EXPECT_EQ(PATH_milliseconds(), 0u);
}

}  // namespace
