// The level property block and prop tree: blocks written by the tools read back through flex
// properties (typed fields, defaults for absent keys, class chains, lists, strings), the other
// converted tables, and malformed blocks refused before anything is converted.

#include "ai_script/propertyblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "ai/pathfindermanager.h"
#include "ai_script/bsobject.h"
#include "corelib/crc32.h"
#include "fixture.h"
#include "writers/navblock.h"
#include "writers/propertyblock.h"

namespace {

using tools::PropClassDef;
using tools::PropertyBlockWriter;
using tools::PropRecordDef;

// Keys as the game uses them; two sort as negative signed values.
constexpr int32_t kTeam = 0x11d3633a;
constexpr int32_t kRadius = 0x3cd06b6c;
constexpr int32_t kScript = 0x58f42855;
// The literal is above 0x7fffffff, so it is cast to give the negative int32_t with the same bits.
constexpr int32_t kGroups = int32_t(0xac016bc1);
constexpr int32_t kAlias = int32_t(0xe16c6b94);
// No class built here defines this key, so a lookup with it has to run through the whole class
// chain and fail.
constexpr int32_t kAbsent = 0x12345678;

// Record words are uint32_t, so a float goes in as its bit pattern: 2.5f becomes 0x40200000.
// Copying the bytes avoids reading a float through a pointer of another type.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Base {team, radius, script, groups}; Spawner : Base {own team at another word, alias}.
// Records: "Spawn1" a Spawner with two groups, "Plain" a Base whose list is stored as -1 and
// whose script text is index 0, "Orphan" of a class that was never defined.
std::vector<uint8_t> SampleBlock(PropertyBlockWriter& w) {
  // Each field is key, type, byte offset into the record's words. Type 1 is a plain word, 2 a
  // string index and 6 a list. An offset of 12 therefore means words[3].
  w.AddClass(PropClassDef{"Base", "", {{kTeam, 1, 0}, {kRadius, 1, 4}, {kScript, 2, 8}, {kGroups, 6, 12}}});
  // Offsets count from the start of the record's words, not from the end of the parent's part, so
  // team at 16 is words[4] and alias at 20 is words[5]. Base's own team stays at words[0].
  w.AddClass(PropClassDef{"Spawner", "Base", {{kTeam, 1, 16}, {kAlias, 1, 20}}});
  uint32_t script = w.String("BasicTrigger");
  PropRecordDef spawn{"Spawn1", "Spawner"};
  // Three rows of rotation, then the position: row 0 is {0, 1, 0}, row 1 is {-1, 0, 0}, row 2 is
  // {0, 0, 1} and the position is {10, 20, 30}.
  spawn.placement = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
  // Both teams are filled with different values, 1 for Base's and 2 for Spawner's, so a lookup
  // that picks the wrong one shows up.
  spawn.words = {1, Bits(2.5f), script, 0, 2, uint32_t(-7)};
  // The 3 is the index of the word that is to refer to this list. That word is given as 0 above
  // and holds the list's offset in the block once built.
  spawn.lists = {{3, {0x4f1066fb, 77}}};
  w.AddRecord(spawn);
  PropRecordDef plain{"Plain", "Base"};
  plain.words = {5, Bits(1.0f), 0, 0xffffffffu};
  w.AddRecord(plain);
  w.AddRecord(PropRecordDef{"Orphan", "NoSuchClass", {}, {9}});
  return w.Build();
}

// The record database, the header pointer and the string table are globals, so a load left in
// place would show in the next test. ExpectRefused in particular counts on starting with no
// records and null pointers.
class PropertyBlock : public ::testing::Test {
 protected:
  // Loading makes trigger objects too; they go first.
  void TearDown() override {
    BSFreeAllBSObject();
    FreePropertyMemory();
  }
  // Gives a null property for an index past the last record, which AbsentFieldsGiveTheirDefaults
  // checks with Record(5) on a block of three records.
  FlexProp Record(int i) {
    FlexProp p;
    FlexPropDatabase::GetPropertyByIndex(i, p);
    return p;
  }
};

TEST_F(PropertyBlock, TypedFieldsReadBackThroughTheClassChain) {
  PropertyBlockWriter w;
  ArenaBlock block(SampleBlock(w));
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  // Orphan is counted too: an undefined class does not make the block malformed, it only leaves
  // that record without fields.
  ASSERT_EQ(FlexPropDatabase::GetNumProperties(), 3);

  FlexProp spawn = Record(0);
  EXPECT_STREQ(spawn.GetName(), "Spawn1");
  EXPECT_STREQ(spawn.GetTheClassName(), "Spawner");
  EXPECT_STREQ(spawn.GetClassInfo().GetParent().GetName(), "Base");
  EXPECT_TRUE(spawn.GetClassInfo().GetParent().GetParent().IsNull());
  EXPECT_EQ(spawn.GetInt(kTeam), 2);  // the class's own field hides the parent's
  EXPECT_EQ(spawn.GetInt(kAlias), -7);
  EXPECT_FLOAT_EQ(spawn.GetFloat(kRadius), 2.5f);
  EXPECT_STREQ(spawn.GetString(kScript), "BasicTrigger");
  EXPECT_EQ(spawn.GetFieldType(kScript), 2u);
  const FlexPropList* groups = spawn.GetList(kGroups);
  ASSERT_EQ(groups->GetCount(), 2);
  // Contains looks for a value, not a position: 77 is the second item, and 78 is merely its
  // neighbour in value.
  EXPECT_TRUE(groups->Contains(0x4f1066fb));
  EXPECT_TRUE(groups->Contains(77));
  EXPECT_FALSE(groups->Contains(78));

  // The record stores twelve floats, the matrix has sixteen. The last column is filled in on
  // reading, 0 for the rotation rows and 1 for the position row.
  CMatrix m;
  spawn.GetMatrix(m);
  EXPECT_EQ(m.m[0][1], 1.0f);
  EXPECT_EQ(m.m[1][0], -1.0f);
  EXPECT_EQ(m.m[3][0], 10.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[2][3], 0.0f);
  CVector3 pos;
  spawn.GetPosition(pos);
  EXPECT_EQ(pos.z, 30.0f);

  FlexProp plain = Record(1);
  EXPECT_EQ(plain.GetList(kGroups), &g_EmptyFlexPropList);  // stored as -1
  EXPECT_EQ(plain.GetString(kScript), nullptr);             // index 0, unlike an absent field
  // Plain's team is 5, so a bool is true for a non-zero word and not just for 1.
  EXPECT_TRUE(plain.GetBool(kTeam));
}

TEST_F(PropertyBlock, AbsentFieldsGiveTheirDefaults) {
  PropertyBlockWriter w;
  ArenaBlock block(SampleBlock(w));
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  for (int i : {0, 2}) {  // a missing key, and a record whose class was never loaded
    FlexProp p = Record(i);
    // Orphan does hold a word, 9, where team would be. With no class to describe it, the lookup
    // must still give the default and not that 9.
    int32_t key = i == 0 ? kAbsent : kTeam;
    EXPECT_EQ(p.GetDataPtr(key), nullptr);
    EXPECT_FALSE(p.IsFieldValid(key));
    EXPECT_EQ(p.GetFieldType(key), 0u);
    EXPECT_EQ(p.GetInt(key), 0);
    EXPECT_EQ(p.GetEnum(key), 0u);
    EXPECT_EQ(p.GetFloat(key), 0.0f);
    EXPECT_FALSE(p.GetBool(key));
    // An absent string reads as "", while a present one with index 0 reads as nullptr, so callers
    // have to handle both.
    EXPECT_STREQ(p.GetString(key), "");
    // The address is compared, not just the count: absent lists share this one object, so callers
    // can use the result without a null check.
    EXPECT_EQ(p.GetList(key), &g_EmptyFlexPropList);
  }
  EXPECT_TRUE(Record(2).GetClassInfo().IsNull());
  EXPECT_STREQ(Record(2).GetTheClassName(), "");
  EXPECT_TRUE(Record(5).IsNull());
}

TEST_F(PropertyBlock, NegativeKeysNeedTheSignedOrder) {
  PropertyBlockWriter w;
  // Keys on both sides of zero: an unsigned order would put the negative ones last.
  std::vector<tools::PropFieldDef> fields;
  std::vector<uint32_t> words;
  // The keys are deliberately out of order. Sorted as signed values they run 0x80000001, kGroups +
  // 1, kAlias, -5, 3, 0x7fffffff.
  const int32_t keys[] = {int32_t(0x80000001), -5, 3, 0x7fffffff, kGroups + 1, kAlias};
  for (uint32_t i = 0; i < std::size(keys); ++i) {
    // Field i sits at byte 4 * i and holds 100 + i, so the value read tells which field was found.
    // Key -5 is at index 1, for example, and must read 101.
    fields.push_back({keys[i], 1, 4 * i});
    words.push_back(100 + i);
  }
  w.AddClass(PropClassDef{"Keys", "", fields});
  w.AddRecord(PropRecordDef{"k", "Keys", {}, words});
  ArenaBlock block(w.Build());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  for (uint32_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(Record(0).GetInt(keys[i]), int32_t(100 + i)) << keys[i];
}

TEST_F(PropertyBlock, LaterClassOfTheSameNameIsUsed) {
  PropertyBlockWriter w;
  w.AddClass(PropClassDef{"Dup", "", {{kTeam, 1, 0}}});
  w.AddClass(PropClassDef{"Dup", "", {{kTeam, 1, 4}}});
  // Child has no fields of its own, so its team comes through the parent name and shows which Dup
  // that name leads to.
  w.AddClass(PropClassDef{"Child", "Dup", {}});
  w.AddRecord(PropRecordDef{"a", "Dup", {}, {1, 2}});
  w.AddRecord(PropRecordDef{"b", "Child", {}, {1, 2}});
  ArenaBlock block(w.Build());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  // The words are {1, 2}. The first Dup reads byte 0 and would give 1, the second reads byte 4 and
  // gives 2.
  EXPECT_EQ(Record(0).GetInt(kTeam), 2);
  EXPECT_EQ(Record(1).GetInt(kTeam), 2);
  // Classes are looked up by the CRC32 of their name. The lookup must lead to the very class the
  // record uses, hence the comparison of pointers.
  EXPECT_EQ(FlexPropDatabase::FindClass(Qel::CRC32::CalcString("Dup")), Record(0).GetClassInfo().GetFormat());
}

TEST_F(PropertyBlock, OtherTablesAndTheRestart) {
  PropertyBlockWriter w;
  // The path block is taken up for version 13 and left alone for 12, so the g_pAStarHeader check
  // below needs this version.
  w.SetVersion(13);
  tools::IrradianceVolumeDef empty, lit;
  lit.priority = 3;
  lit.nodes.resize(2);
  // Children are node indexes. Slot 1 is the greater side, so node 0 must end up with m_kdGreater
  // at node 1, while the untouched slot 0 must give a null m_kdLess.
  lit.nodes[0].children[1] = 1;
  lit.nodes[1].triangles = {0, 1, 1};
  w.AddIrradianceVolume(empty);
  w.AddIrradianceVolume(lit);
  // SampleBlock adds its classes and records to the same writer, so the volumes added above are
  // built into the same block.
  ArenaBlock block(SampleBlock(w));
  uint8_t pathBlock[8] = {};
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), pathBlock, sizeof pathBlock, false));
  EXPECT_EQ(g_pAStarHeader, pathBlock);
  EXPECT_EQ(g_uNumLightVolumes, 2);
  ASSERT_NE(g_pLightVolumes, nullptr);
  EXPECT_FALSE(g_pLightVolumes[0].m_nodes);  // node count 0: left unresolved
  const BPDIrradianceNode* nodes = g_pLightVolumes[1].m_nodes.get();
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(g_pLightVolumes[1].m_priority, 3u);
  EXPECT_EQ(nodes[0].m_kdGreater.get(), &nodes[1]);
  EXPECT_FALSE(nodes[0].m_kdLess);
  EXPECT_EQ(nodes[1].m_triangles.get()[2], 1);
  EXPECT_EQ(g_pBPDHeader->numTextures, 0);
  EXPECT_EQ(corelib::LoadLE<uint32_t>(&g_pBPDHeader->textures), 0u);  // count 0: left unresolved

  // A restart keeps the converted block and the loaded records; as in the level loop, the
  // behaviour objects go first.
  std::vector<uint8_t> converted(block.data(), block.data() + block.size());
  // The trigger objects made by the first load are released before the second load makes its own.
  BSFreeAllBSObject();
  // The last argument marks a restart. The block was converted in place by the first load, so
  // converting it again would take finished values for raw ones. The byte comparison below shows
  // that it was left as it stood.
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, true));
  EXPECT_EQ(0, std::memcmp(converted.data(), block.data(), converted.size()));
  EXPECT_STREQ(Record(0).GetName(), "Spawn1");
}

