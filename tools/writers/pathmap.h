#pragma once
// Writes music map files (".mqz") and the ".mus" files beside them: the map's header and tables,
// nodes with their branches, routers, events with their actions, named variables, tracks with
// their sub-banks, and the sample table last; a ".mus" file is a 256-byte header (checksum, then
// padding) and the stream or bank data behind it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// One packed field value: bits hi..lo.
struct MapBits {
  uint32_t value;
  int hi;
  int lo;
};
uint32_t PackMapBits(std::initializer_list<MapBits> fields);

struct MapBranch {
  int controlmin = 0;
  int controlmax = 127;
  int dstnode = 0;
};

struct MapNode {
  int index = 0;  // >0 plays sample index (1-based), 0 entry, -1 repeat, -2 random, -3 send event
  int trackID = 0;
  int sectionID = 0;
  int repeat = 0;
  int routerID = 0;
  int controller = 0;
  int beats = 0;
  int bars = 0;
  int partID = 0;
  int notes = 4;
  int synch = 0;
  int forcesynch = 0;
  int playbeats = 0;
  uint32_t eventID = 0;  // send-event nodes: replaces word 3
  std::vector<MapBranch> branches;
};

struct MapAction {
  uint32_t track = 0xFFFFFFFF;
  int sectionID = 0;
  int type = 0;
  int leftvaluetype = 0;
  int rightvaluetype = 0;
  int assess = 0;
  int comparison = 0;
  int indent = 0;
  uint32_t act = 0;  // operands packed by the type's layout (PackMapBits)
};

// Actions by type, their operands packed by the type's layout. Value types: 0 raw, 1 special
// value, 2 named variable, 3 integer.
enum MapValueType { kMapRaw = 0, kMapSpecial = 1, kMapVariable = 2, kMapInteger = 3 };
// assess: 0 loop head, 1 if, 2 else-if, 3 else, 4 end; comparison 1-6 (==, !=, >, <, >=, <=).
MapAction MapCondition(int assess, int comparison = 0, int value = 0, int leftType = kMapRaw, int compareValue = 0,
                       int rightType = kMapRaw);
MapAction MapWaitTime(int millisecs, int rightType = kMapInteger);
MapAction MapWaitBeat(int every, int note, int offset);
// ofsection -1: `node` is a node number, else the node-th part entry of that section.
MapAction MapBranchTo(int node, int ofsection = -1, bool immediate = false);
// type 5 volume, 6 dry level, 7 effect send (8-bit target) or 17 pitch, 18 stretch (14-bit).
MapAction MapFade(int type, int tovol, int ms, int curve = 1);
MapAction MapSetValue(int setwhat, int leftType, int towhat, int rightType = kMapInteger);
MapAction MapEventAction(int type, uint32_t eventid, bool beingFiltered = false);  // 9-12
MapAction MapCalc(int variable, int op, int by, int rightType = kMapInteger);      // on a named variable
MapAction MapPause(bool on, int when);
MapAction MapLoadBank(int subbank, bool unload = false);

struct MapEvent {
  uint32_t expiry = 0;
  uint32_t eventID = 0;
  int priority = 0;
  int beingFiltered = 0;
  std::vector<MapAction> actions;
};

struct MapSubBank {
  uint32_t muschecksum = 0;
  uint32_t priority = 0;
  uint32_t aramsize = 0;  // KiB
  uint32_t mramsize = 0;  // KiB
};

struct MapTrack {
  uint32_t startingsample = 0;
  int purgemode = 0;
  uint32_t muschecksum = 0;
  uint32_t maxaram = 0;
  uint32_t maxmram = 0;
  std::vector<MapSubBank> subbanks;
};

struct MapSample {
  uint32_t offset = 0;    // 128-byte units (stream tracks) or sub-bank << 16 | patch (bank tracks)
  uint32_t duration = 0;  // ms
};

struct MapFile {
  uint32_t version = 0x05010000;
  int generateID = 1;
  int projectID = 0;
  int numsections = 1;
  std::vector<MapNode> nodes;
  std::vector<std::vector<std::pair<int, int>>> routers;  // per router: {source node, replacement}
  std::vector<MapEvent> events;
  std::vector<std::pair<std::string, int32_t>> namedvars;
  std::vector<MapTrack> tracks;
  std::vector<MapSample> samples;
};

// The whole map file; `mapfilelen` is its size.
std::vector<uint8_t> WriteMapFile(const MapFile& map);

// Header offsets of a written map, for tests that break one field.
enum MapHeaderField : size_t {
  kMapNumNodes = 18,
  kMapNodeOffsets = 20,
  kMapEventOffsets = 28,
  kMapNamedVars = 36,
  kMapRouters = 40,
  kMapTrackOffsets = 44,
  kMapSampleOffsets = 52,
  kMapFileLen = 56,
};

// A ".mus" file: header with the checksum, then `data` (a sub-bank's bank image).
std::vector<uint8_t> WriteMusFile(uint32_t checksum, const std::vector<uint8_t>& data);

// A stream track's ".mus" file: header, then each ".ast" request (see AstWriter) starting on a
// 128-byte boundary. `offsets` are the requests' sample-table offsets (128-byte units).
struct MusStream {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;
};
MusStream WriteMusStream(uint32_t checksum, const std::vector<std::vector<uint8_t>>& requests);

}  // namespace tools
