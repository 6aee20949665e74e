// The music map read in place: version test, every record kind and its packed fields, the two
// run-time writes, and the refusal of maps whose tables or records leave the file, by the checker
// and by the library adding a map.
#include "music/pathmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "corelib/byteorder.h"
#include "map_fixture.h"
#include "path_fixture.h"

using namespace Path;

// Only the upper 16 bits of the version count and they must equal 0x0501; the lower 16 may hold
// anything, so 0x0501FFFF passes and 0x0500FFFF does not.
TEST(MapVersion, AcceptsFiveOneAnyReleaseOnly) {
  struct Case {
    uint32_t version;
    bool ok;
  } cases[] = {{0x05010000, true}, {0x0501FFFF, true}, {0x05020000, false}, {0x0500FFFF, false}};
  for (const Case& c : cases) {
    tools::MapFile m = SmallMap();
    m.version = c.version;
    std::vector<uint8_t> file = tools::WriteMapFile(m);
    EXPECT_EQ(PathMap::Check(file.data()), c.ok) << std::hex << c.version;
  }
  std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
  // The version is good here, so the refusal comes from the changed byte at offset 3 alone.
  file[3] = 'y';
  EXPECT_FALSE(PathMap::Check(file.data()));
}

// Records are read by index and unpacked into the caller's struct; an index outside the table
// returns false. The negative repeat and controlmin values show that those packed fields are
// sign-extended.
TEST(MapRecords, NodesBranchesAndRouters) {
  std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
  ASSERT_TRUE(PathMap::Check(file.data()));
  PathMap map(file.data());
  ASSERT_EQ(map.NumNodes(), 4);
  PathNode n;
  ASSERT_TRUE(map.Node(1, n));
  EXPECT_EQ(n.index, 1);
  EXPECT_EQ(n.beats, 4);
  EXPECT_EQ(n.bars, 2);
  EXPECT_EQ(n.routerID, 1);
  EXPECT_EQ(n.notes, 4);
  ASSERT_TRUE(map.Node(2, n));
  EXPECT_EQ(n.repeat, -3);
  EXPECT_EQ(n.playbeats, 1);
  ASSERT_TRUE(map.Node(3, n));
  // A node of this kind carries a 24-bit event ID, and its index field holds the marker instead of
  // the node's own number.
  EXPECT_EQ(n.index, PATH_NODE_SENDEVENT);
  EXPECT_EQ(n.eventID, 0xABCDEFu);
  EXPECT_FALSE(map.Node(4, n));  // numnodes names no node
  EXPECT_FALSE(map.Node(-1, n));
  PathBranch b;
  ASSERT_TRUE(map.Branch(0, 1, b));
  EXPECT_EQ(b.controlmin, 64);
  EXPECT_EQ(b.controlmax, 127);
  EXPECT_EQ(b.dstnode, 2);
  ASSERT_TRUE(map.Branch(2, 0, b));
  EXPECT_EQ(b.controlmin, -5);
  // Node 0 has two branches, so branch index 2 is the first one refused.
  EXPECT_FALSE(map.Branch(0, 2, b));
  EXPECT_EQ(map.Route(1, 2), 1);
  EXPECT_EQ(map.Route(1, 3), 3);
  // Without a matching router the node comes back unchanged, so callers can route every node
  // without testing first.
  EXPECT_EQ(map.Route(2, 2), 2);  // no router 2
}

// FindEvent turns an event ID into the table index that Event and Action take, or -1. An action's
// operands stay packed in one word, and the action type decides how PATHI_decodeact splits it.
TEST(MapRecords, EventsActionsAndOperands) {
  std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
  PathMap map(file.data());
  EXPECT_EQ(map.FindEvent(0x202), 1);
  EXPECT_EQ(map.FindEvent(0x303), -1);
  PathEvent e;
  ASSERT_TRUE(map.Event(0, e));
  EXPECT_EQ(e.numactions, 2);
  EXPECT_EQ(e.priority, -2);
  EXPECT_EQ(e.beingFiltered, 0);
  PathAction a;
  ASSERT_TRUE(map.Action(0, 0, a));
  EXPECT_EQ(a.type, PATH_ACTION_FADE);
  PathActOperands op = PATHI_decodeact(a.type, a.act);
  EXPECT_EQ(op.tovol, 40);
  EXPECT_EQ(op.id, 1);
  EXPECT_EQ(op.flip, 1);
  EXPECT_EQ(op.ms, 1500);
  ASSERT_TRUE(map.Action(0, 1, a));
  EXPECT_EQ(a.track, 0x01000003u);
  op = PATHI_decodeact(a.type, a.act);
  // This target does not fit in eight bits, so the second action's type must use a wider field
  // than the fade's tovol.
  EXPECT_EQ(op.tovol, 0x2000);
  EXPECT_EQ(op.id, -1);
  EXPECT_EQ(op.ms, 900);
  EXPECT_FALSE(map.Action(0, 2, a));
  // The upper 24 bits, 0x000202, are the event ID; the low byte 0x80 has only its top bit set, and
  // that bit is the filter flag.
  EXPECT_EQ(PATHI_decodeact(PATH_ACTION_FILTER_ON, 0x00020280u).eventid, 0x000202u);
  EXPECT_EQ(PATHI_decodeact(PATH_ACTION_FILTER_ON, 0x00020280u).beingFiltered, 1);
}