TEST_F(PropertyBlock, OtherVersionsImportNoPathNetwork) {
  tools::NavBlockWriter paths;
  // Two squares of side 10, side by side, give the two areas expected when the network is
  // imported.
  paths.AddSquare(0, 0, 10);
  paths.AddSquare(10, 0, 10);
  ArenaBlock pathBlock(paths.Build());
  for (uint32_t version : {12u, 13u}) {
    PropertyBlockWriter w;
    w.SetVersion(version);
    ArenaBlock block(SampleBlock(w));
    ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), pathBlock.data(), pathBlock.size(), false));
    // The block loads for both versions. Only the path network depends on the version: 13 takes it
    // up, 12 leaves the header null and the area count at 0.
    EXPECT_EQ(g_pAStarHeader, version == 13 ? pathBlock.data() : nullptr);
    EXPECT_EQ(AI::Pathfinding::CAreaPathNode::GetNumAreas(), version == 13 ? 2 : 0);
    // Each pass loads anew, so the clean-up cannot wait for TearDown. The trigger objects go
    // before the property memory, and the pathfinder is shut down here because TearDown does not
    // do it.
    BSFreeAllBSObject();
    FreePropertyMemory();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
}

TEST_F(PropertyBlock, LightVolumeCountReachesTheRendererModulo65536) {
  PropertyBlockWriter w;
  // 65537 is 65536 + 1, so a count kept in sixteen bits comes out as 1. The volumes have no nodes,
  // as only their number matters.
  for (int i = 0; i < 65537; ++i) w.AddIrradianceVolume({});
  ArenaBlock block(w.Build());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  EXPECT_EQ(g_uNumLightVolumes, 1);
}

