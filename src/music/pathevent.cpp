// Music events: posting with filters and priorities, the per-project queue of 16 and the heap that
// holds the queued copies, expiry and release, and the interpreter of an event's actions with its
// operand values and if/else/loop conditions.
#include <algorithm>
#include <cstring>

#include "corelib/byteorder.h"
#include "music/pathstate.h"

namespace Path {

namespace {

// Value and Write switch on this type. A special or variable operand is a code or an index to look
// up; for the other types, the bad type included, the raw number is the value itself.
enum PATHVALUETYPE { PATH_VALUE_BADTYPE = 0, PATH_VALUE_SPECIAL = 1, PATH_VALUE_VARIABLE = 2, PATH_VALUE_INTEGER = 3 };

enum PATHSPECIALVALUETYPE {
  PATH_CONTROLLER = 1,
  PATH_CURRENTNODE = 2,
  PATH_CURRENTPART = 3,
  PATH_CURRENTSECTION = 4,
  PATH_EVENTEXPIRY = 5,
  PATH_EVENTPRIORITY = 6,
  PATH_FXBUS = 7,
  PATH_FXDRYLEVEL = 8,
  PATH_FXSENDLEVEL = 9,
  PATH_MAINVOICE = 10,
  PATH_NEXTNODE = 11,
  PATH_NOBRANCHING = 12,
  PATH_NODEDURATION = 13,
  PATH_PAUSE = 14,
  PATH_PITCHMULT = 15,
  PATH_PLAYINGNODE = 16,
  PATH_PLAYSTATUS = 17,
  PATH_RANDOMSHORT = 18,
  PATH_TIMENOW = 19,
  // WaitTime tests the three time-to-next codes as the range 20 to 22, so they must stay adjacent
  // and in this order.
  PATH_TIMETONEXTBEAT = 20,
  PATH_TIMETONEXTBAR = 21,
  PATH_TIMETONEXTNODE = 22,
  PATH_VOLUME = 23,
  PATH_TIMESTRETCH = 24,
  PATH_BARDURATION = 25,
  PATH_BEATDURATION = 26,
};

enum PATHCOMPARE {
  PATH_EQUALS = 1,
  PATH_NOT_EQUAL,
  PATH_GREATER_THAN,
  PATH_LESS_THAN,
  PATH_GREATER_OR_EQUAL,
  PATH_LESS_OR_EQUAL
};
enum PATHOPERATOR { PATH_OP_ADD = 1, PATH_OP_SUB, PATH_OP_MULT, PATH_OP_DIV, PATH_OP_MOD };
enum PATHASSESS {
  PATH_ASSESS_LOOP = 0,
  PATH_ASSESS_IF = 1,
  PATH_ASSESS_ELSEIF = 2,
  PATH_ASSESS_ELSE = 3,
  PATH_ASSESS_END = 4
};

// Operand fields the interpreter writes back into a copy.
constexpr BitField kWaitLowest = {15, 0, true};
// The field is signed and 16 bits wide: 0 means no wait has been worked out yet, a positive number
// is the wait in milliseconds, and -1 is stored once it is over.
constexpr BitField kWaitMillisecs = {31, 16, true};

// A queued copy of an event: the map's record bytes, header and actions, in some project's heap.
class EventCopy {
 public:
  // Only the address is held, so copies of this object all work on the same heap bytes. It goes
  // stale when Repack moves those bytes, which any release of an event can cause.
  explicit EventCopy(uint8_t* at) : m_at(at) {}

  uint32_t Queued() const { return Word(0); }
  uint32_t Expiry() const { return Word(4); }
  void SetExpiry(uint32_t v) { SetWord(4, v); }
  uint32_t LastAct() const { return Word(8); }
  void SetLastAct(uint32_t v) { SetWord(8, v); }
  void SetQueued(uint32_t v) { SetWord(0, v); }
  int NumActions() const { return ReadBitField(Word(12), {7, 0, false}); }
  // FreePosition and Repack find the end of a copy only through this size, so the action count in
  // the header has to stay as it was copied.
  uint32_t Size() const { return PATH_EVENT_HEADER_SIZE + PATH_ACTION_SIZE * uint32_t(NumActions()); }
  int Get(BitField f) const { return ReadBitField(Word(16), f); }
  void Set(BitField f, int v) { SetWord(16, WriteBitField(Word(16), f, v)); }

  PathAction Action(int a) const { return PATHI_readaction(m_at + ActionAt(a)); }
  int ActionGet(int a, BitField f) const { return ReadBitField(Word(ActionAt(a) + 4), f); }
  // ActionSet changes the word at offset 4, which has the done mark and the indent. ActSet changes
  // the operand word at offset 8, where the waits keep their progress between passes.
  void ActionSet(int a, BitField f, int v) { SetWord(ActionAt(a) + 4, WriteBitField(Word(ActionAt(a) + 4), f, v)); }
  void ActSet(int a, BitField f, int v) { SetWord(ActionAt(a) + 8, WriteBitField(Word(ActionAt(a) + 8), f, v)); }
  bool Done(int a) const { return ActionGet(a, PATH_ACTION_DONE) != 0; }
  void SetDone(int a, bool v) { ActionSet(a, PATH_ACTION_DONE, v ? 1 : 0); }
  int Indent(int a) const { return ActionGet(a, PATH_ACTION_INDENT); }
  bool IsEnd(int a) const {
    const PathAction act = Action(a);
    return act.type == PATH_ACTION_CONDITION && act.assess == PATH_ASSESS_END;
  }