// PathMap keeps no copy of the records: both writes change the file's bytes, so the buffer must be
// writable and outlive the map.
TEST(MapRecords, RunTimeWritesLandInTheLoadedMap) {
  std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
  PathMap map(file.data());
  PathEvent e;
  ASSERT_TRUE(map.Event(1, e));
  EXPECT_EQ(e.beingFiltered, 1);
  ASSERT_TRUE(map.SetEventFiltered(1, false));
  ASSERT_TRUE(map.Event(1, e));
  EXPECT_EQ(e.beingFiltered, 0);
  // Clearing the flag must leave the event's ID as it was.
  EXPECT_EQ(e.eventID, 0x202u);
  ASSERT_NE(map.NamedVar(1), nullptr);
  EXPECT_STREQ(map.NamedVar(1)->name, "calm");
  EXPECT_EQ(int(map.NamedVar(1)->value), -4);
  map.NamedVar(1)->value = 99;
  // A second map over the same bytes sees the 99, which shows that the write did not stay in the
  // first object.
  EXPECT_EQ(int(PathMap(file.data()).NamedVar(1)->value), 99);
  EXPECT_EQ(map.NamedVar(2), nullptr);
}

// The rate is in bytes per millisecond, rounded to the nearest whole number, with offsets in units
// of 128 bytes. Track 0 gets its highest rate, the third sample's: (65,537 - 30) * 128 / 1000 =
// 8,384.896, so 8,385. Track 1 gets 2 * 128 / 2000 = 0.128, which rounds to 0.
TEST(MapRecords, TracksSubBanksSamplesAndRate) {
  std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
  PathMap map(file.data());
  ASSERT_EQ(map.NumSamples(), 5);
  const PATHTRACKINFO* bank = map.TrackInfo(1);
  ASSERT_NE(bank, nullptr);
  // The bank's samples start at 3, so samples 0 to 2 belong to track 0.
  EXPECT_EQ(uint32_t(bank->startingsample), 3u);
  EXPECT_EQ(int(bank->purgemode), 1);
  ASSERT_NE(map.SubBankInfo(1, 1), nullptr);
  EXPECT_EQ(uint32_t(map.SubBankInfo(1, 1)->aramsize), 32u);
  EXPECT_EQ(map.SubBankInfo(1, 2), nullptr);
  EXPECT_EQ(map.TrackInfo(2), nullptr);
  // Track 0: 10 units in 500 ms = 2.56 bytes/ms, 20 units in 250 ms = 10.24; the third sample's
  // successor is the bank track's first record.
  EXPECT_EQ(map.TrackBytesPerMs(0), uint32_t((0x00010001u - 30) * 128.0 / 1000 + 0.5));
  // The last track's rate stops at the last record's predecessor.
  EXPECT_EQ(map.TrackBytesPerMs(1), uint32_t(2 * 128 / 2000.0 + 0.5));
}

using Edit = std::function<void(std::vector<uint8_t>&)>;