TEST_F(PropertyBlock, AVolumeCountWithoutATableNamesNoVolume) {
  PropertyBlockWriter w;
  std::vector<uint8_t> bytes = w.Build();
  // The header keeps the volume table's offset at byte 56 and its count at byte 60. Only the count
  // is changed, to 3, in a block written without volumes. The load must succeed and report 0
  // volumes, so that nobody indexes a null table.
  corelib::StoreLE<uint32_t>(bytes.data() + 60, 3);
  ArenaBlock block(bytes);
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  EXPECT_EQ(g_pLightVolumes, nullptr);
  EXPECT_EQ(g_uNumLightVolumes, 0);
}

// Malformed blocks.

void PutLE(std::vector<uint8_t>& b, size_t at, uint32_t v) { corelib::StoreLE<uint32_t>(b.data() + at, v); }
// Reads an offset or count already in the block, so that damage can be aimed at the thing it
// refers to.
uint32_t GetLE(const std::vector<uint8_t>& b, size_t at) { return corelib::LoadLE<uint32_t>(b.data() + at); }

// The loader works on its own copy, so the caller's bytes remain as the reference. Equal bytes
// after a refusal show that every check came before the first conversion, and the null globals
// show that nothing was published from the refused block.
void ExpectRefused(const std::vector<uint8_t>& bytes, const char* what) {
  ArenaBlock block(bytes);
  EXPECT_FALSE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false)) << what;
  EXPECT_EQ(0, std::memcmp(bytes.data(), block.data(), bytes.size())) << what << ": converted anyway";
  EXPECT_EQ(FlexPropDatabase::GetNumProperties(), 0) << what;
  EXPECT_EQ(g_pBPDHeader, nullptr) << what;
  EXPECT_EQ(g_pStringTable, nullptr) << what;
}

