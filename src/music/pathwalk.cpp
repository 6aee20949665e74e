// The node walk: the next node by controller value, logic nodes passed through on the way to a
// sample node, routers, and queuing a node's sample on the track's object; the beat arithmetic
// that puts bank tracks on the beat; the master track; the library's random generator.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "music/pathstate.h"

namespace Path {

namespace {

// A walk passes at most this many logic nodes: a cycle of them (routers, repeats, random or
// send-event nodes leading back) would otherwise never end.
constexpr int kMaxWalkSteps = 256;

// The start values stay apart from the working state, so that PATHI_resetrandom can make the same
// sequence begin again.
constexpr uint32_t kSeedInit[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F, 0x0702C49C, 0x9E353F7D, 0x6FDF3B64};
uint32_t seedPATH[6] = {kSeedInit[0], kSeedInit[1], kSeedInit[2], kSeedInit[3], kSeedInit[4], kSeedInit[5]};

// The track a node belongs to, in the project; null when the project has no such track.
PATHTRACK* TrackOf(PATHPROJECTSTATE* p, const PathNode& node) {
  return node.trackID < PATH_MAXTRACKS ? p->track[node.trackID] : nullptr;
}

uint32_t SampleDuration(const PathMap& map, const PathNode& node) {
  // Sample numbers in a node count from 1, so index 1 means Sample(0). An index of 0 or less marks
  // a logic node, which has no duration.
  const PATHSAMPLE* s = node.index > 0 ? map.Sample(node.index - 1) : nullptr;
  return s ? uint32_t(s->duration) : 0;
}

// The repeat counter is four signed bits.
int8_t Repeat4(int value) { return int8_t(ReadBitField(uint32_t(value) & 0xF, {3, 0, true})); }

// Beats in the node, 0 when it has no grid.
uint32_t NodeBeats(const PathNode& node) { return uint32_t(node.beats * node.bars); }

// The branch whose range is nearest to c: the first with the smallest distance below 127, else
// the first branch.
int ClosestBranch(const PathMap& map, int node, int count, int c) {
  int best = 0;
  int bestDistance = 127;
  PathBranch b;
  for (int i = 0; i < count; ++i) {
    if (!map.Branch(node, i, b)) continue;
    // The distance is taken to the nearer end of the range. For c = 50, the ranges 0-20 and 70-90
    // lie 30 and 20 away, so the second wins; on a tie the earlier branch stays.
    const int distance = std::min(std::abs(b.controlmin - c), std::abs(b.controlmax - c));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return map.Branch(node, best, b) ? b.dstnode : -1;
}

// What entering a logic node does when the walk commits; the controller may be drawn anew.
void CommitLogicNode(PATHPROJECTSTATE* p, int g, const PathNode& node, PATHTRACK* t, int& c) {
  switch (node.index) {
    case PATH_NODE_ENTRY:
      if (t) t->entryinfo = g;
      if (node.controller == 1) c = int(PATHI_random() & 0x7F);
      break;
    case PATH_NODE_REPEAT:
      // The counter is loaded just when the track is not yet repeating this node. Without that
      // test each return to the node would start the count again and the loop would not end.
      if (t && node.repeat != 0 && t->repeatnode != g) {
        t->repeatnode = int16_t(g);
        t->repeat = Repeat4(node.repeat & 0xF);
      }
      break;
    case PATH_NODE_RANDOM:
      c = int(PATHI_random() & 0x7F);
      break;
    case PATH_NODE_SENDEVENT:
      PATHI_sendevent(p, node.eventID);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t PATHI_random() {
  uint32_t* s = seedPATH;
  const uint32_t old4 = s[4];
  // The six words act as one long number with s[5] lowest: each word adds its lower neighbour and
  // the carry from the step before.
  s[4] += s[5];
  uint32_t carry = s[4] < old4;
  for (int i = 3; i >= 1; --i) {
    const uint32_t old = s[i];
    s[i] += s[i + 1] + carry;
    carry = s[i] < old;
  }
  s[0] += s[1] + carry;
  // Adds one to the whole number. A word that wraps to 0 passes the increment on to the next
  // higher word; the first one that does not wrap ends the loop.
  for (int i = 5; i >= 0; --i)
    if (++s[i] != 0 || i == 0) break;
  return s[0];
}

void PATHI_resetrandom() { std::memcpy(seedPATH, kSeedInit, sizeof(seedPATH)); }

uint32_t PATHI_sampleoffset(const PathMap& map, int node) {
  PathNode n;
  if (!map.Node(node, n) || n.index <= 0) return 0;
  const PATHSAMPLE* s = map.Sample(n.index - 1);
  return s ? uint32_t(s->offset) : 0;
}

int PATHI_routenode(PATHPROJECTSTATE* p, int from, int destination) {
  PathNode node;
  // The router is the one of the node the walk started from. Router 0, an unknown node or a
  // negative origin leaves the destination as it is.
  if (from < 0 || !p->map.Node(from, node) || (node.routerID & 0xFF) == 0) return destination;
  return p->map.Route(node.routerID & 0xFF, destination);
}

int PATHI_nextnode(PATHPROJECTSTATE* p, int n, int c, bool commit) {
  PathNode node;
  if (!p->map.Node(n, node)) return -1;
  PATHTRACK* t = TrackOf(p, node);
  if (t && t->repeatnode == n) {
    // While a node repeats, the counter takes the place of the controller value in choosing the
    // branch. A repeat of 2 gives c = 2, 1 and 0 on three committed passes, and the last one ends
    // the repeat. A repeat of -1 is not counted down and gives 127 each time.
    c = t->repeat & 0x7F;
    if (commit && node.repeat > 0) {
      const int was = t->repeat;
      t->repeat = Repeat4(was - 1);
      if (was == 0) t->repeatnode = -1;
    }
  }
  PathBranch b;
  for (int i = 0; i < node.numbranches; ++i)
    if (p->map.Branch(n, i, b) && b.controlmin <= c && c <= b.controlmax) {
      // Branches are tried in order and the first match decides. A destination of 0x8000 or more
      // is no node, so the search ends and the nearest branch is taken instead.
      if (b.dstnode < 0x8000) return b.dstnode;
      break;
    }
  if (node.numbranches == 0) return -1;
  return ClosestBranch(p->map, n, node.numbranches, c);
}

// Walks from n through logic nodes until a sample node is reached, and returns that node or -1.
// Without commit the repeat counter, entry and events stay untouched, so the walk can be used to
// look ahead. A controller value drawn on the way holds for the rest of this walk and does not
// reach the track's own control.
int PATHI_enternode(PATHPROJECTSTATE* p, int origin, int n, int c, bool commit) {
  if (n < 0) return -1;
  int g = PATHI_routenode(p, origin, n);
  PathNode node;
  if ((g & 0xFFFF) >= 0x8000 || !p->map.Node(g, node)) return -1;
  PATHTRACK* t = TrackOf(p, node);
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    if (node.index > 0) return PATHI_routenode(p, origin, g);
    if (commit) CommitLogicNode(p, g, node, t, c);
    const int m = PATHI_nextnode(p, g, c, commit);
    if (m < 0) return -1;
    g = PATHI_routenode(p, origin, m);
    if (g < 0) return -1;
    if (!p->map.Node(g, node)) return -1;
  }
  PATHI_debug(0x20, "( %.8s )  node walk passes %d logic nodes, track stops\n", t ? t->trackname : "", kMaxWalkSteps);
  return -1;
}

void PATHI_seeknextnode(PATHPROJECTSTATE* p, int trackindex) {
  PATHTRACK* t = p->track[trackindex];
  if (!t || t->node < 0) return;
  // The committed walk changes the track and may add events, so both are remembered here and put
  // back if queuing fails. PATH_NOTREADY is no failure: the new node is kept.
  const PATHTRACK saved = *t;
  const int savedEvents = p->eventindex;
  int b = t->ramtrack ? 1 : -1;
  PathNode cur;
  const bool hasCur = p->map.Node(t->node, cur);
  int next;
  // A node played beat by beat is entered again while it has beats left. PATHI_queuenode sets
  // nodebeat to 0 after the last beat, which leads to the next node instead.
  if (hasCur && t->nodebeat > 0 && cur.playbeats && int(NodeBeats(cur)) >= t->nodebeat) {
    b = t->nodebeat;
    next = PATHI_enternode(p, t->node, t->node, t->control, true);
  } else {
    next = PATHI_nextnode(p, t->node, t->control, true);
    if (next >= 0) next = PATHI_enternode(p, t->node, next, t->control, true);
  }
  t->node = int16_t(next);
  t->nodebeat = int8_t(next < 0 ? -1 : b);
  const int r = PATHI_queuenode(p, t);
  if (r < 0 && r != PATH_NOTREADY) {
    *t = saved;
    PATHI_truncateevents(p, savedEvents);
  }
}

int PATHI_queuenode(PATHPROJECTSTATE* p, PATHTRACK* t) {
  PathNode n;
  if (t->node < 0 || !p->map.Node(t->node, n)) {
    // Having no node is the regular end of a track, so it is made idle and 0 is returned, which
    // the caller does not undo.
    t->entryinfo = -1;
    t->newestrequesthandle = -1;
    t->nodebeat = -1;
    t->node = -1;
    return 0;
  }
  PathNode entry;
  const bool hasEntry = p->map.Node(n.partID, entry);
  t->entryinfo = hasEntry ? n.partID : -1;
  uint32_t d = SampleDuration(p->map, n);
  t->bartime = t->beattime = d;
  // A sample of 8000 with 2 bars of 4 beats gives a bartime of 4000 and a beattime of 1000.
  // Without a grid both stay at the full duration.
  if (n.bars) t->bartime = d / uint32_t(n.bars);
  if (NodeBeats(n)) t->beattime = d / NodeBeats(n);
  if (!t->trackimp) return -39;
  int beat = 0;
  const uint32_t ti = p->timerinterval;
  if (!t->ramtrack) {
    t->nodebeat = -1;
  } else {
    PATHTRACK* m = (p->mastertrack >= 0 && p->mastertrack != t->trackID) ? p->track[p->mastertrack] : nullptr;
    PATHBEATINFO mi{};
    if (m) PATHI_beatinfo(p, m, &mi);
    const bool force = m && hasEntry && entry.forcesynch;
    // A negative nodebeat asks for a synchronised start. This pass just picks beat and time and
    // plays nothing; once nodebeat is no longer negative, a later call gets past this test and
    // plays.
    if (t->nodebeat < 0 && hasEntry && entry.synch != 0 && m) {
      t->nodebeat = int8_t(PATHI_choosesynctime(p, t->node, entry, mi, t->nextbeattime));
      // Queued a little early, so the sample is there when its beat comes.
      if (t->nextbeattime > 5 * ti) t->nextbeattime -= 5 * ti;
      return 0;
    }
    // In the second half of the master's beat the request is put off, unless the next beat is less
    // than one timer interval away. With beats of 500 and an interval of 10, 200 left means not
    // ready, while 300 or 5 goes on.
    if (force && ti <= mi.timetonextbeat && mi.timetonextbeat < mi.beatduration / 2) return PATH_NOTREADY;
    if (t->nodebeat <= 0) t->nodebeat = 1;
    beat = t->nodebeat;
    t->nextbeattime = 0;
    if (force && mi.beatduration != 0) {
      uint32_t wait = mi.timetonextbeat;
      // The coming beat is too close to be met, so the one after it is aimed at: 5 left in a beat
      // of 500 makes a wait of 505.
      if (wait < ti) wait += mi.beatduration;
      t->nextbeattime = wait + g_path.milliseconds - 5 * ti;
    }
    if (n.playbeats) {
      // Moves on to the beat for the next call; beat already holds the one to play now. With 4
      // beats nodebeat goes 1, 2, 3, 4 and then 0, which tells PATHI_seeknextnode that the node is
      // done.
      t->nodebeat = int8_t(t->nodebeat >= int(NodeBeats(n)) ? 0 : t->nodebeat + 1);
      if (NodeBeats(n)) d /= NodeBeats(n);
    } else {
      t->nodebeat = 0;
    }
  }
  t->newestrequesthandle = t->trackimp->Play(t->node, PATHI_sampleoffset(p->map, t->node), beat, 0, int(d));
  return t->newestrequesthandle;
}

int PATHI_beatinfo(PATHPROJECTSTATE* p, PATHTRACK* t, PATHBEATINFO* info) {
  // On this return info is not written, so a caller should zero it beforehand, as PATHI_queuenode
  // does.
  if (t->node < 0 || !t->trackimp) return -1;
  PATHSTATUS s{};
  t->trackimp->GetPathStatus(&s);
  PathNode n{};
  p->map.Node(t->node, n);
  info->beats = n.beats;
  info->notes = n.notes;
  info->playingbeat = s.playingbeat;
  info->beatduration = s.beatduration;
  info->barduration = s.barduration;
  info->nodeduration = s.nodeduration;
  info->timetonextbeat = s.timeleftinbeat;
  info->timetonextbar = s.timeleftinbar;
  info->timetonextnode = s.timeleftinnode;
  return s.playingbeat;
}

uint32_t PATHI_waittobeatpoint(int every, int note, int offset, const PATHBEATINFO& b) {
  // Converts lengths given in notes of 1 / (1 << note) into beats. With 4 notes and note 2 the
  // factor is 1, so every 2 at 500 ms a beat is a step of 1000.
  const float k = float(b.notes) / float(1 << note);
  const int64_t bar = b.barduration;
  const int64_t elapsed = bar - int64_t(b.timetonextbar);
  const int64_t first = int64_t(k * float(offset) * float(b.beatduration));
  const int64_t step = int64_t(k * float(every) * float(b.beatduration));
  int64_t t = first;
  if (t < elapsed) {
    // Points that never advance (every 0, no beat length): no wait.
    if (step <= 0) return 0;
    // With first 500, step 1000 and a bar of 2000, an elapsed time of 700 moves t to 1500, a wait
    // of 800. At 1600 elapsed t reaches 2500, past the bar, and the first point of the next bar is
    // used.
    while (t < bar) {
      t += step;
      if (t > elapsed) break;
    }
  }
  if (t > bar) t = bar + first;
  return uint32_t(std::max<int64_t>(t - elapsed, 0));
}

int PATHI_choosesynctime(PATHPROJECTSTATE* p, int node, const PathNode& entry, const PATHBEATINFO& b, uint32_t& wait) {
  PathNode n;
  if (entry.partID >= 0x8000 || node < 0 || !p->map.Node(node, n)) return 1;
  float unit = float(SampleDuration(p->map, n));
  if (n.beats && NodeBeats(n)) unit /= float(NodeBeats(n));
  if (n.forcesynch) unit = float(b.beatduration);
  const uint32_t left = b.timetonextnode;
  const int64_t elapsed = int64_t(b.nodeduration) - int64_t(left);
  uint32_t w = 0;
  int beat = 1;
  // A unit of no length, a node without beats (modes 1 and 2) and less than one unit left (mode
  // 2) give no wait: the node is entered on beat 1 at once.
  const bool hasUnit = unit >= 1.0f;
  const bool grid = hasUnit && n.beats > 0;
  switch (entry.synch) {
    case 1:
    case 3: {
      if (entry.synch == 1 ? !grid : !hasUnit) break;
      // Waits for the next unit boundary. With unit 500 and 1200 elapsed, done is 2 and the wait
      // 1500 - 1200 = 300; in a node of 4 beats mode 1 enters on beat 4, mode 3 on beat 1.
      const int64_t done = int64_t(float(elapsed) / unit);
      w = uint32_t(std::max<int64_t>(int64_t(float(done + 1) * unit) - elapsed, 0));
      beat = entry.synch == 3 ? 1 : int((done + 1) % n.beats) + 1;
      break;
    }
    case 2: {
      if (!grid) break;
      // Counts back from the end of the master's node. With 1200 left and unit 500, two whole
      // units fit: the wait is 200 and a node of 4 beats enters on beat 3, so that both end
      // together.
      const int64_t rem = int64_t(float(left) / unit);
      const uint32_t span = uint32_t(float(rem) * unit);
      if (span == 0) break;
      w = left % span;
      beat = n.beats - int(rem % n.beats) + 1;
      break;
    }
    default:
      return -1;
  }
  // The result is a point in time, not a length; 0 is kept as the mark for no wait.
  if (w != 0) w += g_path.milliseconds;
  wait = w;
  return beat;
}

int PATHI_timeremaining(PATHTRACK* t) {
  if (!t->trackimp) return 0;
  int total = 0;
  for (int i = 0; i < 64; ++i) {
    const int r = t->trackimp->TimeRemaining(i);
    // Requests are asked for in order, and the first negative answer ends the sum.
    if (r < 0) break;
    total += r;
  }
  return total;
}

void PATHI_choosemaster(PATHPROJECTSTATE* p) {
  p->mastertrack = -1;
  p->masterlatency = 0;
  p->mastersection = 0;
  for (int id = 0; id < PATH_MAXTRACKS; ++id) {
    const PATHTRACK* t = p->track[id];
    // masterlatency doubles as the best value so far. It starts at 0, so a track without latency
    // cannot become master, and of two equal tracks the lower id stays.
    if (!t || t->paused || t->node < 0 || t->entryinfo < 0 || t->latency <= p->masterlatency) continue;
    PathNode entry;
    if (!p->map.Node(t->entryinfo, entry)) continue;
    p->mastertrack = id;
    p->masterlatency = t->latency;
    p->mastersection = uint32_t(entry.sectionID);
  }
}

}  // namespace Path