// Each breaks one field of a good map.
static std::vector<std::pair<const char*, Edit>> MalformedMaps() {
  // Both helpers take byte offsets and work in the file's big-endian order. headerWord reads a
  // word anywhere in the file, so calls can be nested to follow an offset to a table and then an
  // entry to its record.
  auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { corelib::StoreBE<uint32_t>(f.data() + at, v); };
  auto headerWord = [](std::vector<uint8_t>& f, size_t at) { return corelib::LoadBE<uint32_t>(f.data() + at); };
  // Tables are cut short by placing them near the end: at size - 2 there is room for one 16-bit
  // node offset where four are needed, and at size - 4 for one of two track offsets. The starting
  // sample of 6 lies beyond the map's five samples.
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"project 4", [](auto& f) { f[12] = 4; }},
      {"length below header", [&](auto& f) { put32(f, tools::kMapFileLen, 40); }},
      {"node table past end", [&](auto& f) { put32(f, tools::kMapNodeOffsets, uint32_t(f.size() - 2)); }},
      {"node count past table", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::kMapNumNodes, 900); }},
      {"node record past end",
       [&](auto& f) {
         // Node offsets are signed 16-bit counts of four-byte words. Node 1 is placed 8 bytes
         // before the end, so its record starts inside the file and runs out of it.
         corelib::StoreBE<int16_t>(f.data() + headerWord(f, tools::kMapNodeOffsets) + 2, int16_t(f.size() / 4 - 2));
       }},
      {"negative node offset",
       [&](auto& f) { corelib::StoreBE<int16_t>(f.data() + headerWord(f, tools::kMapNodeOffsets), -3); }},
      {"event record past end",
       [&](auto& f) {
         // Event offsets use the same four-byte unit; this one puts event 1 at the end of the
         // file, with no bytes left for it.
         corelib::StoreBE<int16_t>(f.data() + headerWord(f, tools::kMapEventOffsets) + 2, int16_t(f.size() / 4));
       }},
      {"event count", [](auto& f) { f[15] = 200; }},
      {"named variables", [&](auto& f) { put32(f, tools::kMapNamedVars, uint32_t(f.size() - 30)); }},
      {"router range reversed", [&](auto& f) { put32(f, headerWord(f, tools::kMapRouters) + 4, 1); }},
      {"router range past end", [&](auto& f) { put32(f, headerWord(f, tools::kMapRouters) + 4, uint32_t(f.size())); }},
      {"router count", [](auto& f) { f[16] = 40; }},
      {"track table", [&](auto& f) { put32(f, tools::kMapTrackOffsets, uint32_t(f.size() - 4)); }},
      {"track record past end",
       [&](auto& f) { put32(f, headerWord(f, tools::kMapTrackOffsets) + 4, uint32_t(f.size() / 4 - 2)); }},
      {"starting sample", [&](auto& f) { put32(f, 4 * headerWord(f, headerWord(f, tools::kMapTrackOffsets) + 4), 6); }},
      {"sample table", [&](auto& f) { put32(f, tools::kMapSampleOffsets, uint32_t(f.size() + 8)); }},
  };
  return cases;
}

TEST(MapChecks, MalformedMapsAreRefused) {
  for (const auto& [name, edit] : MalformedMaps()) {
    // Every case starts from a fresh good map, so a refusal can come only from its own edit.
    std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
    edit(file);
    EXPECT_FALSE(PathMap::Check(file.data())) << name;
  }
}

// Adding a malformed map is refused and leaves every project slot, and the project already
// loaded, as they were.
class MapLibrary : public MusicFixture {};

TEST_F(MapLibrary, MalformedMapsLeaveEverySlotUnchanged) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap())), 0);
  // Two snapshots are taken: the slot pointers, to catch a project added, freed or moved, and the
  // bytes of the loaded state, to catch a write into it.
  PATHPROJECTSTATE* slots[PATH_MAXPROJECTS];
  std::copy(std::begin(g_path.project), std::end(g_path.project), slots);
  ASSERT_NE(slots[0], nullptr);
  std::vector<uint8_t> loaded(sizeof(PATHPROJECTSTATE));
  std::memcpy(loaded.data(), slots[0], loaded.size());
  for (const auto& [name, edit] : MalformedMaps()) {
    std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
    edit(file);
    EXPECT_EQ(AddMap(std::move(file)), -1) << name;
    EXPECT_TRUE(std::equal(std::begin(g_path.project), std::end(g_path.project), slots)) << name;
    // The whole struct is compared, so a refused map may not alter even a counter or the event
    // queue of the loaded project.
    EXPECT_EQ(std::memcmp(loaded.data(), slots[0], loaded.size()), 0) << name;
  }
}

// An event record may overlap the header; setting its filter flag must not widen the map.
TEST(MapChecks, RunTimeWritesCannotWidenTheMap) {
  std::vector<uint8_t> file = tools::WriteMapFile(SmallMap());
  // The map must be built before the header is changed, because it takes its length at
  // construction.
  PathMap map(file.data());
  const uint32_t nodeTable = corelib::LoadBE<uint32_t>(file.data() + tools::kMapNodeOffsets);
  // These stores put in place what such an overlapping write could leave: a huge length in the
  // header and a node 0 that begins at the end of the real data.
  corelib::StoreBE<uint32_t>(file.data() + tools::kMapFileLen, 0x7FFFFFF0);
  corelib::StoreBE<int16_t>(file.data() + nodeTable, int16_t(file.size() / 4));
  // Reads are checked against the saved length. With the header's new value node 0 would seem to
  // be in range and be read past the buffer.
  EXPECT_EQ(map.Length(), file.size());
  PathNode n;
  EXPECT_FALSE(map.Node(0, n));
}