TEST_F(PropertyBlock, MalformedBlocksAreRefusedUnconverted) {
  PropertyBlockWriter w;
  const std::vector<uint8_t> good = SampleBlock(w);
  // The writer knows these positions once the block is built, so they are read after SampleBlock.
  // The damage below is placed relative to them.
  const uint32_t strings = w.stringArea, classes = w.classTable, records = w.recordTable;
  // The string area starts with its entry count. Indexes start at 0, so the count itself is the
  // first index that is out of range.
  const uint32_t stringCount = GetLE(good, strings);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Header words hit here: texture table 32 and count 36, volume table 56 and count 60, class
  // table 64 and count 68, record count 76, string table 84. A class has its name at 0, length at
  // 4 and field count at 12. A record has its class at 4, its length at 8 and its words from 60. A
  // length of 60 + 12 thus leaves three words and cuts off the list word at byte 12. The string
  // count 0x40000000 times four bytes is 2^32, which wraps to 0 in 32 bits.
  const Case cases[] = {
      {"shorter than the header", [](auto& b) { b.resize(100); }},
      {"string table past the end", [&](auto& b) { PutLE(b, 84, uint32_t(b.size())); }},
      {"string count too large", [&](auto& b) { PutLE(b, strings, 0x40000000); }},
      {"string offset past the end", [&](auto& b) { PutLE(b, strings + 8, 0x7fffffff); }},
      {"block cut short by one byte", [](auto& b) { b.resize(b.size() - 1); }},
      {"class name index beyond the table", [&](auto& b) { PutLE(b, classes, stringCount); }},
      {"class field count too large", [&](auto& b) { PutLE(b, classes + 12, 0x20000000); }},
      {"class length past the end", [&](auto& b) { PutLE(b, classes + 4, 0x10000000); }},
      {"negative class count", [&](auto& b) { PutLE(b, 68, 0xffffffff); }},
      {"record count beyond the records", [&](auto& b) { PutLE(b, 76, 1000); }},
      {"record length below its header", [&](auto& b) { PutLE(b, records + 8, 12); }},
      {"field outside its record", [&](auto& b) { PutLE(b, records + 8, 60 + 12); }},
      {"list offset past the end", [&](auto& b) { PutLE(b, records + 60 + 12, uint32_t(b.size())); }},
      {"list count past the end", [&](auto& b) { PutLE(b, GetLE(b, records + 60 + 12), 0x01000000); }},
      {"list over a string text", [&](auto& b) { PutLE(b, records + 60 + 12, GetLE(b, strings + 8) + strings); }},
      {"record class index beyond the table", [&](auto& b) { PutLE(b, records + 4, 0x1000); }},
      {"texture table past the end", [&](auto& b) { PutLE(b, 36, 4), PutLE(b, 32, uint32_t(b.size()) - 4); }},
      {"irradiance table past the end", [&](auto& b) { PutLE(b, 56, 200), PutLE(b, 60, 1000); }},
      {"class table over the header", [&](auto& b) { PutLE(b, 64, 0); }},
  };
  for (const Case& c : cases) {
    // Damage is done to a fresh copy, so each refusal is due to its own case alone.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    ExpectRefused(bad, c.what);
  }
}

