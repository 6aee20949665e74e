/*
 * Writes music map files and the sample data files beside them, big-endian. The Map... functions
 * build single actions by packing their arguments into the action word with PackMapBits, and
 * WriteMapFile lays out nodes, events, variables, routers, tracks and samples behind a 72-byte
 * header. Each section's position is patched into the header when the section begins, and tables
 * of word offsets lead to the entries. The two Mus functions put sample data behind a 256-byte
 * head.
 */
#include "writers/pathmap.h"

#include "writers/bytewriter.h"

namespace tools {

// Each field names its highest and lowest bit, both included. The fields 5 in 31-16, 2 in 15-8 and
// 1 in 7-7 give 0x00050280. Fields are combined by OR, so they must not overlap.
uint32_t PackMapBits(std::initializer_list<MapBits> fields) {
  uint32_t word = 0;
  for (const MapBits& f : fields) {
    const int width = f.hi - f.lo + 1;
    // A 32-bit shift of a 32-bit value is undefined, hence the separate case for a full word.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1;
    // Values too large for their field lose the upper bits. Negative numbers keep their two's
    // complement form: -1 in 16 bits is 0xFFFF.
    word |= (f.value & mask) << f.lo;
  }
  return word;
}

namespace {

MapAction Act(int type, uint32_t act, int leftType = 0, int rightType = 0) {
  MapAction a;
  a.type = type;
  a.act = act;
  a.leftvaluetype = leftType;
  a.rightvaluetype = rightType;
  return a;
}

}  // namespace

MapAction MapCondition(int assess, int comparison, int value, int leftType, int compareValue, int rightType) {
  // Both operands share the action word, 16 bits each: value 3 against compareValue 10 packs to
  // 0x0003000A.
  MapAction a = Act(1, PackMapBits({{uint32_t(value), 31, 16}, {uint32_t(compareValue), 15, 0}}), leftType, rightType);
  a.assess = assess;
  a.comparison = comparison;
  return a;
}

MapAction MapWaitTime(int millisecs, int rightType) {
  // The time has 16 bits, so 65535 is the longest wait that keeps its value.
  return Act(2, PackMapBits({{uint32_t(millisecs), 31, 16}}), 0, rightType);
}

MapAction MapWaitBeat(int every, int note, int offset) {
  // Three 4-bit fields, each holding 0 to 15: every 1, note 4 and offset 2 give 0x1420.
  return Act(3, PackMapBits({{uint32_t(every), 15, 12}, {uint32_t(note), 11, 8}, {uint32_t(offset), 7, 4}}));
}

MapAction MapBranchTo(int node, int ofsection, bool immediate) {
  return Act(4, PackMapBits({{uint32_t(node), 31, 16}, {uint32_t(ofsection), 15, 8}, {immediate ? 1u : 0u, 7, 7}}),
             kMapInteger, kMapInteger);
}

MapAction MapFade(int type, int tovol, int ms, int curve) {
  // These two types use another layout, with 14 bits for the volume, 3 for the curve and 14 for
  // the time, so the longest time is 16383. The other types have 8, 7 and 16 bits.
  if (type == 17 || type == 18)
    return Act(type, PackMapBits({{uint32_t(tovol), 31, 18}, {uint32_t(curve), 17, 15}, {uint32_t(ms), 13, 0}}), 0,
               kMapInteger);
  return Act(type, PackMapBits({{uint32_t(tovol), 31, 24}, {uint32_t(curve), 23, 17}, {uint32_t(ms), 15, 0}}), 0,
             kMapInteger);
}

MapAction MapSetValue(int setwhat, int leftType, int towhat, int rightType) {
  return Act(8, PackMapBits({{uint32_t(towhat), 31, 16}, {uint32_t(setwhat), 15, 8}}), leftType, rightType);
}

MapAction MapEventAction(int type, uint32_t eventid, bool beingFiltered) {
  // The event id keeps its low 24 bits, the same width WriteEvent stores for an event's own id.
  return Act(type, PackMapBits({{eventid, 31, 8}, {beingFiltered ? 1u : 0u, 7, 7}}));
}

MapAction MapCalc(int variable, int op, int by, int rightType) {
  return Act(14, PackMapBits({{uint32_t(variable), 31, 24}, {uint32_t(op), 23, 16}, {uint32_t(by), 15, 0}}),
             kMapVariable, rightType);
}

MapAction MapPause(bool on, int when) {
  return Act(15, PackMapBits({{uint32_t(when), 31, 16}, {on ? 1u : 0u, 15, 15}}), 0, kMapInteger);
}

MapAction MapLoadBank(int subbank, bool unload) {
  return Act(16, PackMapBits({{uint32_t(subbank), 31, 24}, {unload ? 1u : 0u, 23, 16}}), 0, kMapInteger);
}

namespace {

// A node is four words and one more per branch, which keeps the next node on a word boundary as
// its table entry requires.
void WriteNode(ByteWriter& w, const MapNode& n) {
  w.BE(PackMapBits({{uint32_t(n.index), 31, 16},
                    {uint32_t(n.trackID), 15, 11},
                    {uint32_t(n.sectionID), 10, 5},
                    {uint32_t(n.repeat), 4, 0}}));
  // The branch count has 5 bits, so a node can describe at most 31 of the branches written behind
  // it.
  w.BE(PackMapBits({{uint32_t(n.routerID), 31, 20},
                    {uint32_t(n.branches.size()), 19, 15},
                    {uint32_t(n.controller), 14, 12},
                    {uint32_t(n.beats), 11, 8},
                    {uint32_t(n.bars), 7, 0}}));
  w.BE(PackMapBits({{uint32_t(n.partID), 31, 16}, {uint32_t(n.notes), 7, 4}, {uint32_t(n.synch), 3, 2}}));
  // For index -3 the fourth word carries a 24-bit event id in place of the two playback flags.
  if (n.index == -3)
    w.BE(PackMapBits({{n.eventID, 31, 8}}));
  else
    w.BE(PackMapBits({{uint32_t(n.forcesynch), 31, 31}, {uint32_t(n.playbeats), 30, 30}}));
  for (const MapBranch& b : n.branches) {
    w.U8(uint8_t(b.controlmin)).U8(uint8_t(b.controlmax));
    w.BE(uint16_t(b.dstnode));
  }
}

void WriteEvent(ByteWriter& w, const MapEvent& e) {
  w.BE(uint32_t(0)).BE(e.expiry).BE(uint32_t(0));
  // The action count shares this word with the event id and has 8 bits, for at most 255 actions.
  w.BE(PackMapBits({{e.eventID, 31, 8}, {uint32_t(e.actions.size()), 7, 0}}));
  w.BE(PackMapBits({{uint32_t(e.priority), 19, 16}, {uint32_t(e.beingFiltered), 14, 14}}));
  for (const MapAction& a : e.actions) {
    w.BE(a.track);
    w.BE(PackMapBits({{uint32_t(a.sectionID), 31, 24},
                      {uint32_t(a.type), 23, 17},
                      {uint32_t(a.leftvaluetype), 15, 14},
                      {uint32_t(a.rightvaluetype), 13, 12},
                      {uint32_t(a.assess), 11, 9},
                      {uint32_t(a.comparison), 8, 6},
                      {uint32_t(a.indent), 5, 3}}));
    w.BE(a.act);
  }
}

}  // namespace

std::vector<uint8_t> WriteMapFile(const MapFile& map) {
  ByteWriter w;
  w.BE(uint32_t(0x515A4478)).BE(map.version).BE(uint16_t(0)).BE(uint16_t(map.generateID));
  w.U8(uint8_t(map.projectID)).U8(uint8_t(map.tracks.size())).U8(uint8_t(map.numsections));
  w.U8(uint8_t(map.events.size())).U8(uint8_t(map.routers.size())).U8(uint8_t(map.namedvars.size()));
  w.BE(uint16_t(map.nodes.size()));
  // The rest of the header is reserved here; the section positions at bytes 20 to 56 are patched
  // in as they become known.
  w.Fill(72 - w.Size());

  // Table entries count 4-byte words while the header holds byte positions. The division drops a
  // remainder, so entries must start on multiples of 4.
  auto wordOffset = [&w] { return uint32_t(w.Size() / 4); };

  const size_t nodeTable = w.Size();
  w.PatchBE<uint32_t>(20, uint32_t(nodeTable));
  // The table has 2 bytes per node. Three nodes take 6 bytes and are padded to 8 so that the first
  // node starts on a word.
  w.Fill(map.nodes.size() * 2).Align(4);
  w.PatchBE<uint32_t>(24, uint32_t(w.Size()));
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    w.PatchBE<int16_t>(nodeTable + 2 * i, int16_t(wordOffset()));
    WriteNode(w, map.nodes[i]);
  }

