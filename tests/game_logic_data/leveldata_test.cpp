// Level data resources into the level data record, the common data and the drop tables.
#include "gamerecords/leveldata.h"

#include <cstring>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/random.h"
#include "fixture.h"
#include "gamerecords/gamesettings.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "system/assettable.h"
#include "testing/memorystreamfile.h"
#include "writers/resourcestream.h"

namespace gamedata_test {
namespace {

using Velmora::ResourceManager;
using Bytes = std::vector<uint8_t>;
using namespace tools;

uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }

class LevelData : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    Level::InitClass();
    Level::Reset();  // a fresh record for every test
  }
  void TearDown() override {
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    DataTest::TearDown();
  }
  // The handlers register once per program; the ids stay the same across Reset.
  // `whileLoaded` runs before the stream's memory goes: text fields point into it.
  template <typename Check = void (*)()>
  static void Read(
      const Bytes& image, Check whileLoaded = [] {}) {
    MemoryStreamFile file(image);
    ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
    for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
    EXPECT_FALSE(ResourceManager::HasFailed(*s));
    whileLoaded();
    ResourceManager::Terminate(*s);
  }
};

const Bytes kTracer = {1, 2, 3, 4, 5, 6, 7};
const Bytes kPropertyBlock = {9, 8, 7, 6, 5, 4, 3, 2, 1};

Bytes LevelStream(int compartments) {
  const uint32_t assetType = Crc("TextureBlobType");
  std::vector<StreamField> fields = {
      CRCField(Crc("BulletTracer"), 0x7777),   // asset
      FloatField(Crc("FarClip"), 850.5f),      // float
      IntField(Crc("FogColor_G"), 0x1234),     // int
      IntField(Crc("Health_Flash_R"), 0x1ff),  // byte
      CRCField(0x29BFDA50, Crc("soldier_a")),  // name id
      TextField(0x8EEEF1F3, "sky_evening"),    // text
      CRCField(0x24812150, 0x8888),            // asset and size
      IntField(0x82D02842, 1),                 // accepted and ignored
      IntField(Crc("NoSuchField"), 1),         // unknown
  };
  for (int i = 0; i < compartments; ++i) fields.push_back(IntField(Crc("Compartment"), 10 + i));
  return WriteResourceStream({
      {0x7777, assetType, {AssetField(0, kTracer)}},
      {0x8888, assetType, {AssetField(0, kPropertyBlock)}},
      {1, Crc("LevelSpecificDataType"), fields},
      {2, Crc("CommonDataType"), {IntField(0x26924DAC, 40), FloatField(0xD395A060, 0.25f)}},
  });
}

TEST_F(LevelData, FieldsOfEveryKindFillTheRecord) {
  const Level::LevelSpecificData* data = Level::GetLevelData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->m_healthFlashA, 255);
  Read(LevelStream(3), [&] { EXPECT_STREQ(data->m_field25, "sky_evening"); });
  ASSERT_NE(data->m_bulletTracer.data, nullptr);
  EXPECT_EQ(0, std::memcmp(data->m_bulletTracer.data, kTracer.data(), kTracer.size()));
  EXPECT_FLOAT_EQ(data->m_farClip, 850.5f);
  EXPECT_EQ(data->m_fogColorG, 0x1234);
  EXPECT_EQ(data->m_healthFlashR, 0xff);
  EXPECT_EQ(data->m_field77, Crc("soldier_a"));
  ASSERT_NE(data->m_propertyBlock.data, nullptr);
  EXPECT_EQ(data->m_propertyBlock.size, kPropertyBlock.size());
  EXPECT_EQ(0, std::memcmp(data->m_propertyBlock.data, kPropertyBlock.data(), kPropertyBlock.size()));
  EXPECT_EQ(data->m_numCompartments, 3);
  EXPECT_EQ(data->m_compartments[2], 12);
  EXPECT_EQ(Level::GetCommonData()->m_value, 40);
  EXPECT_FLOAT_EQ(Level::GetCommonData()->m_scale, 0.25f);
}

// The words the object, weapon and animation modules read when a level starts: the pool counts
// (signed: a count that is not positive makes those modules take their defaults), the animation
// bank's block with its size, and the tracer and team-icon shape files (null when not named).
TEST_F(LevelData, TheWordsTheGameModulesReadAtLevelStart) {
  const Bytes bank = {0xA, 0xB, 0xC, 0xD, 0xE};
  const Bytes icon = {3, 1, 4};
  const uint32_t assetType = Crc("TextureBlobType");
  Read(WriteResourceStream({
      {0x5151, assetType, {AssetField(0, bank)}},
      {0x5252, assetType, {AssetField(0, icon)}},
      {1,
       Crc("LevelSpecificDataType"),
       {IntField(0x9598F4C0, 30), IntField(0x2C6B51C2, -1), IntField(0x53DEF1AB, 0),  // animated-object pools
        IntField(0xBA4D4984, 64), IntField(0xF4D7725E, 12),                           // static-object pools
        CRCField(0x5A162E87, 0x5151),                                                 // "AnimationBank"
        CRCField(0x61A6DC07, 0x5252)}},                                               // "AlliedIcon"
  }));
  const Level::LevelSpecificData* data = Level::GetLevelData();
  EXPECT_EQ(data->m_soldierCount, 30);
  EXPECT_EQ(data->m_avatarBodyCount, -1);
  EXPECT_EQ(data->m_playerWeaponCount, 0);
  EXPECT_EQ(data->m_staticObjectCount, 64);
  EXPECT_EQ(data->m_thrownObjectCount, 12);
  ASSERT_NE(data->m_animationBank.data, nullptr);
  EXPECT_EQ(data->m_animationBank.size, bank.size());
  EXPECT_EQ(0, std::memcmp(data->m_animationBank.data, bank.data(), bank.size()));
  ASSERT_NE(data->m_alliedIcon, nullptr);
  EXPECT_EQ(0, std::memcmp(data->m_alliedIcon, icon.data(), icon.size()));
  EXPECT_EQ(data->m_axisIcon, nullptr);
  EXPECT_EQ(data->m_bulletTracer.data, nullptr);
}