TEST_F(PropertyBlock, ParentLoopIsRefused) {
  PropertyBlockWriter w;
  // Each class names the other as its parent, so a walk up the chain from A would not end. The
  // loop has to be found at load time, because field lookups follow that chain.
  w.AddClass(PropClassDef{"A", "B", {}});
  w.AddClass(PropClassDef{"B", "A", {}});
  w.AddRecord(PropRecordDef{"a", "A"});
  ExpectRefused(w.Build(), "parent loop");
}

// Whatever the damage, loading either refuses, leaving the block as it was and nothing loaded,
// or succeeds with every text and list it hands out lying inside the block (the checked build
// also catches any stray access on the way).
TEST_F(PropertyBlock, RandomDamageNeverEscapesTheBlock) {
  PropertyBlockWriter w;
  // Volumes, a texture, classes, records, lists and strings all go into one block, so random hits
  // can land in many kinds of table.
  w.SetVersion(13);
  tools::IrradianceVolumeDef lit;
  lit.nodes.resize(2);
  lit.nodes[0].children[0] = 1;
  lit.nodes[1].triangles = {0, 1, 0};
  w.AddIrradianceVolume(lit);
  w.AddTexture({1, 2, 3, 4});
  const std::vector<uint8_t> good = SampleBlock(w);
  // The seed is fixed, so a round number in a failure message leads to the same damage on the next
  // run.
  std::mt19937 rng(1234);
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = good;
    int hits = 1 + int(rng() % 4);
    for (int h = 0; h < hits; ++h) {
      // Stops at size - 4, so a four-byte write fits even at the last position. Rounding down to a
      // multiple of four only moves it further inside.
      size_t at = rng() % (bad.size() - 3);
      // Half of the hits change one byte. The others write an aligned word between 0 and size +
      // 63, which looks like a plausible offset or lands just past the end, where bounds checks
      // are most easily off by a little.
      if (rng() % 2)
        bad[at] = uint8_t(rng());
      else
        PutLE(bad, at & ~size_t(3), rng() % (bad.size() + 64));
    }
    ArenaBlock block(bad);
    const auto* begin = reinterpret_cast<const char*>(block.data());
    const char* end = begin + block.size();
    // A text inside the block ends inside it; one outside it can only be the empty default.
    const auto textInBlock = [&](const char* text) {
      if (!text) return true;
      if (text < begin || text >= end) return text[0] == 0;
      return std::memchr(text, 0, size_t(end - text)) != nullptr;
    };
    const auto listInBlock = [&](const FlexPropList* list) {
      if (list == &g_EmptyFlexPropList) return true;
      // A list is a four-byte count followed by four-byte items. With 12 bytes left, (12 - 4) / 4
      // allows two items. Dividing the space, instead of multiplying the count, keeps a huge count
      // from overflowing.
      const auto* at = reinterpret_cast<const char*>(list);
      if (at < begin || end - at < 4 || list->GetCount() < 0) return false;
      return (end - at - 4) / 4 >= list->GetCount();
    };
    if (!LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false)) {
      ASSERT_EQ(0, std::memcmp(bad.data(), block.data(), bad.size())) << "round " << round << ": converted anyway";
      ASSERT_EQ(FlexPropDatabase::GetNumProperties(), 0) << "round " << round;
      ASSERT_EQ(g_pBPDHeader, nullptr) << "round " << round;
    } else {
      ++loaded;
      for (int i = 0; i < FlexPropDatabase::GetNumProperties(); ++i) {
        FlexProp p = Record(i);
        // The keys are read whatever type the damaged class now gives them, so a plain word may be
        // asked for as a string or a list and must still yield something inside the block.
        for (int32_t key : {kTeam, kRadius, kScript, kGroups, kAlias}) {
          (void)p.GetInt(key);
          ASSERT_TRUE(textInBlock(p.GetString(key))) << "round " << round << " record " << i;
          const FlexPropList* list = p.GetList(key);
          ASSERT_TRUE(listInBlock(list)) << "round " << round << " record " << i;
          // The values do not matter. Reading each item makes the checked build look at every
          // access.
          for (int k = 0; k < list->GetCount(); ++k) (void)list->Get(k);
        }
        ASSERT_TRUE(textInBlock(p.GetTheClassName())) << "round " << round << " record " << i;
      }
    }
    // Done after refused rounds as well, so that the next round starts with zero records and a
    // null header, as its assertions expect.
    BSFreeAllBSObject();
    FreePropertyMemory();
  }
  // The damage is light enough that some blocks still load and are read through.
  EXPECT_GT(loaded, 0);
}