 private:
  static uint32_t ActionAt(int a) { return PATH_EVENT_HEADER_SIZE + PATH_ACTION_SIZE * uint32_t(a); }
  uint32_t Word(uint32_t at) const { return corelib::LoadBE<uint32_t>(m_at + at); }
  void SetWord(uint32_t at, uint32_t v) { corelib::StoreBE<uint32_t>(m_at + at, v); }
  uint8_t* m_at;
};

bool InHeap(const PATHPROJECTSTATE* p, const uint8_t* e) {
  return e >= p->eventheap && e < p->eventheap + PATH_EVENTHEAPSIZE;
}

// The first byte after the live copies in p's heap. A copy can be queued in several projects and
// released from any of them, so every queue is looked at, not only p's.
uint32_t FreePosition(const PATHPROJECTSTATE* p) {
  // The result is the highest end, not the first gap: space below a live copy becomes free only
  // when Repack closes it up.
  uint32_t end = 0;
  for (const PATHPROJECTSTATE* q : g_path.project) {
    if (!q) continue;
    for (int i = 0; i < q->eventindex; ++i) {
      uint8_t* e = q->eventqueue[i];
      if (e && InHeap(p, e)) end = std::max(end, uint32_t(e - p->eventheap) + EventCopy(e).Size());
    }
  }
  return end;
}

// Drops the copy from every queue and keeps the order of the rest. Later events move down one
// index, so a caller walking a queue must look at the same index again after a release.
void RemoveFromQueues(const uint8_t* e) {
  for (PATHPROJECTSTATE* q : g_path.project) {
    if (!q) continue;
    int kept = 0;
    for (int i = 0; i < q->eventindex; ++i)
      if (q->eventqueue[i] != e) q->eventqueue[kept++] = q->eventqueue[i];
    for (int i = kept; i < PATH_MAXEVENTS; ++i) q->eventqueue[i] = nullptr;
    q->eventindex = kept;
  }
}

void Repoint(const uint8_t* from, uint8_t* to) {
  for (PATHPROJECTSTATE* q : g_path.project)
    if (q)
      for (int i = 0; i < q->eventindex; ++i)
        if (q->eventqueue[i] == from) q->eventqueue[i] = to;
}

// Packs the live copies of p's heap from its first byte, in address order, and points every queue
// at their new places.
void Repack(PATHPROJECTSTATE* p) {
  // Sized for the worst case, every queue full of different copies. A copy queued in several
  // projects is listed once, otherwise it would be packed twice.
  uint8_t* live[PATH_MAXPROJECTS * PATH_MAXEVENTS];
  int n = 0;
  for (const PATHPROJECTSTATE* q : g_path.project)
    if (q)
      for (int i = 0; i < q->eventindex; ++i)
        if (uint8_t* e = q->eventqueue[i]; e && InHeap(p, e) && std::find(live, live + n, e) == live + n) live[n++] = e;
  // Address order matters: each copy then moves only downwards, into space whose copies have
  // already been moved. For example, copies at offsets 120 (80 bytes) and 300 (60 bytes) end up at
  // 0 and 80.
  std::sort(live, live + n);
  uint32_t at = 0;
  for (int k = 0; k < n; ++k) {
    // The size must be read before the move, because overlapping ranges can overwrite the old
    // header.
    const uint32_t size = EventCopy(live[k]).Size();
    uint8_t* to = p->eventheap + at;
    if (to != live[k]) {
      std::memmove(to, live[k], size);
      Repoint(live[k], to);
    }
    at += size;
  }
}

PATHPROJECTSTATE* HeapOwner(const uint8_t* e) {
  for (PATHPROJECTSTATE* q : g_path.project)
    if (q && InHeap(q, e)) return q;
  return nullptr;
}

// Indents by nesting: a loop head or if opens a level, else and else-if sit at the level of their
// if, an end closes the level.
void ComputeIndents(EventCopy e) {
  // The depth of open levels. The sequence if, action, else, action, end gets the indents 0, 1, 0,
  // 1, 0, and the skipping functions match branches by comparing these numbers.
  int d = 0;
  for (int a = 0; a < e.NumActions(); ++a) {
    const PathAction act = e.Action(a);
    int indent = d;
    if (act.type == PATH_ACTION_CONDITION) {
      switch (act.assess) {
        case PATH_ASSESS_LOOP:
        case PATH_ASSESS_IF:
          ++d;
          break;
        case PATH_ASSESS_ELSEIF:
        case PATH_ASSESS_ELSE:
          indent = d - 1;
          break;
        case PATH_ASSESS_END:
          indent = --d;
          break;
        default:
          indent = act.indent;
          break;
      }
    }
    // The level is stored in three bits, so it is kept modulo 8.
    e.ActionSet(a, PATH_ACTION_INDENT, indent & 7);
  }
}

// Whether queued event i takes priority over the events queued after it; events it outranks are
// purged on the way.
bool TakesPriority(PATHPROJECTSTATE* p, int i) {
  const int prio = EventCopy(p->eventqueue[i]).Get(PATH_EVENT_PRIORITY);
  const int mag = std::abs(prio);
  // Only used when prio is positive, where an odd priority also beats its equals. Priority 5 gives
  // 6 and purges later events of magnitude 1 to 5; priority 4 gives 4 and purges only 1 to 3.
  const int threshold = mag + prio % 2;
  bool defeated = false;
  for (int j = i + 1; j < p->eventindex;) {
    const int q = EventCopy(p->eventqueue[j]).Get(PATH_EVENT_PRIORITY);
    const int qmag = std::abs(q);
    if (q != 0 && prio > 0 && qmag < threshold) {
      // The release moves the next event into index j, so j is not advanced. Event i keeps its
      // index but its bytes may move, which is why its priority was read beforehand.
      PATHI_releaseevent(p, j, PATH_EVENT_PURGED);
      continue;
    }
    // A later event wins with a greater magnitude, or with an equal one if it is negative and odd:
    // -5 defeats 5 only when the purge test above did not remove it first, so in practice it
    // defeats -5. The loop goes on after a defeat, so further events can still be purged.
    if (q != 0 && (q < 0 || qmag > mag) && mag < qmag + qmag % 2) defeated = true;
    ++j;
  }
  return !defeated;
}

// ---- the interpreter ----

enum ActResult { kNextTrack, kCompleteNow, kWaitNow };

// What one action needs while it runs for one track; Interpret builds a new one for each track.
struct Context {
  PATHPROJECTSTATE* p;
  EventCopy e;
  int a;
  PATHTRACK* t;
};

// Without a sound object the status stays zeroed, so the times and durations taken from it read as
// 0.
PATHSTATUS Status(PATHTRACK* t) {
  PATHSTATUS s{};
  if (t->trackimp) t->trackimp->GetPathStatus(&s);
  return s;
}

// Returns -1 when the map has no such node, which includes a track that is at no node.
int NodeField(const PATHPROJECTSTATE* p, int node, int PathNode::*field) {
  PathNode n;
  return p->map.Node(node, n) ? n.*field : -1;
}

int SpecialValue(Context& c, int code) {
  PATHTRACK* t = c.t;
  IPathTrack* o = t->trackimp;
  switch (code) {
    case PATH_CONTROLLER:
      return t->control;
    case PATH_CURRENTNODE:
      return t->node;
    case PATH_CURRENTPART:
      return NodeField(c.p, t->node, &PathNode::partID);
    case PATH_CURRENTSECTION:
      return NodeField(c.p, t->node, &PathNode::sectionID);
    case PATH_EVENTEXPIRY:
      return int(c.e.Expiry());
    case PATH_EVENTPRIORITY:
      return c.e.Get(PATH_EVENT_PRIORITY);
    case PATH_FXBUS:
      return t->sfxbus;
    case PATH_FXDRYLEVEL:
      return t->drylevel;
    case PATH_FXSENDLEVEL:
      return t->sfxlevel;
    case PATH_MAINVOICE:
      return t->mainvoice;
    case PATH_NEXTNODE: {
      // A negative result means there is no node to enter and is handed back unchanged, without
      // calling PATHI_enternode.
      const int next = PATHI_nextnode(c.p, t->node, t->control, false);
      return next < 0 ? next : PATHI_enternode(c.p, t->node, next, t->control, false);
    }
    case PATH_NOBRANCHING:
      return t->nobranch;
    case PATH_NODEDURATION:
      return int(Status(t).nodeduration);
    case PATH_PAUSE:
      return t->paused;
    case PATH_PITCHMULT:
      return o ? o->GetPitchMult() : 1;
    case PATH_PLAYINGNODE:
      return Status(t).playingnode;
    case PATH_PLAYSTATUS:
      return PATHI_playstatus(t);
    case PATH_RANDOMSHORT:
      // The mask keeps the result within 0 to 65535.
      return int((PATHI_random() / 23) & 0xFFFF);
    case PATH_TIMENOW:
      return int(PATH_milliseconds());
    case PATH_TIMETONEXTBEAT:
      return int(Status(t).timeleftinbeat);
    case PATH_TIMETONEXTBAR:
      return int(Status(t).timeleftinbar);
    case PATH_TIMETONEXTNODE:
      return int(Status(t).timeleftinnode);
    case PATH_VOLUME:
      return t->volume;
    case PATH_TIMESTRETCH:
      return o ? o->GetStretchMult() : 1;
    case PATH_BARDURATION:
      return int(Status(t).barduration);
    case PATH_BEATDURATION:
      return int(Status(t).beatduration);
    default:
      // An unknown code evaluates to its own number, as if it were an integer operand.
      return code;
  }
}

// Writes the special values that an event may change. Codes that can only be read, such as the
// current node or the times, fall to the default and the write is dropped.
void WriteSpecial(Context& c, int code, int v) {
  PATHTRACK* t = c.t;
  IPathTrack* o = t->trackimp;
  switch (code) {
    case PATH_CONTROLLER:
      t->control = uint8_t(v);
      break;
    case PATH_EVENTEXPIRY:
      c.e.SetExpiry(uint32_t(v));
      break;
    case PATH_EVENTPRIORITY:
      // The clamp keeps the value within -7 to 7, so an event that writes 20 gets priority 7.
      c.e.Set(PATH_EVENT_PRIORITY, std::clamp(v, -7, 7));
      break;
    case PATH_FXBUS:
      // Only the number is stored here, reduced to 0 to 7 (9 becomes 1). The sound object gets it
      // with the next send level written below.
      t->sfxbus = uint8_t(v & 7);
      break;
    case PATH_FXDRYLEVEL:
      t->drylevel = uint16_t(std::clamp(v, 0, 127));
      if (o) o->SetDryLevel(t->drylevel);
      break;
    case PATH_FXSENDLEVEL:
      v = std::clamp(v, 0, 127);
      if (o) o->SetFXSendLevel(t->sfxbus, v);
      t->sfxlevel = uint16_t(v);
      break;
    case PATH_MAINVOICE:
      PATHI_setmainvoice(c.p, t, v);
      break;
    case PATH_NOBRANCHING:
      t->nobranch = v != 0;
      break;
    case PATH_PAUSE:
      t->paused = v != 0;
      if (o) o->Pause(t->paused);
      break;
    case PATH_PITCHMULT:
      if (o) o->SetPitchMult(v);
      break;
    case PATH_VOLUME:
      PATHI_setvolume(t, std::clamp(v, 0, 127));
      break;
    case PATH_TIMESTRETCH:
      if (o) o->SetStretchMult(v);
      break;
    default:
      break;
  }
}

int Value(Context& c, int type, int raw) {
  switch (type) {
    case PATH_VALUE_SPECIAL:
      return SpecialValue(c, raw);
    case PATH_VALUE_VARIABLE: {
      // An unknown variable reads as 0, and Write ignores a write to it.
      const PATHNAMEDVAR* var = c.p->map.NamedVar(raw);
      return var ? int(var->value) : 0;
    }
    default:
      return raw;
  }
}

// An operand of any other type has no place to store a result, so a calculation whose left side is
// a plain integer has no effect.
void Write(Context& c, int type, int raw, int v) {
  if (type == PATH_VALUE_SPECIAL) {
    WriteSpecial(c, raw, v);
  } else if (type == PATH_VALUE_VARIABLE) {
    if (PATHNAMEDVAR* var = c.p->map.NamedVar(raw)) var->value = v;
  }
}

bool Compare(int comparison, int l, int r, bool current) {
  switch (comparison) {
    case 0:
      // Comparison 0 holds without looking at the operands, which gives an unconditional loop or
      // branch.
      return true;
    case PATH_EQUALS:
      return l == r;
    case PATH_NOT_EQUAL:
      return l != r;
    case PATH_GREATER_THAN:
      return l > r;
    case PATH_LESS_THAN:
      return l < r;
    case PATH_GREATER_OR_EQUAL:
      return l >= r;
    case PATH_LESS_OR_EQUAL:
      return l <= r;
    default:
      return current;  // no comparison: the mark stays as it is
  }
}

// Skipping a branch: the following actions up to the next one at the same level that is not an
// end (an else or else-if there is looked at next), or up to and including that level's end.
void MarkSkipped(EventCopy e, int a) {
  // Marking actions done is how a branch is skipped, since ServiceEvent steps over done ones. In
  // if, A, else, B, end, a failed if marks only A and the else is then reached undone. A failed
  // loop has no else at its level, so its body and its end are marked.
  const int indent = e.Indent(a);
  for (int k = a + 1; k < e.NumActions(); ++k) {
    if (e.Indent(k) == indent) {
      if (e.IsEnd(k)) e.SetDone(k, true);
      return;
    }
    e.SetDone(k, true);
  }
}

// A branch taken: the else and else-if branches after it, up to and including the level's end.
void MarkRestDone(EventCopy e, int a) {
  // The first loop passes over the body of the taken branch, which must stay undone to run. In if,
  // A, else, B, end, A is left alone and else, B and end are marked.
  const int indent = e.Indent(a);
  int k = a + 1;
  while (k < e.NumActions() && e.Indent(k) != indent) ++k;
  for (; k < e.NumActions(); ++k) {
    e.SetDone(k, true);
    if (e.Indent(k) == indent && e.IsEnd(k)) return;
  }
}

// Searches backwards for the nearest loop head at the end's level and restarts there. An end that
// finds no such head simply completes.
ActResult LoopEnd(Context& c, const PathAction& act) {
  c.e.SetDone(c.a, true);
  for (int k = c.a - 1; k >= 0; --k) {
    const PathAction head = c.e.Action(k);
    if (head.type != PATH_ACTION_CONDITION || head.assess != PATH_ASSESS_LOOP || c.e.Indent(k) != act.indent) continue;
    c.e.Set(PATH_EVENT_CURRENTACTION, k);
    // Clears the whole round, head, nested branches and end included; otherwise the marks of the
    // last round would make ServiceEvent step over the body.
    for (int j = k; j <= c.a; ++j) c.e.SetDone(j, false);
    // At most one round per service millisecond.
    if (c.e.LastAct() == g_path.milliseconds) c.e.SetLastAct(g_path.milliseconds + 1);
    // Reporting a wait makes ServiceEvent stop before it writes the next action number, so the
    // jump back to the head set above is kept.
    return kWaitNow;
  }
  return kCompleteNow;
}

ActResult Condition(Context& c, const PathAction& act, const PathActOperands& ops) {
  if (act.assess == PATH_ASSESS_ELSE) {
    // An else is only reached undone when no earlier branch was taken, because a taken branch
    // marks it done. So there is nothing to test and its body follows.
    c.e.SetDone(c.a, true);
    return kCompleteNow;
  }
  if (act.assess == PATH_ASSESS_END) return LoopEnd(c, act);
  const int l = Value(c, act.leftvaluetype, ops.value);
  const int r = Value(c, act.rightvaluetype, ops.compareValue);
  const bool outcome = Compare(act.comparison, l, r, c.e.Done(c.a));
  if (act.assess == PATH_ASSESS_LOOP) {
    if (!outcome) MarkSkipped(c.e, c.a);
    // A loop that goes on leaves its head undone, yet the result below still counts it as complete
    // so that the body can run. The first track that qualifies settles the loop; an if or else-if
    // is tested for each track in turn.
    c.e.SetDone(c.a, !outcome);
    return kCompleteNow;
  }
  if (outcome)
    MarkRestDone(c.e, c.a);
  else
    MarkSkipped(c.e, c.a);
  c.e.SetDone(c.a, true);
  return kNextTrack;
}

// Measures from the event's last completed action. An ordinary wait ends when that many
// milliseconds have passed; a wait for the next beat, bar or node watches the remaining time
// instead.
void WaitTime(Context& c, const PathAction& act, const PathActOperands& ops) {
  int w = Value(c, act.rightvaluetype, ops.millisecs);
  int lowest = ops.lowest;
  // The remaining time has risen above the lowest one seen, so the point was passed. With readings
  // of 300, 280 and 490, the lowest is 280 when 490 arrives, and w becomes 0, which ends the wait
  // below.
  if (lowest > 0 && lowest < w) w = 0;
  // Waiting for a time-to-next value: it is done once the value grows again (the beat, bar or
  // node turned over), not when it runs out.
  const bool toNext = act.rightvaluetype == PATH_VALUE_SPECIAL && ops.millisecs >= PATH_TIMETONEXTBEAT &&
                      ops.millisecs <= PATH_TIMETONEXTNODE;
  if (toNext) {
    if (lowest == 0 || lowest > w) {
      lowest = w;
      c.e.ActSet(c.a, kWaitLowest, lowest);
    }
    // While the value still falls, the limit is set beyond the service clock so that elapsed time
    // does not end the wait.
    if (w > 0) w = int(g_path.milliseconds) + 3000;
  }
  // The difference is taken in signed 64 bits because the last action time can be later than the
  // clock; unsigned arithmetic would turn that into a huge elapsed time.
  if (int64_t(PATH_milliseconds()) - int64_t(c.e.LastAct()) >= w) {
    // Clears the lowest value so that the same wait starts afresh if a loop comes back to it.
    c.e.ActSet(c.a, kWaitLowest, 0);
    c.e.SetDone(c.a, true);
  }
}

// Works in two stages: the first call turns the beat point into milliseconds and stores them in
// the copy, and later passes compare the time since the last action with that number.
void WaitBeat(Context& c, const PathActOperands& ops) {
  if (ops.millisecs == 0) {
    c.t->trackimp->UpdateStatus();
    PATHBEATINFO info{};
    if (PATHI_beatinfo(c.p, c.t, &info) < 0) {
      // With no beat information there is nothing to wait for, so the action completes instead of
      // holding up the event.
      c.e.SetDone(c.a, true);
      return;
    }
    const uint32_t wait = PATHI_waittobeatpoint(ops.every, ops.note, ops.offset, info);
    // The cap of 32767 is the most the signed 16-bit field can hold.
    c.e.ActSet(c.a, kWaitMillisecs, int(std::min<uint32_t>(wait, 0x7FFF)));
    return;
  }
  if (int64_t(PATH_milliseconds()) - int64_t(c.e.LastAct()) >= ops.millisecs) {
    // A track handled after this one in the same action decodes the operand again, finds -1 rather
    // than 0, and so does not work out a new wait.
    c.e.ActSet(c.a, kWaitMillisecs, -1);
    c.e.SetDone(c.a, true);
  }
}

// The n-th part entry node (from 1, in node order) of a section; -1 when there are fewer.
int NthPartEntry(const PathMap& map, int section, int n) {
  // For n = 2 with the section's entry nodes at 4 and 9, the result is 9. An n of 0 or less never
  // enters the loop and gives -1.
  PathNode node;
  for (int i = 0; i < map.NumNodes() && n > 0; ++i)
    if (map.Node(i, node) && node.sectionID == section && node.index == PATH_NODE_ENTRY && --n == 0) return i;
  return -1;
}

void BranchTo(Context& c, const PathAction& act, const PathActOperands& ops) {
  PATHTRACK* t = c.t;
  // The track is changed step by step below. If the node cannot be queued, its fields are put back
  // from here and the action stays undone, so the next pass tries again.
  const PATHTRACK saved = *t;
  // Entering or queueing a node may add events to this project's queue; a failed attempt cuts the
  // queue back to this length so that a retry does not post them twice.
  const int savedEvents = c.p->eventindex;
  int n = Value(c, act.leftvaluetype, ops.node);
  const int section = Value(c, act.rightvaluetype, ops.ofsection);
  if (n < -1 || n >= c.p->map.NumNodes()) {
    PATHI_debug(0x20, "( %.8s )  PATHACTION_BRANCHTO bad node ID = %d, \n", t->trackname, n);
    n = -1;
  }
  // Returns without the done mark, so the event keeps waiting here unless another selected track
  // completes the action.
  if ((n > 0 && NodeField(c.p, n, &PathNode::trackID) != t->trackID) || t->nobranch) return;
  // With a section given, n is no longer a node number but counts the section's parts: n = 2 and
  // section 5 mean the second entry node of section 5.
  if (section >= 0 && n >= 0) n = NthPartEntry(c.p->map, section, n);
  if (ops.immediate) PATHI_stoptrack(t);
  // The branch waits until no sub-bank is being loaded and the sound object can take another
  // request.
  if (t->loadingsubbank < 0 && t->trackimp->ReadyForNewRequest()) {
    t->nodebeat = -1;
    t->node = int16_t(PATHI_enternode(c.p, t->node, n, t->control, true));
    if (PATHI_queuenode(c.p, t) >= 0) {
      c.e.SetDone(c.a, true);
      return;
    }
  }
  *t = saved;
  PATHI_truncateevents(c.p, savedEvents);
}

PATHFADEKIND FadeKind(int type) {
  switch (type) {
    case PATH_ACTION_DRYLEVELFADE:
      return PATH_FADEKIND_DRYLEVEL;
    case PATH_ACTION_SFXFADE:
      return PATH_FADEKIND_SFXSEND;
    case PATH_ACTION_PITCHFADE:
      return PATH_FADEKIND_PITCH;
    case PATH_ACTION_STRETCHFADE:
      return PATH_FADEKIND_STRETCH;
    default:
      return PATH_FADEKIND_VOLUME;
  }
}

// Division and remainder by zero leave the left operand as it is.
int Calculate(int op, int x, int y) {
  // Working in 64 bits and cutting the result to 32 makes overflow wrap. It also covers the lowest
  // int divided by -1, which would otherwise be undefined.
  const int64_t a = x, b = y;
  switch (op) {
    case PATH_OP_ADD:
      return int(uint32_t(a + b));
    case PATH_OP_SUB:
      return int(uint32_t(a - b));
    case PATH_OP_MULT:
      return int(uint32_t(uint64_t(a) * uint64_t(b)));
    case PATH_OP_DIV:
      return b == 0 ? x : int(uint32_t(a / b));
    case PATH_OP_MOD:
      // Division truncates towards zero, so the remainder takes the sign of the left operand: -7
      // and 3 give -1.
      return b == 0 ? x : int(uint32_t(a - (a / b) * b));
    default:
      return x;
  }
}

void Filter(PATHPROJECTSTATE* p, const PathActOperands& ops) {
  // Event ID 0 stands for all events and removes every filter mark in the map.
  if (ops.eventid == 0) {
    for (int i = 0; i < p->map.NumEvents(); ++i) p->map.SetEventFiltered(i, false);
    return;
  }
  const int i = p->map.FindEvent(ops.eventid);
  if (i >= 0) p->map.SetEventFiltered(i, ops.beingFiltered != 0);
}

// One action for one track.
ActResult Carry(Context& c, const PathAction& act, const PathActOperands& ops) {
  PATHTRACK* t = c.t;
  const uint32_t now = g_path.milliseconds;
  switch (act.type) {
    case PATH_ACTION_CONDITION:
      return Condition(c, act, ops);
    case PATH_ACTION_WAITTIME:
      WaitTime(c, act, ops);
      break;
    case PATH_ACTION_WAITBEAT:
      WaitBeat(c, ops);
      break;
    case PATH_ACTION_BRANCHTO:
      BranchTo(c, act, ops);
      break;
    case PATH_ACTION_FADE:
    case PATH_ACTION_DRYLEVELFADE:
    case PATH_ACTION_SFXFADE:
    case PATH_ACTION_PITCHFADE:
    case PATH_ACTION_STRETCHFADE:
      // The operand named id carries the fade curve here, and tovol is the target for every kind
      // of fade, not only volume.
      PATHI_startfade(t, FadeKind(act.type), ops.id, ops.tovol, Value(c, act.rightvaluetype, ops.ms));
      c.e.SetDone(c.a, true);
      break;
    case PATH_ACTION_SETVALUE:
      c.e.SetDone(c.a, true);
      Write(c, act.leftvaluetype, ops.setwhat, Value(c, act.rightvaluetype, ops.towhat));
      break;
    case PATH_ACTION_EVENT:
      // Posting places the new copy after the live ones and moves none of them, so this event's
      // own copy stays valid.
      PATHI_sendevent(c.p, ops.eventid);
      c.e.SetDone(c.a, true);
      break;
    case PATH_ACTION_FILTER_ON:
    case PATH_ACTION_FILTER_OFF:
    case PATH_ACTION_FILTER_CLEAR:
      // All three filter actions come here; whether a filter is set or removed depends on the
      // operands, not on the action type.
      Filter(c.p, ops);
      c.e.SetDone(c.a, true);
      break;
    case PATH_ACTION_CALLBACK:
      // No client callback is attached in this system; the operands are still read.
      Value(c, act.rightvaluetype, ops.id);
      Value(c, act.leftvaluetype, ops.value);
      c.e.SetDone(c.a, true);
      break;
    case PATH_ACTION_CALC: {
      const int x = Value(c, act.leftvaluetype, ops.value);
      const int y = Value(c, act.rightvaluetype, ops.by);
      c.e.SetDone(c.a, true);
      Write(c, act.leftvaluetype, ops.value, Calculate(ops.op, x, y));
      break;
    }
    case PATH_ACTION_PAUSE: {
      // A delay of 0 or less acts at once. Otherwise the due time is stored in the track: at
      // service time 5000 a delay of 250 gives 5250.
      const int w = Value(c, act.rightvaluetype, ops.when);
      if (w <= 0) {
        t->paused = uint8_t(ops.on);
        t->trackimp->Pause(ops.on);
      } else if (ops.on) {
        t->pauseat = now + uint32_t(w);
      } else {
        t->resumeat = now + uint32_t(w);
      }
      c.e.SetDone(c.a, true);
      break;
    }
    case PATH_ACTION_LOADBANK: {
      const int n = Value(c, act.rightvaluetype, ops.subbanknum);
      if (ops.unload)
        PATHI_unloadsubbank(t, n);
      else
        PATHI_loadsubbank(c.p, t, n);
      // The action does not wait for the sub-bank and ignores the result of the call.
      c.e.SetDone(c.a, true);
      break;
    }
    default:
      // An unknown action is marked done, otherwise the event would never get past it.
      c.e.SetDone(c.a, true);
      break;
  }
  return kNextTrack;
}

// Whether action a of the event completed: it runs once for every track it selects.
bool Interpret(PATHPROJECTSTATE* p, EventCopy e, int a) {
  const uint32_t trackWord = e.Action(a).track;
  // Keeps only the bits this project itself has, so the lookup stays with this loaded instance
  // even if another one of the same project is present.
  const uint32_t scope = ((trackWord & PATH_PROJECTBITS) | PATH_INSTANCEBITS) & p->idflags;
  for (int id = 0; id < PATH_MAXTRACKS; ++id) {
    if (!(trackWord >> id & 1)) continue;
    PATHTRACK* t = PATHI_findtrack(scope | (1u << id));
    if (!t || !t->trackimp) continue;
    // Bit 28 limits the action to main voice tracks, and any of bits 29 to 31 to the others. With
    // none of them set, both kinds are taken.
    if (trackWord & (1u << 28)) {
      if (!t->mainvoice) continue;
    } else if ((trackWord & 0xE0000000) && t->mainvoice) {
      continue;
    }
    const PathAction act = e.Action(a);
    // Decoded again for every track, because the action may have written new operands into the
    // copy for the track before.
    const PathActOperands ops = PATHI_decodeact(act.type, act.act);
    Context c{p, e, a, t};
    const ActResult r = Carry(c, act, ops);
    if (r != kNextTrack) return r == kCompleteNow;
  }
  // The mark decides when no track gave a final answer. If no selected track qualified, nothing
  // has set it and the action stays pending.
  return e.Done(a);
}

// Runs the event's actions in order until one has to wait; the number completed.
int ServiceEvent(PATHPROJECTSTATE* p, EventCopy e) {
  const uint32_t now = g_path.milliseconds;
  // LoopEnd can set the last action time one millisecond ahead; the event then rests until the
  // service time catches up.
  if (e.LastAct() > now) return 0;
  int completed = 0;
  for (int a = e.Get(PATH_EVENT_CURRENTACTION); a < e.NumActions(); a = e.Get(PATH_EVENT_CURRENTACTION)) {
    if (!e.Done(a) && !Interpret(p, e, a)) break;
    e.Set(PATH_EVENT_CURRENTACTION, a + 1);
    // Waits count from this moment, so a wait starts when the action before it completes.
    e.SetLastAct(now);
    ++completed;
  }
  return completed;
}

}  // namespace

// The record is copied because running an event writes marks, times and operands into it, and the
// map's own record must stay fit for the next post. Null means there is no record or no room.
uint8_t* PATHI_copyevent(PATHPROJECTSTATE* p, int event) {
  uint32_t size = 0;
  const uint8_t* record = p->map.EventRecord(event, size);
  if (!record) return nullptr;
  const uint32_t free = FreePosition(p);
  // A copy that would fill the heap to its last byte is refused as well.
  if (free + size >= PATH_EVENTHEAPSIZE) {
    PATHI_debug(0x120, "Can't add new event, size %d bytes (%d bytes free).\n", int(size),
                int(PATH_EVENTHEAPSIZE - free));
    return nullptr;
  }
  uint8_t* copy = p->eventheap + free;
  std::memcpy(copy, record, size);
  EventCopy(copy).Set(PATH_EVENT_PROJECT, 0);
  return copy;
}

int PATHI_addevent(uint32_t flags, uint8_t* copy) {
  EventCopy e(copy);
  // The indents must be in place before the event first runs, since every branch and loop is
  // matched through them.
  ComputeIndents(e);
  bool taken = false;
  for (PATHPROJECTSTATE* q : g_path.project) {
    // A project takes the event only if all its project and instance bits are in flags. A project
    // with 0x21000000 is passed over for flags 0x11000000 but accepted for 0xF1000000.
    if (!q || (q->idflags & 0xFF000000 & ~flags) != 0) continue;
    // Projects reached before the full one keep the event in their queues.
    if (q->eventindex >= PATH_MAXEVENTS) return -13;
    const uint32_t now = PATH_milliseconds();
    e.SetQueued(now);
    e.SetLastAct(now);
    // Every queue points at the same copy, so the projects share its marks, times and current
    // action.
    q->eventqueue[q->eventindex++] = copy;
    taken = true;
  }
  return taken ? 0 : -8;
}

void PATHI_releaseevent(PATHPROJECTSTATE* p, int index, PATHEVENTRESULT) {
  if (index < 0 || index >= p->eventindex) return;
  uint8_t* e = p->eventqueue[index];
  // The copy must leave the queues first, because Repack treats anything still queued as live.
  // Afterwards, addresses of other copies in that heap may have changed.
  RemoveFromQueues(e);
  if (PATHPROJECTSTATE* owner = HeapOwner(e)) Repack(owner);
}

// Nothing has to be freed in the heap, because FreePosition counts only copies that are still
// queued.
void PATHI_truncateevents(PATHPROJECTSTATE* p, int count) {
  for (int i = std::max(count, 0); i < p->eventindex; ++i) p->eventqueue[i] = nullptr;
  p->eventindex = std::min(p->eventindex, std::max(count, 0));
}

// Releases the copies that other projects still have queued from p's heap, so that no queue points
// into it. The queue of p itself is not touched.
void PATHI_forgetheap(PATHPROJECTSTATE* p) {
  for (PATHPROJECTSTATE* q : g_path.project) {
    if (!q || q == p) continue;
    for (int i = 0; i < q->eventindex;) {
      if (InHeap(p, q->eventqueue[i]))
        PATHI_releaseevent(q, i, PATH_EVENT_PURGED);
      else
        ++i;
    }
  }
}

void PATHI_sendevent(PATHPROJECTSTATE* p, uint32_t eventID) {
  const int i = p->map.FindEvent(eventID & 0xFFFFFF);
  if (i < 0) return;
  // Adding all instance bits queues the event in every loaded instance of the project, while
  // PATH_event passes the bits of one instance at a time.
  if (uint8_t* copy = PATHI_copyevent(p, i)) PATHI_addevent(p->idflags | PATH_INSTANCEBITS, copy);
}

int PATHI_serviceeventqueue(PATHPROJECTSTATE* p) {
  const uint32_t now = g_path.milliseconds;
  int completed = 0;
  for (int i = 0; i < PATH_MAXEVENTS; ++i) {
    // After a release the following event slides into index i, so the same index is examined again
    // until an event stays or the queue ends.
    while (true) {
      if (i >= p->eventindex) {
        p->eventqueue[i] = nullptr;
        break;
      }
      if (!p->eventqueue[i]) break;
      EventCopy e(p->eventqueue[i]);
      // A finished event is noticed before it is served, so one that completes its last action now
      // is removed by a later pass.
      PATHEVENTRESULT r = e.Get(PATH_EVENT_CURRENTACTION) >= e.NumActions() ? PATH_EVENT_FINISHED : PATH_EVENT_PENDING;
      // Expiry counts from the time of queueing, and 0 means none. An event queued at 10000 with
      // an expiry of 500 is still served at 10500 and dropped at 10501.
      if (e.Expiry() != 0 && e.Queued() + e.Expiry() < now) r = PATH_EVENT_EXPIRED;
      // Events of priority 0 stay out of the contest: they purge nothing and are not purged.
      if (e.Get(PATH_EVENT_PRIORITY) != 0 && !TakesPriority(p, i)) r = PATH_EVENT_PURGED;
      if (r != PATH_EVENT_PENDING) {
        PATHI_releaseevent(p, i, r);
        continue;
      }
      // Purging later events may have moved this copy within its heap.
      completed += ServiceEvent(p, EventCopy(p->eventqueue[i]));
      break;
    }
  }
  return completed;
}

int PATHI_playstatus(PATHTRACK* t) {
  int s = PATH_STOPPED;
  if (t->paused) {
    s = PATH_PAUSED;
  } else if (t->node >= 0) {
    s = PATH_PLAYING;
    // Ready means that the time left is within the track's latency: with a latency of 200, 150
    // remaining is ready and 300 is not.
    if (t->loadingsubbank < 0 && t->trackimp && t->trackimp->ReadyForNewRequest() &&
        int(t->latency) >= PATHI_timeremaining(t))
      s = PATH_READYFORNEXT;
    // Tested last, so a volume fade is reported in place of playing or ready, but never in place
    // of paused.
    if (t->volumefade.fadeto >= 0) s = PATH_FADING;
  }
  t->status = s;
  return s;
}

}  // namespace Path

