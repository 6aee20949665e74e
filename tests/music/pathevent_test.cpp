// Music events: the queue and its heap, posting rules (filters, priorities, a full queue or heap),
// expiry and purging, and the action interpreter with its conditions, loops, waits and sums.
#include <gtest/gtest.h>

#include "corelib/byteorder.h"
#include "fake_track.h"

using namespace Path;

namespace {

using tools::MapAction;

constexpr unsigned kP0Event = 0x01000000;  // project 0 may take the event

// The action is taken by value, so the caller's own action keeps its track and only the returned
// copy names the given one.
MapAction OnTrack(MapAction a, uint32_t track) {
  a.track = track;
  return a;
}

class Events : public WalkFixture {
 protected:
  PATHTRACK* Start(std::vector<tools::MapEvent> events) { return MakeTrack(EventMap(std::move(events))); }
  // Var and SetVar dereference NamedVar at once, and it returns null past the last variable, so
  // the index must name a variable the map has.
  int Var(int i) { return int(m_project->map.NamedVar(i)->value); }
  void SetVar(int i, int v) { m_project->map.NamedVar(i)->value = v; }
  // A queued copy stays big-endian: the word at byte 12 holds the event ID in its upper 24 bits,
  // and the shift drops the low eight. The index must be below eventindex.
  uint32_t QueuedId(int i) { return uint32_t(corelib::LoadBE<uint32_t>(m_project->eventqueue[i] + 12) >> 8); }
};

// Both actions name a track that does not exist, so they wait in the queue instead of failing.
// Event 1 has an expiry of 1000 ms and event 2 gives none, so only event 1 leaves by the clock.
TEST_F(Events, ActionOnAMissingTrackWaitsUntilExpiryOrPurge) {
  ASSERT_NE(Start({Event(1, {OnTrack(tools::MapSetValue(0, tools::kMapVariable, 9), 0x01000020)}, 0, 1000),
                   Event(2, {OnTrack(tools::MapSetValue(0, tools::kMapVariable, 9), 0x01000020)})}),
            nullptr);
  EXPECT_EQ(PATH_event(-1, kP0Event | 1), 0);
  EXPECT_EQ(PATH_event(-1, kP0Event | 2), 0);
  EXPECT_EQ(Sweep(0), 0);
  // The limit itself still counts as in time: 0 + 1000 is not below 1000, so both events stay
  // until the sweep at 1001.
  EXPECT_EQ(Sweep(1000), 0);
  EXPECT_EQ(m_project->eventindex, 2);
  Sweep(1001);  // queued + expiry < now
  ASSERT_EQ(m_project->eventindex, 1);
  EXPECT_EQ(QueuedId(0), 2u);
  EXPECT_EQ(Var(0), 0);
  // The mask has one bit for each of the four project slots, so this empties the queue of every
  // project.
  PATH_clearallevents(0x0F000000);
  EXPECT_EQ(m_project->eventindex, 0);
}

// Condition kind 0 opens the loop, comparison 4 is "less than", and kind 4 closes the block. Each
// pass through the body needs a new service time, so counting to 3 takes sweeps at three different
// times.
TEST_F(Events, LoopRunsItsBodyAtMostOncePerMillisecond) {
  // while v < 3: v += 1
  ASSERT_NE(Start({Event(1, {tools::MapCondition(0, 4, 0, tools::kMapVariable, 3, tools::kMapInteger),
                             tools::MapCalc(0, 1, 1), tools::MapCondition(4)}),
                   Event(2, {tools::MapCondition(0, 4, 0, tools::kMapVariable, 3, tools::kMapInteger),
                             tools::MapCalc(1, 1, 1), tools::MapCondition(4), tools::MapCalc(1, 1, 10)})}),
            nullptr);
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  Sweep(5);
  // A second sweep at the same time must not go round again; v stays 1 until the clock reads 6.
  Sweep(5);
  EXPECT_EQ(Var(0), 1);
  Sweep(6);
  EXPECT_EQ(Var(0), 2);
  Sweep(7);
  Sweep(8);  // the head is false: body and end skipped, the event finishes
  EXPECT_EQ(Var(0), 3);
  Sweep(9);
  EXPECT_EQ(m_project->eventindex, 0);
  // A head false from the start skips body and end at once.
  SetVar(0, 5);
  // With v at 5 the body's w += 1 is skipped and only the action after the end runs, giving 10. A
  // body run once would give 11.
  ASSERT_EQ(PATH_event(-1, kP0Event | 2), 0);
  Sweep(20);
  EXPECT_EQ(Var(1), 10);
}

// Kind 1 is the if and kind 3 the else. A true branch that reaches the else must jump to the end:
// v = 1 gives 10 + 1 = 11, while v = 0 gives 20 + 1 = 21.
TEST_F(Events, ElseRunsOnlyAfterAFalseIf) {
  // if v == 1: w = 10 else: w = 20 end; then w += 1
  ASSERT_NE(Start({Event(
                1, {tools::MapCondition(1, 1, 0, tools::kMapVariable, 1, tools::kMapInteger),
                    tools::MapSetValue(1, tools::kMapVariable, 10), tools::MapCondition(3),
                    tools::MapSetValue(1, tools::kMapVariable, 20), tools::MapCondition(4), tools::MapCalc(1, 1, 1)})}),
            nullptr);
  for (const auto& [v, w] : {std::pair{1, 11}, std::pair{0, 21}}) {
    SetVar(0, v);
    SetVar(1, 0);
    ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
    Sweep(10);
    EXPECT_EQ(Var(1), w) << v;
    EXPECT_EQ(Sweep(10), 0);
    EXPECT_EQ(m_project->eventindex, 0);
  }
}

// The wait watches the time left in the bar, not the clock. It goes on while that figure falls and
// ends when it rises, here from 10 to 1990.
TEST_F(Events, WaitForTheNextBarEndsWhenTheBarTurnsOver) {
  ASSERT_NE(
      Start({Event(1, {tools::MapWaitTime(21, tools::kMapSpecial), tools::MapSetValue(0, tools::kMapVariable, 1)})}),
      nullptr);
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  // With 400 ms left at time 1200 a clock-based wait would be over at 1600, yet the sweep at 1800
  // must still find the event waiting because the figure has only fallen to 10.
  const uint32_t leftInBar[] = {1500, 1000, 400, 10};
  uint32_t now = 0;
  for (uint32_t left : leftInBar) {
    Fake()->mStatus.timeleftinbar = left;
    Sweep(now);
    EXPECT_EQ(Var(0), 0) << left;
    now += 600;  // longer than the time that was left
  }
  Fake()->mStatus.timeleftinbar = 1990;
  Sweep(now);
  EXPECT_EQ(Var(0), 1);
}

// Posting the same event again neither merges nor replaces. A copy with one action takes 20 + 12 =
// 32 bytes, so sixteen need 512 and it is the queue's length, not the heap, that refuses the
// seventeenth.
TEST_F(Events, EachPostingQueuesItsOwnCopyUpToSixteen) {
  ASSERT_NE(Start({Event(1, {tools::MapWaitTime(1000)})}), nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0) << i;
  EXPECT_EQ(PATH_event(-1, kP0Event | 1), -13);
  EXPECT_EQ(m_project->eventindex, 16);
  EXPECT_NE(m_project->eventqueue[0], m_project->eventqueue[1]);
  EXPECT_EQ(PATH_event(-1, 0x02000001), -8);  // not for this project
  // An ID the project's map lacks gives the same -8 as an event addressed to another project.
  EXPECT_EQ(PATH_event(-1, kP0Event | 9), -8);
}

// The priorities are 3, 1, 2 and -3. Every posting returns 0, even the one that loses; which event
// survives shows only after the sweep.
TEST_F(Events, PrioritiesPurgeAndDefeat) {
  ASSERT_NE(Start({Event(1, {tools::MapWaitTime(1000)}, 3), Event(2, {tools::MapWaitTime(1000)}, 1),
                   Event(3, {tools::MapWaitTime(1000)}, 2), Event(4, {tools::MapWaitTime(1000)}, -3)}),
            nullptr);
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  ASSERT_EQ(PATH_event(-1, kP0Event | 2), 0);
  Sweep(0);
  ASSERT_EQ(m_project->eventindex, 1);
  EXPECT_EQ(QueuedId(0), 1u);
  // Event 1 has to go first, or its priority of 3 would take part in the second contest.
  PATH_clearallevents(0x0F000000);
  ASSERT_EQ(PATH_event(-1, kP0Event | 3), 0);
  ASSERT_EQ(PATH_event(-1, kP0Event | 4), 0);
  Sweep(0);
  ASSERT_EQ(m_project->eventindex, 1);
  // Priority -3 beats 2, so the magnitudes decide here; a plain signed comparison would have kept
  // event 3.
  EXPECT_EQ(QueuedId(0), 4u);
}

// The filter refuses a direct posting with -18 and queues nothing, while action 9 posts the same
// event past it. Action 11 with false clears the filter in the map, after which a direct posting
// succeeds.
TEST_F(Events, FilteredEventIsPostedOnlyByActions) {
  tools::MapEvent filtered = Event(2, {tools::MapSetValue(0, tools::kMapVariable, 7)});
  filtered.beingFiltered = 1;
  ASSERT_NE(Start({Event(1, {tools::MapEventAction(9, 2)}), filtered, Event(3, {tools::MapEventAction(11, 2, false)})}),
            nullptr);
  EXPECT_EQ(PATH_event(-1, kP0Event | 2), -18);
  EXPECT_EQ(m_project->eventindex, 0);
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  Sweep(0);
  // One sweep is enough for both: event 1 posts event 2, and event 2 sets the variable before the
  // sweep returns.
  EXPECT_EQ(Var(0), 7);
  ASSERT_EQ(PATH_event(-1, kP0Event | 3), 0);  // the filter off
  Sweep(1);
  EXPECT_EQ(PATH_event(-1, kP0Event | 2), 0);
}

// Operations 1 to 5 are add, subtract, multiply, divide and remainder. Division truncates toward
// zero, so -7 / 2 is -3 and the remainder -1. A zero divisor, or an operation outside the set such
// as 9, leaves 7 as it was.
TEST_F(Events, CalculationsDivisionByZeroKeepsTheValue) {
  struct Case {
    int op, x, by, result;
  };
  const Case cases[] = {
      {1, 7, 5, 12},  {2, 7, 5, 2}, {3, 7, -5, -35}, {4, -7, 2, -3},
      {5, -7, 2, -1}, {4, 7, 0, 7}, {5, 7, 0, 7},    {9, 7, 5, 7},
  };
  std::vector<tools::MapEvent> events;
  for (size_t i = 0; i < std::size(cases); ++i)
    events.push_back(Event(uint32_t(i + 1), {tools::MapCalc(0, cases[i].op, cases[i].by)}));
  ASSERT_NE(Start(events), nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SetVar(0, cases[i].x);
    ASSERT_EQ(PATH_event(-1, kP0Event | uint32_t(i + 1)), 0);
    Sweep(uint32_t(i));
    EXPECT_EQ(Var(0), cases[i].result) << cases[i].op << " " << cases[i].by;
  }
}

// Two copies would need 2,440 bytes, more than the heap's 2,048, so the second is refused with the
// code of a full queue. The refusal takes no space: event 2's 32 bytes still fit, and clearing
// makes room for the large copy again.
TEST_F(Events, FullHeapQueuesNothing) {
  std::vector<MapAction> many(100, tools::MapWaitTime(1000));  // 1,220 bytes a copy
  ASSERT_NE(Start({Event(1, many), Event(2, {tools::MapWaitTime(1000)})}), nullptr);
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  EXPECT_EQ(PATH_event(-1, kP0Event | 1), -13);
  EXPECT_EQ(m_project->eventindex, 1);
  EXPECT_EQ(PATH_event(-1, kP0Event | 2), 0);
  PATH_clearallevents(0x0F000000);
  EXPECT_EQ(PATH_event(-1, kP0Event | 1), 0);
}

// One posting reaching two projects shares its copy; released from the other project's queue, the
// copy's heap is packed again and the next copy goes after the live ones.
TEST_F(Events, SharedCopyReleasedElsewhereLeavesTheHeapPacked) {
  tools::MapFile m = EventMap({Event(1, {tools::MapWaitTime(1000)}),
                               Event(2, {tools::MapWaitTime(1000), tools::MapWaitTime(1000), tools::MapWaitTime(1000)}),
                               Event(3, {tools::MapWaitTime(1000)})});
  ASSERT_NE(MakeTrack(m), nullptr);
  m.projectID = 1;
  ASSERT_EQ(AddMap(tools::WriteMapFile(m)), 1);
  PATHPROJECTSTATE* other = Slot(1);
  ASSERT_EQ(PATH_event(-1, 0x03000001), 0);  // both projects
  // Both queues hold the same pointer, into project 0's heap, so a release through either must
  // also update the other.
  ASSERT_EQ(other->eventqueue[0], m_project->eventqueue[0]);
  ASSERT_EQ(PATH_event(-1, kP0Event | 2), 0);
  PATH_clearallevents(0x02000000);  // released while project 1 is current
  ASSERT_EQ(m_project->eventindex, 1);
  // Event 2's copy began 32 bytes into the heap. Packing moves it to the start, and the queue's
  // pointer has to move with it.
  EXPECT_EQ(m_project->eventqueue[0], m_project->eventheap);
  EXPECT_EQ(QueuedId(0), 2u);
  ASSERT_EQ(PATH_event(-1, kP0Event | 3), 0);
  EXPECT_EQ(m_project->eventqueue[1], m_project->eventheap + 20 + 3 * 12);
  // Event 2 is read again after the new posting, since a copy placed at a stale heap end could
  // have overwritten it.
  EXPECT_EQ(QueuedId(0), 2u);
  EXPECT_EQ(QueuedId(1), 3u);
}

// A project freed by destroy takes its heap with it: copies living there leave every other queue.
TEST_F(Events, DestroyedProjectsCopiesLeaveOtherQueues) {
  tools::MapFile m = EventMap({Event(1, {tools::MapWaitTime(1000)}), Event(2, {tools::MapWaitTime(1000)})});
  ASSERT_NE(MakeTrack(m), nullptr);
  m.projectID = 1;
  ASSERT_EQ(AddMap(tools::WriteMapFile(m)), 1);
  ASSERT_EQ(PATH_createstreamtrack(0x12000001, "music/b.mus", 0), 0);
  ASSERT_EQ(PATH_event(-1, 0x03000001), 0);  // one copy in project 0's heap, queued in both
  ASSERT_EQ(PATH_event(-1, 0x02000002), 0);  // project 1's own
  PATHPROJECTSTATE* other = Slot(1);
  ASSERT_EQ(other->eventindex, 2);
  EXPECT_EQ(PATH_destroy(int(kP0 | 1)), 1);
  EXPECT_EQ(Slot(0), nullptr);
  ASSERT_EQ(other, Slot(1));
  ASSERT_EQ(other->eventindex, 1);
  // The survivor must lie inside project 1's own heap; a pointer into the freed project would
  // dangle.
  EXPECT_TRUE(other->eventqueue[0] >= other->eventheap && other->eventqueue[0] < other->eventheap + 2048);
}

// While the track is not ready the branch stays pending and nothing plays. Once it is ready, the
// same sweep makes the branch and goes on to the next action.
TEST_F(Events, BranchWaitsForTheTrackAndQueuesTheNode) {
  PATHTRACK* t = Start({Event(1, {tools::MapBranchTo(0), tools::MapSetValue(0, tools::kMapVariable, 1)})});
  ASSERT_NE(t, nullptr);
  Fake()->ready = 0;
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  Sweep(0);
  EXPECT_EQ(t->node, -1);
  EXPECT_TRUE(Fake()->plays.empty());
  Fake()->ready = 1;
  Sweep(50);
  EXPECT_EQ(t->node, 1);
  ASSERT_EQ(Fake()->plays.size(), 1u);
  EXPECT_EQ(Fake()->plays[0].duration, 2000);
  EXPECT_EQ(Var(0), 1);
}

// Special 1 is the control value, stored as 200 without a clamp; 23 is the volume, limited to 127;
// 17 reads the track's state.
TEST_F(Events, SpecialValuesReadAndWriteTheTrack) {
  PATHTRACK* t =
      Start({Event(1, {tools::MapSetValue(1, tools::kMapSpecial, 200), tools::MapSetValue(23, tools::kMapSpecial, 300),
                       tools::MapSetValue(0, tools::kMapVariable, 17, tools::kMapSpecial),
                       tools::MapSetValue(6, tools::kMapSpecial, 12)})});
  ASSERT_NE(t, nullptr);
  // Stands for a fade under way, so that the reset to -1 can be seen.
  t->volumefade.fadeto = 40;
  ASSERT_EQ(PATH_event(-1, kP0Event | 1), 0);
  Sweep(0);
  EXPECT_EQ(t->control, 200);
  EXPECT_EQ(t->volume, 127);  // clamped, and the fade cancelled
  EXPECT_EQ(t->volumefade.fadeto, -1);
  EXPECT_EQ(Var(0), PATH_STOPPED);
}

}  // namespace
