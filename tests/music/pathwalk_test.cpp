// The node walk: repeat counters, the closest branch, chained routers, walking without committing,
// the random generator, a cycle of logic nodes, beat-by-beat bank tracks, and the beat arithmetic
// with its cases that have no wait.
#include <gtest/gtest.h>

#include "fake_track.h"

using namespace Path;

namespace {

tools::MapNode Sample(int index, std::vector<tools::MapBranch> branches = {}) {
  tools::MapNode n;
  n.index = index;
  n.branches = std::move(branches);
  return n;
}

tools::MapNode Logic(int kind, std::vector<tools::MapBranch> branches) {
  tools::MapNode n;
  n.index = kind;
  n.branches = std::move(branches);
  return n;
}

tools::MapFile Map(std::vector<tools::MapNode> nodes, int samples = 6) {
  tools::MapFile m;
  m.nodes = std::move(nodes);
  m.tracks = {tools::MapTrack{}};
  for (int i = 0; i < samples; ++i) m.samples.push_back({uint32_t(10 * i), 1000});
  return m;
}

class Walk : public WalkFixture {};

TEST_F(Walk, RepeatNodeCountsDownThenClears) {
  tools::MapNode repeat = Logic(PATH_NODE_REPEAT, {{3, 3, 2}, {2, 2, 3}, {1, 1, 4}, {0, 0, 5}, {4, 127, 2}});
  repeat.repeat = 3;
  PATHTRACK* t = MakeTrack(Map({Logic(PATH_NODE_ENTRY, {{0, 127, 1}}), repeat, Sample(1, {{0, 127, 1}}),
                                Sample(2, {{0, 127, 1}}), Sample(3, {{0, 127, 1}}), Sample(4, {{0, 127, 1}})}));
  ASSERT_NE(t, nullptr);
  std::vector<int> seen;
  int node = PATHI_enternode(m_project, -1, 0, 0, true);
  for (int i = 0; i < 5; ++i) {
    seen.push_back(node);
    if (i == 3) {
      EXPECT_EQ(t->repeatnode, -1);
    }
    node = PATHI_enternode(m_project, node, PATHI_nextnode(m_project, node, 0, true), 0, true);
  }
  // Counter 3, 2, 1, 0, then cleared: the next arrival starts it again.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 2}));
  EXPECT_EQ(t->repeatnode, 1);
}

TEST_F(Walk, ControllerOutsideEveryRangeTakesTheClosest) {
  ASSERT_NE(MakeTrack(Map({Sample(1, {{10, 20, 1}, {40, 50, 2}, {100, 110, 3}}), Sample(1), Sample(1), Sample(1),
                           Sample(1, {{-100, -100, 1}, {-128, -120, 2}})})),
            nullptr);
  struct Case {
    int node, controller, next;
  };
  const Case cases[] = {
      {0, 15, 1},   // inside the first range
      {0, 30, 1},   // equally far from two ranges: the first
      {0, 36, 2},   // nearer the second
      {0, 127, 3},  // above every range
      {4, 100, 1},  // every range 127 or more away: the first branch
      {3, 5, -1},   // no branches: a dead end
  };
  for (const Case& c : cases)
    EXPECT_EQ(PATHI_nextnode(m_project, c.node, c.controller, true), c.next) << c.node << " " << c.controller;
}

TEST_F(Walk, RouterEntriesChain) {
  tools::MapFile m = Map({Sample(1, {{0, 127, 1}}), Sample(1), Sample(2), Sample(3)});
  m.nodes[0].routerID = 1;
  m.routers = {{{1, 2}, {2, 3}}};
  ASSERT_NE(MakeTrack(m), nullptr);
  EXPECT_EQ(PATHI_routenode(m_project, 0, 1), 3);
  EXPECT_EQ(PATHI_routenode(m_project, 0, 2), 3);
  EXPECT_EQ(PATHI_routenode(m_project, 1, 1), 1);  // node 1 has no router
  EXPECT_EQ(PATHI_enternode(m_project, 0, PATHI_nextnode(m_project, 0, 0, true), 0, true), 3);
}

TEST_F(Walk, WithoutCommittingNothingChanges) {
  tools::MapNode send = Logic(PATH_NODE_SENDEVENT, {{0, 127, 2}});
  send.eventID = 0x77;
  tools::MapFile m = Map({Logic(PATH_NODE_RANDOM, {{0, 127, 1}}), send, Sample(1)});
  tools::MapEvent e;
  e.eventID = 0x77;
  e.actions = {tools::MapWaitTime(1000)};
  m.events = {e};
  ASSERT_NE(MakeTrack(m), nullptr);
  PATHI_resetrandom();
  EXPECT_EQ(PATHI_enternode(m_project, -1, 0, 0, false), 2);
  EXPECT_EQ(m_project->eventindex, 0);
  const uint32_t afterLookUp = PATHI_random();
  PATHI_resetrandom();
  EXPECT_EQ(afterLookUp, PATHI_random());  // nothing was drawn

  PATHI_resetrandom();
  EXPECT_EQ(PATHI_enternode(m_project, -1, 0, 0, true), 2);
  EXPECT_EQ(m_project->eventindex, 1);
  const uint32_t afterWalk = PATHI_random();
  PATHI_resetrandom();
  PATHI_random();
  EXPECT_EQ(afterWalk, PATHI_random());  // the random node drew one
}

TEST_F(Walk, RandomSequenceIsTheSameOnEveryStart) {
  PATHI_resetrandom();
  EXPECT_EQ(PATHI_random(), 0x559A51EDu);
  std::vector<uint32_t> first;
  for (int i = 0; i < 1000; ++i) first.push_back(PATHI_random());
  PATHI_resetrandom();
  PATHI_random();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(PATHI_random(), first[size_t(i)]) << i;
}

TEST_F(Walk, CycleOfLogicNodesStopsTheWalk) {
  tools::MapFile m = Map({Logic(PATH_NODE_ENTRY, {{0, 127, 1}}), Logic(PATH_NODE_RANDOM, {{0, 127, 2}}),
                          Logic(PATH_NODE_REPEAT, {{0, 127, 0}}), Sample(1, {{0, 127, 0}})});
  m.nodes[2].repeat = 2;
  PATHTRACK* t = MakeTrack(m);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PATHI_enternode(m_project, -1, 0, 0, true), -1);
  // Walked from a playing node, the track runs out and stops moving.
  t->node = 3;
  t->entryinfo = 0;
  PATHI_seeknextnode(m_project, 0);
  EXPECT_EQ(t->node, -1);
  EXPECT_EQ(t->entryinfo, -1);
  EXPECT_TRUE(Fake()->plays.empty());
}