using namespace Path;

int PATH_event(int tracks, unsigned eventID) {
  if (!PATHI_enter()) return -18;
  // Each selected project that has the event overwrites this, so the last of them decides what is
  // returned.
  int result = -8;
  uint8_t* copy = nullptr;
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    if (!PATHI_selectproject(slot, uint32_t(tracks))) continue;
    PATHPROJECTSTATE* p = g_path.project[slot];
    // Tests the event's bit for this project: project 2 is bit 26, so 0x04000123 passes for it.
    if (!(eventID >> (24 + p->map.Header().projectID) & 1)) continue;
    const int i = p->map.FindEvent(eventID & 0xFFFFFF);
    PathEvent e;
    if (i < 0 || !p->map.Event(i, e)) continue;
    if (e.beingFiltered) {
      result = -18;
      continue;
    }
    // One copy, in the heap of the first project that had room, serves all projects that take the
    // event.
    if (!copy) copy = PATHI_copyevent(p, i);
    // No room in the heap: nothing is queued.
    result = copy ? PATHI_addevent(p->idflags, copy) : -13;
  }
  g_path.current = nullptr;
  PATHI_leave();
  return result;
}

// A release takes the event out of every queue, so one shared with a project that is not selected
// disappears there too.
void PATH_clearallevents(int projects) {
  if (!PATHI_enter()) return;
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    if (!PATHI_selectproject(slot, uint32_t(projects))) continue;
    PATHPROJECTSTATE* p = g_path.project[slot];
    while (p->eventindex > 0) PATHI_releaseevent(p, 0, PATH_EVENT_PURGED);
  }
  g_path.current = nullptr;
  PATHI_leave();
}
