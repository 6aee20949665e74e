/*
 * Turns the packed map into plain structs and pointers, one bounded hop at a time: a table entry
 * gives a word offset, Record makes it a byte offset inside the map, and the field tables say
 * which bits fill which member. Nodes, branches, events and actions come out as decoded copies,
 * while named variables, tracks, sub-banks and samples are pointers into the map's memory and last
 * no longer than it does. The look-ups read the header without testing for a file, so a
 * default-constructed PathMap must not be queried. Check reuses the same look-ups to vet a whole
 * file.
 */
#include "music/pathmap.h"

#include <cmath>
#include <cstddef>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"

namespace Path {

namespace {

// Four words; the node's branch records follow directly behind them.
constexpr uint32_t kNodeSize = 16;
constexpr uint32_t kBranchSize = 4;
constexpr uint32_t kEventSize = PATH_EVENT_HEADER_SIZE;
constexpr uint32_t kActionSize = PATH_ACTION_SIZE;

template <class Rec, class Value>
struct FieldSpec {
  // The member must have exactly the type Value, which is why the uint32_t members are decoded
  // outside these tables.
  Value Rec::*field;
  int word;
  BitField bits;
};

constexpr FieldSpec<PathNode, int> kNodeFields[] = {
    {&PathNode::index, 0, {31, 16, true}},       {&PathNode::trackID, 0, {15, 11, false}},
    {&PathNode::sectionID, 0, {10, 5, false}},   {&PathNode::repeat, 0, {4, 0, true}},
    {&PathNode::routerID, 1, {31, 20, false}},   {&PathNode::numbranches, 1, {19, 15, false}},
    {&PathNode::controller, 1, {14, 12, false}}, {&PathNode::beats, 1, {11, 8, false}},
    {&PathNode::bars, 1, {7, 0, false}},         {&PathNode::partID, 2, {31, 16, false}},
    {&PathNode::synchevery, 2, {15, 12, false}}, {&PathNode::synchoffset, 2, {11, 8, false}},
    {&PathNode::notes, 2, {7, 4, false}},        {&PathNode::synch, 2, {3, 2, false}},
    {&PathNode::forcesynch, 3, {31, 31, false}}, {&PathNode::playbeats, 3, {30, 30, false}},
};
// Overlaps forcesynch and playbeats in word 3. Node fills all three from the same bits, so the
// node's kind decides which of them mean anything.
constexpr BitField kNodeEventID = {31, 8, false};

// All of these sit in word 1; words 0 and 2 of an action are whole values and need no entry.
constexpr FieldSpec<PathAction, int> kActionFields[] = {
    {&PathAction::sectionID, 1, {31, 24, true}},       {&PathAction::type, 1, {23, 17, false}},
    {&PathAction::done, 1, {16, 16, false}},           {&PathAction::leftvaluetype, 1, {15, 14, false}},
    {&PathAction::rightvaluetype, 1, {13, 12, false}}, {&PathAction::assess, 1, {11, 9, false}},
    {&PathAction::comparison, 1, {8, 6, false}},       {&PathAction::indent, 1, {5, 3, false}},
};

// Serves two places: word 3 of an event record and the `act` word of the actions that name an
// event.
constexpr BitField kEventID = {31, 8, false};
constexpr BitField kEventNumActions = {7, 0, false};
constexpr BitField kEventBeingFiltered = {14, 14, false};

// Operand layouts of `act` by action type.
struct ActSpec {
  int type;
  int PathActOperands::*field;
  BitField bits;
};
// A type owns as many rows as it has operands. Pitch and stretch fades give tovol 14 bits, so a
// target can reach 16383 where the level fades stop at 255; in exchange ms ends at 16383 instead
// of 65535 and the signed id has three bits, -4 to 3.
constexpr ActSpec kActFields[] = {
    {PATH_ACTION_CONDITION, &PathActOperands::value, {31, 16, true}},
    {PATH_ACTION_CONDITION, &PathActOperands::compareValue, {15, 0, true}},
    {PATH_ACTION_WAITTIME, &PathActOperands::millisecs, {31, 16, true}},
    {PATH_ACTION_WAITTIME, &PathActOperands::lowest, {15, 0, true}},
    {PATH_ACTION_WAITBEAT, &PathActOperands::millisecs, {31, 16, true}},
    {PATH_ACTION_WAITBEAT, &PathActOperands::every, {15, 12, false}},
    {PATH_ACTION_WAITBEAT, &PathActOperands::note, {11, 8, false}},
    {PATH_ACTION_WAITBEAT, &PathActOperands::offset, {7, 4, false}},
    {PATH_ACTION_BRANCHTO, &PathActOperands::node, {31, 16, true}},
    {PATH_ACTION_BRANCHTO, &PathActOperands::ofsection, {15, 8, true}},
    {PATH_ACTION_BRANCHTO, &PathActOperands::immediate, {7, 7, false}},
    {PATH_ACTION_FADE, &PathActOperands::tovol, {31, 24, false}},
    {PATH_ACTION_FADE, &PathActOperands::id, {23, 17, true}},
    {PATH_ACTION_FADE, &PathActOperands::flip, {16, 16, false}},
    {PATH_ACTION_FADE, &PathActOperands::ms, {15, 0, false}},
    {PATH_ACTION_DRYLEVELFADE, &PathActOperands::tovol, {31, 24, false}},
    {PATH_ACTION_DRYLEVELFADE, &PathActOperands::id, {23, 17, true}},
    {PATH_ACTION_DRYLEVELFADE, &PathActOperands::flip, {16, 16, false}},
    {PATH_ACTION_DRYLEVELFADE, &PathActOperands::ms, {15, 0, false}},
    {PATH_ACTION_SFXFADE, &PathActOperands::tovol, {31, 24, false}},
    {PATH_ACTION_SFXFADE, &PathActOperands::id, {23, 17, true}},
    {PATH_ACTION_SFXFADE, &PathActOperands::flip, {16, 16, false}},
    {PATH_ACTION_SFXFADE, &PathActOperands::ms, {15, 0, false}},
    {PATH_ACTION_PITCHFADE, &PathActOperands::tovol, {31, 18, false}},
    {PATH_ACTION_PITCHFADE, &PathActOperands::id, {17, 15, true}},
    {PATH_ACTION_PITCHFADE, &PathActOperands::flip, {14, 14, false}},
    {PATH_ACTION_PITCHFADE, &PathActOperands::ms, {13, 0, false}},
    {PATH_ACTION_STRETCHFADE, &PathActOperands::tovol, {31, 18, false}},
    {PATH_ACTION_STRETCHFADE, &PathActOperands::id, {17, 15, true}},
    {PATH_ACTION_STRETCHFADE, &PathActOperands::flip, {14, 14, false}},
    {PATH_ACTION_STRETCHFADE, &PathActOperands::ms, {13, 0, false}},
    {PATH_ACTION_SETVALUE, &PathActOperands::towhat, {31, 16, true}},
    {PATH_ACTION_SETVALUE, &PathActOperands::setwhat, {15, 8, false}},
    {PATH_ACTION_FILTER_ON, &PathActOperands::beingFiltered, {7, 7, false}},
    {PATH_ACTION_FILTER_OFF, &PathActOperands::beingFiltered, {7, 7, false}},
    {PATH_ACTION_FILTER_CLEAR, &PathActOperands::beingFiltered, {7, 7, false}},
    {PATH_ACTION_CALLBACK, &PathActOperands::value, {31, 16, true}},
    {PATH_ACTION_CALLBACK, &PathActOperands::id, {15, 0, false}},
    {PATH_ACTION_CALC, &PathActOperands::value, {31, 24, false}},
    {PATH_ACTION_CALC, &PathActOperands::op, {23, 16, false}},
    {PATH_ACTION_CALC, &PathActOperands::by, {15, 0, true}},
    {PATH_ACTION_PAUSE, &PathActOperands::when, {31, 16, false}},
    {PATH_ACTION_PAUSE, &PathActOperands::on, {15, 15, false}},
    {PATH_ACTION_LOADBANK, &PathActOperands::subbanknum, {31, 24, false}},
    {PATH_ACTION_LOADBANK, &PathActOperands::unload, {23, 16, false}},
};
constexpr int kEventIdActions[] = {PATH_ACTION_EVENT, PATH_ACTION_FILTER_ON, PATH_ACTION_FILTER_OFF,
                                   PATH_ACTION_FILTER_CLEAR};

// Does no range check; the offset must already have passed Record or RangeInside.
uint32_t LoadWord(const uint8_t* file, int64_t at) { return corelib::LoadBE<uint32_t>(file + at); }

}  // namespace

// Scans the whole table, since a type may match several rows. With type PATH_ACTION_FADE,
// 0x7F020FA0 gives tovol 127, id 1, flip 0 and ms 4000.
PathActOperands PATHI_decodeact(int type, uint32_t act) {
  // Zeroed first, so operands outside the type's layout, and all operands of an unknown type, read
  // as 0.
  PathActOperands out{};
  for (const ActSpec& s : kActFields)
    if (s.type == type) out.*s.field = ReadBitField(act, s.bits);
  for (int t : kEventIdActions)
    if (t == type) out.eventid = uint32_t(ReadBitField(act, kEventID));
  return out;
}

bool PathMap::VersionOk(const uint8_t* file) {
  const auto& h = *reinterpret_cast<const PATHMAPHEADER*>(file);
  const uint32_t version = corelib::LoadBE<uint32_t>(file + 4);
  return h.id == PATH_MAP_MAGIC && version - PATH_MAP_VERSION <= 0xFFFF;
}

int64_t PathMap::Record(int64_t word, uint64_t size) const {
  // Also carries on the -1 of a failed table look-up, so callers can nest the two calls and test
  // once.
  if (word < 0) return -1;
  // Word 18 becomes byte 72, the first byte behind the header.
  const uint64_t at = uint64_t(word) * 4;
  return corelib::RangeInside(Length(), at, size) ? int64_t(at) : -1;
}

// Entry i of a table of signed 16-bit word offsets; -1 when the entry lies outside the map.
int64_t PathMap::WordOffsetEntry16(uint32_t table, int count, int i) const {
  if (i < 0 || i >= count) return -1;
  const uint64_t at = uint64_t(table) + uint64_t(i) * 2;
  if (!corelib::RangeInside(Length(), at, 2)) return -1;
  // Negative entries are later refused by Record, so records reached this way start at byte 131068
  // (word 32767) at the latest.
  return corelib::LoadBE<int16_t>(m_file + at);
}

bool PathMap::Node(int n, PathNode& out) const {
  const int64_t at = Record(WordOffsetEntry16(Header().nodeoffsets, NumNodes(), n), kNodeSize);
  if (at < 0) return false;
  // Filled locally, so `out` stays untouched when the branch list turns out not to fit.
  PathNode node{};
  for (const auto& f : kNodeFields) node.*f.field = ReadBitField(LoadWord(m_file, at + 4 * f.word), f.bits);
  node.eventID = uint32_t(ReadBitField(LoadWord(m_file, at + 12), kNodeEventID));
  // Covers the whole branch list here, which is what lets Branch read an entry without a range
  // check of its own.
  if (!corelib::RangeInside(Length(), uint64_t(at) + kNodeSize, uint64_t(node.numbranches) * kBranchSize)) return false;
  out = node;
  return true;
}

bool PathMap::Branch(int n, int b, PathBranch& out) const {
  PathNode node;
  if (!Node(n, node) || b < 0 || b >= node.numbranches) return false;
  // Record cannot fail now, because Node has just followed the same entry. For a node at byte 400,
  // branch 2 lies at 400 + 16 + 8 = 424.
  const int64_t at =
      Record(WordOffsetEntry16(Header().nodeoffsets, NumNodes(), n), kNodeSize) + kNodeSize + int64_t(b) * kBranchSize;
  // The control limits are signed bytes, -128 to 127, while the destination below is unsigned.
  out.controlmin = int8_t(m_file[at]);
  out.controlmax = int8_t(m_file[at + 1]);
  out.dstnode = corelib::LoadBE<uint16_t>(m_file + at + 2);
  return true;
}

// Router r owns the words from table entry r-1 up to entry r.
bool PathMap::RouterRange(int router, int64_t& from, int64_t& to) const {
  // Numbers start at 1, so router 0 is refused and Route hands the node back unchanged.
  if (router < 1 || router > Header().numrouters) return false;
  const uint64_t at = uint64_t(Header().noderouters) + uint64_t(router - 1) * 4;
  // Eight bytes, because a router's end is the next entry; the table therefore holds one entry
  // more than there are routers.
  if (!corelib::RangeInside(Length(), at, 8)) return false;
  from = corelib::LoadBE<int32_t>(m_file + at);
  to = corelib::LoadBE<int32_t>(m_file + at + 4);
  // The order test must come before the subtraction, or a reversed pair would become a huge
  // unsigned size.
  return from >= 0 && from <= to && Record(from, uint64_t(to - from) * 4) >= 0;
}

int PathMap::Route(int router, int node) const {
  int64_t from = 0, to = 0;
  if (!RouterRange(router, from, to)) return node;
  // Entries chain: a replacement is looked up again by the entries that follow.
  for (int64_t w = from; w < to; ++w) {
    const uint32_t word = LoadWord(m_file, w * 4);
    // With entries 5 to 9 and then 9 to 12, node 5 ends as 12; stored the other way round, it ends
    // as 9. The order of entries is part of the data's meaning.
    if (ReadBitField(word, {31, 16, true}) == node) node = ReadBitField(word, {15, 0, false});
  }
  return node;
}

PathEvent PATHI_readevent(const uint8_t* record) {
  const uint32_t w3 = corelib::LoadBE<uint32_t>(record + 12);
  // Word 4 also holds the current action and the project, which are not decoded here.
  const uint32_t w4 = corelib::LoadBE<uint32_t>(record + 16);
  PathEvent e{};
  e.expiry = corelib::LoadBE<uint32_t>(record + 4);
  e.eventID = uint32_t(ReadBitField(w3, kEventID));
  e.numactions = ReadBitField(w3, kEventNumActions);
  e.priority = ReadBitField(w4, PATH_EVENT_PRIORITY);
  e.beingFiltered = ReadBitField(w4, kEventBeingFiltered);
  return e;
}

PathAction PATHI_readaction(const uint8_t* record) {
  PathAction act{};
  act.track = corelib::LoadBE<uint32_t>(record);
  for (const auto& f : kActionFields)
    act.*f.field = ReadBitField(corelib::LoadBE<uint32_t>(record + 4 * f.word), f.bits);
  // Kept raw, since its layout depends on the type; PATHI_decodeact splits it when the operands
  // are needed.
  act.act = corelib::LoadBE<uint32_t>(record + 8);
  return act;
}

// Succeeds only if the event's action list fits in the map as well, which Action and
// SetEventFiltered rely on.
bool PathMap::Event(int i, PathEvent& out) const {
  uint32_t size = 0;
  const uint8_t* record = EventRecord(i, size);
  if (!record) return false;
  out = PATHI_readevent(record);
  return true;
}

const uint8_t* PathMap::EventRecord(int i, uint32_t& size) const {
  // The header is checked alone first, because the action count inside it is needed to know the
  // full size.
  const int64_t at = Record(WordOffsetEntry16(Header().eventoffsets, NumEvents(), i), kEventSize);
  if (at < 0) return nullptr;
  const int numactions = ReadBitField(LoadWord(m_file, at + 12), kEventNumActions);
  // Three actions make 20 + 3 * 12 = 56 bytes. It is set before the last check, so `size` counts
  // only when the returned pointer is not null.
  size = kEventSize + uint32_t(numactions) * kActionSize;
  if (!corelib::RangeInside(Length(), uint64_t(at), size)) return nullptr;
  return m_file + at;
}

// The last event with the id wins.
int PathMap::FindEvent(uint32_t eventID) const {
  PathEvent e;
  // Going backwards makes the first match the last duplicate; an event that cannot be read is
  // passed over and does not end the search.
  for (int i = NumEvents() - 1; i >= 0; --i)
    if (Event(i, e) && e.eventID == eventID) return i;
  return -1;
}

bool PathMap::Action(int event, int a, PathAction& out) const {
  PathEvent e;
  if (!Event(event, e) || a < 0 || a >= e.numactions) return false;
  uint32_t size = 0;
  // The pointer needs no null test, because Event has already been through EventRecord with the
  // same number.
  out = PATHI_readaction(EventRecord(event, size) + kEventSize + a * kActionSize);
  return true;
}

bool PathMap::SetEventFiltered(int i, bool on) {
  PathEvent e;
  if (!Event(i, e)) return false;
  const int64_t at = Record(WordOffsetEntry16(Header().eventoffsets, NumEvents(), i), kEventSize) + 16;
  // Rewrites the whole word with just bit 14 changed, so the priority and the other run-time
  // fields beside it survive.
  corelib::StoreBE<uint32_t>(m_file + at, WriteBitField(LoadWord(m_file, at), kEventBeingFiltered, on ? 1 : 0));
  return true;
}

PATHNAMEDVAR* PathMap::NamedVar(int i) {
  if (i < 0 || i >= NumNamedVars()) return nullptr;
  const uint64_t at = uint64_t(Header().namedvars) + uint64_t(i) * sizeof(PATHNAMEDVAR);
  if (!corelib::RangeInside(Length(), at, sizeof(PATHNAMEDVAR))) return nullptr;
  // Points at the stored variable itself, so a value written through it changes the loaded map.
  return reinterpret_cast<PATHNAMEDVAR*>(m_file + at);
}

const PATHTRACKINFO* PathMap::TrackInfo(int t) const {
  if (t < 0 || t >= NumTracks()) return nullptr;
  // Track entries are 32-bit word offsets, unlike the 16-bit ones of nodes and events, hence the
  // step of 4.
  const uint64_t entry = uint64_t(Header().trackoffsets) + uint64_t(t) * 4;
  if (!corelib::RangeInside(Length(), entry, 4)) return nullptr;
  const int64_t at = Record(corelib::LoadBE<int32_t>(m_file + entry), sizeof(PATHTRACKINFO));
  if (at < 0) return nullptr;
  const auto* info = reinterpret_cast<const PATHTRACKINFO*>(m_file + at);
  // The sub-bank records follow the track record; checking them all here lets SubBankInfo index
  // them directly.
  const uint64_t subbanks = uint64_t(info->numsubbanks) * sizeof(PATHSUBBANKINFO);
  if (!corelib::RangeInside(Length(), uint64_t(at) + sizeof(PATHTRACKINFO), subbanks)) return nullptr;
  return info;
}

const PATHSUBBANKINFO* PathMap::SubBankInfo(int t, int n) const {
  const PATHTRACKINFO* info = TrackInfo(t);
  if (!info || n < 0 || n >= info->numsubbanks) return nullptr;
  return reinterpret_cast<const PATHSUBBANKINFO*>(info + 1) + n;
}

int PathMap::NumSamples() const {
  const uint32_t table = Header().sampleoffsets;
  // The header has no sample count: the table runs to the end of the map, and a partial record
  // there is dropped. A table at 1000 in a map of 1020 bytes gives 20 / 8 = 2 samples.
  return table <= Length() ? int((Length() - table) / sizeof(PATHSAMPLE)) : 0;
}

const PATHSAMPLE* PathMap::Sample(int s) const {
  // The count comes from the map's length, so this test is also the range check.
  if (s < 0 || s >= NumSamples()) return nullptr;
  return reinterpret_cast<const PATHSAMPLE*>(m_file + Header().sampleoffsets) + s;
}

uint32_t PathMap::TrackBytesPerMs(int t) const {
  const PATHTRACKINFO* info = TrackInfo(t);
  if (!info) return 0;
  const PATHTRACKINFO* next = TrackInfo(t + 1);
  // A track's samples end where the next track's begin; the last track takes the rest of the
  // table.
  const int64_t end = next ? int64_t(next->startingsample) : NumSamples();
  double best = 0;
  // A sample's size is the distance to the following sample's offset, so the last one in the table
  // has no size and is left out.
  for (int64_t s = info->startingsample; s < end && s + 1 < NumSamples(); ++s) {
    const PATHSAMPLE* a = Sample(int(s));
    const PATHSAMPLE* b = Sample(int(s + 1));
    // A sample without a duration or running backwards says nothing about the rate.
    if (a->duration == 0 || b->offset < a->offset) continue;
    // Offsets count 128-byte units: 100 followed by 475 is 375 * 128 = 48000 bytes, and over 1000
    // ms that is a rate of 48. The difference is widened before multiplying so that it cannot
    // overflow.
    const double rate = double(uint64_t(b->offset - a->offset) * 128) / double(a->duration);
    if (rate > best) best = rate;
  }
  return uint32_t(std::lround(best));
}

bool PathMap::Check(const uint8_t* file) {
  if (!VersionOk(file)) return false;
  // The cast only satisfies the constructor; nothing here writes. The constructor already reads
  // the length, so the full header must be in memory before this call.
  PathMap map(const_cast<uint8_t*>(file));
  const PATHMAPHEADER& h = map.Header();
  const uint32_t len = h.mapfilelen;
  if (len < sizeof(PATHMAPHEADER) || h.projectID >= PATH_MAXPROJECTS) return false;
  if (!corelib::RangeInside(len, h.nodeoffsets, uint64_t(h.numnodes) * 2) ||
      !corelib::RangeInside(len, h.eventoffsets, uint64_t(h.numevents) * 2) ||
      !corelib::RangeInside(len, h.namedvars, uint64_t(h.numnamedvars) * sizeof(PATHNAMEDVAR)) ||
      !corelib::RangeInside(len, h.trackoffsets, uint64_t(h.numtracks) * 4) || h.sampleoffsets > len)
    return false;
  // With no routers the offset is ignored and may hold anything.
  if (h.numrouters != 0 && !corelib::RangeInside(len, h.noderouters, (uint64_t(h.numrouters) + 1) * 4)) return false;
  PathNode node;
  for (int n = 0; n < map.NumNodes(); ++n)
    if (!map.Node(n, node)) return false;
  PathEvent event;
  for (int i = 0; i < map.NumEvents(); ++i)
    if (!map.Event(i, event)) return false;
  int64_t from = 0, to = 0;
  for (int r = 1; r <= h.numrouters; ++r)
    if (!map.RouterRange(r, from, to)) return false;
  for (int t = 0; t < map.NumTracks(); ++t) {
    const PATHTRACKINFO* info = map.TrackInfo(t);
    // A start equal to the sample count is accepted: it describes a track without samples at the
    // end of the table.
    if (!info || info->startingsample > uint32_t(map.NumSamples())) return false;
  }
  return true;
}

}  // namespace Path