TEST_F(Walk, BankTrackPlaysANodeBeatByBeat) {
  tools::MapNode beats = Sample(1, {{0, 127, 2}});
  beats.beats = 4;
  beats.bars = 1;
  beats.playbeats = 1;
  PATHTRACK* t = MakeTrack(Map({Logic(PATH_NODE_ENTRY, {{0, 127, 1}}), beats, Sample(2)}));
  ASSERT_NE(t, nullptr);
  t->ramtrack = 1;
  t->node = int16_t(PATHI_enternode(m_project, -1, 0, 0, true));
  ASSERT_EQ(t->node, 1);
  EXPECT_GT(PATHI_queuenode(m_project, t), 0);
  for (int i = 0; i < 4; ++i) PATHI_seeknextnode(m_project, 0);
  const auto& plays = Fake()->plays;
  ASSERT_EQ(plays.size(), 5u);
  for (int beat = 1; beat <= 4; ++beat) {
    EXPECT_EQ(plays[size_t(beat - 1)].node, 1);
    EXPECT_EQ(plays[size_t(beat - 1)].beat, beat);
    EXPECT_EQ(plays[size_t(beat - 1)].duration, 250);  // a quarter of the sample
  }
  EXPECT_EQ(plays[4].node, 2);
  EXPECT_EQ(plays[4].offset, 10u);
}