  const size_t eventTable = w.Size();
  w.PatchBE<uint32_t>(28, uint32_t(eventTable));
  w.Fill(map.events.size() * 2).Align(4);
  w.PatchBE<uint32_t>(32, uint32_t(w.Size()));
  for (size_t i = 0; i < map.events.size(); ++i) {
    w.PatchBE<int16_t>(eventTable + 2 * i, int16_t(wordOffset()));
    WriteEvent(w, map.events[i]);
  }

  w.PatchBE<uint32_t>(36, uint32_t(w.Size()));
  for (const auto& [name, value] : map.namedvars) {
    // Names fill exactly 16 bytes: longer ones are cut, shorter ones padded with zeros, and a name
    // of 16 characters has no terminator.
    std::string padded = name.substr(0, 16);
    padded.resize(16, '\0');
    w.Text(padded).BE(value);
  }

  // Router table: numrouters + 1 word offsets bounding each router's words.
  const size_t routerTable = w.Size();
  w.PatchBE<uint32_t>(40, uint32_t(routerTable));
  if (!map.routers.empty()) {
    w.Fill((map.routers.size() + 1) * 4);
    for (size_t r = 0; r < map.routers.size(); ++r) {
      w.PatchBE<int32_t>(routerTable + 4 * r, int32_t(wordOffset()));
      for (const auto& [from, to] : map.routers[r])
        w.BE(PackMapBits({{uint32_t(from), 31, 16}, {uint32_t(to), 15, 0}}));
    }
    // The extra entry closes the last router. A router's length is the next entry minus its own,
    // so one without words has two equal entries.
    w.PatchBE<int32_t>(routerTable + 4 * map.routers.size(), int32_t(wordOffset()));
  }