// The record holds four compartment values; more are dropped, and the next resource starts again.
TEST_F(LevelData, MoreThanFourCompartmentsAreIgnored) {
  const Level::LevelSpecificData* data = Level::GetLevelData();
  Read(LevelStream(6));
  EXPECT_EQ(data->m_numCompartments, 4);
  EXPECT_EQ(data->m_compartments[3], 13);
  Read(LevelStream(1));
  EXPECT_EQ(data->m_numCompartments, 1);
  EXPECT_EQ(data->m_compartments[0], 10);
}

StreamResource DropTable(uint32_t side, float nothing, float canteen, float grenade, float weapon,
                         std::vector<float> ammo) {
  const uint32_t defs[5] = {0x26E24565, 0xBFEB14DF, 0xC8EC2449, 0x5688B1EA, 0x218F817C};
  const uint32_t weights[5] = {0xAC7C4B7A, 0x35751AC0, 0x42722A56, 0xDC16BFF5, 0xAB118F63};
  StreamResource r{side, Crc("DropItemTableType"), {}};
  r.fields = {FloatField(Crc("NothingPercent"), nothing), FloatField(Crc("CanteenPercent"), canteen),
              FloatField(Crc("GrenadePercent"), grenade), FloatField(Crc("WeaponPercent"), weapon)};
  for (size_t i = 0; i < ammo.size(); ++i) {
    r.fields.push_back(CRCField(defs[i], 0x100 + uint32_t(i)));
    r.fields.push_back(FloatField(weights[i], ammo[i]));
  }
  return r;
}

// GetWeightedDropObject and GetAmmoCRC take the side's name id and find its table themselves,
// where the soldiers' form names the table and the team: a soldier's table is its team's.
TEST_F(LevelData, DropTablesDrawWithTheSeededGenerator) {
  // The weapon weight starts at 100 until a table is read.
  EXPECT_FLOAT_EQ(Level::GetLevelData()->m_dropTables[1].m_weights[DropItemTable::DROP_WEAPON], 100.0f);
  Read(WriteResourceStream({DropTable(DROPTABLE_ALLIED, 10, 20, 0, 0, {30, 40}),
                            DropTable(DROPTABLE_AXIS, 0, 0, 5, 0, {}), DropTable(0x1234, 1, 1, 1, 1, {})}));
  const DropItemTable& allied = Level::GetLevelData()->m_dropTables[1];
  EXPECT_FLOAT_EQ(allied.m_weights[DropItemTable::DROP_AMMO], 70.0f);
  EXPECT_EQ(allied.m_ammo[1].pickupType, -1);
  EXPECT_EQ(Level::GetAmmoCRC(DROPTABLE_ALLIED, 1), 0x101u);
  EXPECT_EQ(Level::GetAmmoCRC(0x1234, 1), 0u);

  // Replay the generator to know each draw in [0, 100): <= 10 nothing, <= 30 canteen, else ammo.
  MathFunSRandom(1234);
  std::vector<float> draws;
  for (int i = 0; i < 40; ++i) draws.push_back(MathFunRandomReal(0.0f, 100.0f));
  for (int difficulty : {1, 3}) {
    g_GameSettings.SetDifficulty(difficulty);
    MathFunSRandom(1234);
    for (float r : draws) {
      const int expected = r <= 10.0f ? 0 : r <= 30.0f ? (difficulty == 3 ? 0 : 1) : 4;
      EXPECT_EQ(Level::GetWeightedDropObject(DROPTABLE_ALLIED), expected) << r;
    }
  }
  // The axis table only drops grenades; an unknown side drops nothing.
  EXPECT_EQ(Level::GetWeightedDropObject(DROPTABLE_AXIS), DropItemTable::DROP_GRENADE);
  EXPECT_EQ(Level::GetWeightedDropObject(0x1234), 0);
}

TEST_F(LevelData, RandomAmmoFollowsThePickupTypes) {
  Read(WriteResourceStream({DropTable(DROPTABLE_AXIS, 0, 0, 0, 0, {30, 10})}));
  // Without pickup types neither type is present: typeA.
  EXPECT_EQ(Level::GetRandomAmmo(DROPTABLE_AXIS, 7, 8), 7u);
  Level_SetPickupTypeLookup([](uint32_t def) { return int32_t(def == 0x100 ? 7 : def == 0x101 ? 8 : 9); });
  Level::Reset();
  Read(WriteResourceStream({DropTable(DROPTABLE_AXIS, 0, 0, 0, 0, {30, 10})}));
  MathFunSRandom(99);
  int b = 0;
  for (int i = 0; i < 400; ++i) b += Level::GetRandomAmmo(DROPTABLE_AXIS, 7, 8) == 8;
  EXPECT_GT(b, 60);  // weight 10 of 40
  EXPECT_LT(b, 140);
  Level_SetPickupTypeLookup(nullptr);
}

}  // namespace
}  // namespace gamedata_test