TEST_F(Walk, FailedQueueRestoresTheTrackAndDropsPostedEvents) {
  tools::MapNode send = Logic(PATH_NODE_SENDEVENT, {{0, 127, 2}});
  send.eventID = 0x77;
  tools::MapFile m = Map({Sample(1, {{0, 127, 1}}), send, Sample(2)});
  tools::MapEvent e;
  e.eventID = 0x77;
  e.actions = {tools::MapWaitTime(1000)};
  m.events = {e};
  PATHTRACK* t = MakeTrack(m);
  ASSERT_NE(t, nullptr);
  t->node = 0;
  t->entryinfo = 0;
  Fake()->playResult = -8;
  PATHI_seeknextnode(m_project, 0);
  EXPECT_EQ(t->node, 0);
  EXPECT_EQ(m_project->eventindex, 0);
  Fake()->playResult = 0;
  PATHI_seeknextnode(m_project, 0);
  EXPECT_EQ(t->node, 2);
  EXPECT_EQ(m_project->eventindex, 1);
}

PATHBEATINFO Bar(uint32_t beat, uint32_t bar, uint32_t toNextBar, uint32_t node = 0, uint32_t toNextNode = 0) {
  PATHBEATINFO b{};
  b.beats = 4;
  b.notes = 4;
  b.beatduration = beat;
  b.barduration = bar;
  b.timetonextbar = toNextBar;
  b.nodeduration = node;
  b.timetonextnode = toNextNode;
  return b;
}

TEST(BeatPoints, WaitToTheNextPoint) {
  struct Case {
    int every, note, offset;
    PATHBEATINFO info;
    uint32_t wait;
  };
  const Case cases[] = {
      {1, 2, 0, Bar(500, 2000, 1300), 300},   // every quarter: the beat at 1000, 700 in
      {2, 2, 1, Bar(500, 2000, 1300), 800},   // half notes from the second beat: 500, 1500
      {1, 2, 3, Bar(500, 2000, 1900), 1400},  // the fourth beat, 100 in
      {2, 2, 1, Bar(500, 2000, 100), 600},    // past the last point: the first of the next bar
      {1, 3, 0, Bar(500, 2000, 1300), 50},    // eighths: 750
      {0, 2, 0, Bar(500, 2000, 1300), 0},     // every 0 never advances: no wait
      {1, 2, 0, Bar(0, 2000, 1300), 0},       // no beat length: no wait
  };
  for (const Case& c : cases)
    EXPECT_EQ(PATHI_waittobeatpoint(c.every, c.note, c.offset, c.info), c.wait)
        << c.every << " " << c.note << " " << c.offset;
}

class SyncTime : public WalkFixture {};

TEST_F(SyncTime, ModesAndTheirCasesWithoutWait) {
  tools::MapNode beats = Sample(1);
  beats.beats = 4;
  beats.bars = 1;
  tools::MapNode plain = Sample(2);
  tools::MapFile m = Map({Logic(PATH_NODE_ENTRY, {}), beats, plain});
  m.samples[0].duration = 2000;
  m.samples[1].duration = 2000;
  ASSERT_NE(MakeTrack(m), nullptr);
  At(10000);
  g_path.milliseconds = 10000;
  struct Case {
    int synch, node;
    uint32_t toNextNode;
    int beat;
    uint32_t wait;
  };
  const Case cases[] = {
      {1, 1, 1300, 3, 10300},  // next unit boundary: 1000, beat 3
      {3, 1, 1300, 1, 10300},  // the same boundary on beat 1
      {2, 1, 1300, 3, 10300},  // whole units left: 2; the odd part first
      {2, 1, 400, 1, 0},       // less than one unit left: no wait
      {1, 2, 1300, 1, 0},      // a node without beats: no wait
      {0, 1, 1300, -1, 77},    // no synchronisation: wait untouched
  };
  for (const Case& c : cases) {
    PathNode entry{};
    entry.synch = c.synch;
    uint32_t wait = 77;
    const int beat = PATHI_choosesynctime(m_project, c.node, entry, Bar(500, 2000, 0, 2000, c.toNextNode), wait);
    EXPECT_EQ(beat, c.beat) << c.synch << " " << c.toNextNode;
    EXPECT_EQ(wait, c.wait) << c.synch << " " << c.toNextNode;
  }
}

}  // namespace