  const size_t trackTable = w.Size();
  w.PatchBE<uint32_t>(44, uint32_t(trackTable));
  w.Fill(map.tracks.size() * 4);
  w.PatchBE<uint32_t>(48, uint32_t(w.Size()));
  for (size_t t = 0; t < map.tracks.size(); ++t) {
    const MapTrack& tr = map.tracks[t];
    w.PatchBE<int32_t>(trackTable + 4 * t, int32_t(wordOffset()));
    w.BE(tr.startingsample).BE(uint16_t(tr.subbanks.size())).BE(uint16_t(tr.purgemode));
    w.BE(tr.muschecksum).BE(tr.maxaram).BE(tr.maxmram);
    for (const MapSubBank& s : tr.subbanks) w.BE(s.muschecksum).BE(s.priority).BE(s.aramsize).BE(s.mramsize);
  }

  w.PatchBE<uint32_t>(52, uint32_t(w.Size()));
  for (const MapSample& s : map.samples) w.BE(s.offset).BE(s.duration);
  // The end of the samples is stored as well, since the header has no count for them.
  w.PatchBE<uint32_t>(56, uint32_t(w.Size()));
  return w.Take();
}

std::vector<uint8_t> WriteMusFile(uint32_t checksum, const std::vector<uint8_t>& data) {
  ByteWriter w;
  w.BE(checksum).Fill(252);
  w.Bytes(data);
  return w.Take();
}

MusStream WriteMusStream(uint32_t checksum, const std::vector<std::vector<uint8_t>>& requests) {
  ByteWriter w;
  w.BE(checksum).Fill(252);
  MusStream out;
  for (const std::vector<uint8_t>& request : requests) {
    w.Align(128);
    // Offsets are in units of 128 bytes, which the alignment makes exact. The first request starts
    // at 256, offset 2; if it is 200 bytes long, the next moves from 456 to 512, offset 4.
    out.offsets.push_back(uint32_t(w.Size() / 128));
    w.Bytes(request);
  }
  out.bytes = w.Take();
  return out;
}

}  // namespace tools