// Prop tree.

class PropTree : public ::testing::Test {
 protected:
  // Loading makes trigger objects too; they go first.
  void TearDown() override {
    BSFreeAllBSObject();
    BSFreeAllBSObject();
    FreePropertyMemory();
  }
};

// A node takes the split value, the axis (0 for X, 1 for Y), then the child at or below the split
// and the child above it. In 0xc000 | 2 the top bits mark a trigger that covers everything and the
// low bits hold its index, 2.
std::vector<uint8_t> TwoLeafTree() {
  using tools::PropTreeItem;
  // X <= 5: leaf A {1, 3}; X > 5: Y split at 0: leaf B {everywhere 2}, leaf C (empty).
  auto tree = PropTreeItem::Node(
      5.0f, 0, PropTreeItem::Leaf({1, 3}),
      PropTreeItem::Node(0.0f, 1, PropTreeItem::Leaf({uint16_t(0xc000 | 2)}), PropTreeItem::Leaf({})));
  return tools::BuildPropTree(*tree);
}

TEST_F(PropTree, PointsFindTheirLeaves) {
  ArenaBlock block(TwoLeafTree());
  ASSERT_TRUE(LoadPropBSPTree(block.data(), block.size(), false));
  const _PropBSPLeaf* a = PropBSPFindLeaf({5.0f, 9.0f, 0.0f});  // on the split: first child
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->numTriggers, 2u);
  EXPECT_EQ(a->GetTrigger(1), 3);
  EXPECT_EQ(a->list44.get(), reinterpret_cast<const be<uint16_t>*>(&a->list44));  // count 0: its own field
  // 6 is above 5, so the second child is taken. There -1 is not above 0, so its first child, leaf
  // B, is the answer.
  const _PropBSPLeaf* b = PropBSPFindLeaf({6.0f, -1.0f, 0.0f});
  ASSERT_EQ(b->numTriggers, 1u);
  EXPECT_TRUE(_PropBSPLeaf::CoversEverything(b->GetTrigger(0)));
  EXPECT_EQ(b->GetTrigger(0) & _PropBSPLeaf::kIndexMask, 2);
  // Same path on X, but 0.5 is above 0 and leads to the empty leaf. It is still a real leaf, not
  // null.
  const _PropBSPLeaf* c = PropBSPFindLeaf({6.0f, 0.5f, 0.0f});
  EXPECT_EQ(c->numTriggers, 0u);
  // The list pointer of an empty leaf is not null, so a reader has to go by the count and not by
  // the pointer.
  EXPECT_EQ(c->triggers.get(), reinterpret_cast<const be<uint16_t>*>(&c->triggers));

  // A restart keeps the converted tree.
  ASSERT_TRUE(LoadPropBSPTree(block.data(), block.size(), true));
  // The same leaf address as before the restart, so leaf pointers taken earlier still match.
  EXPECT_EQ(PropBSPFindLeaf({6.0f, -1.0f, 0.0f}), b);
}

TEST_F(PropTree, MalformedTreesAreRefused) {
  const std::vector<uint8_t> good = TwoLeafTree();
  // The root's offset is stored at byte 36, big-endian, unlike the little-endian property block.
  // Cutting the block to 30 bytes below therefore removes it.
  const uint32_t root = corelib::LoadBE<uint32_t>(good.data() + 36);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // In the root node the first child's offset is at byte 4 and the second's at byte 8, both
  // counted from the start of the block. Writing root into the second makes a cycle that a descent
  // could follow without end. The trigger count is the first word of a leaf, so the last case
  // follows the first child to leaf A and overwrites its 2 with 9999.
  const Case cases[] = {
      {"too short for the root offset", [](auto& b) { b.resize(30); }},
      {"root past the end", [&](auto& b) { corelib::StoreBE<uint32_t>(b.data() + 36, uint32_t(b.size())); }},
      {"child loops to the root", [&](auto& b) { corelib::StoreBE<uint32_t>(b.data() + root + 8, root); }},
      {"leaf as a child past the end", [&](auto& b) { b.resize(b.size() - 8); }},
      {"trigger count past the end",
       [&](auto& b) { corelib::StoreBE<uint32_t>(b.data() + corelib::LoadBE<uint32_t>(b.data() + root + 4), 9999); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    ArenaBlock block(bad);
    EXPECT_FALSE(LoadPropBSPTree(block.data(), block.size(), false)) << c.what;
    // As with property blocks, a refusal must come before any conversion, and the tree's head must
    // stay null so that lookups do not use a refused tree.
    EXPECT_EQ(0, std::memcmp(bad.data(), block.data(), bad.size())) << c.what;
    EXPECT_EQ(g_pPBSPHead, nullptr) << c.what;
  }
}

}  // namespace
