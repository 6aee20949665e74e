// A level's resource stream from arbitrary bytes through the level's own handlers: level data
// and common data, drop tables, the name table, occluders, and the asset, XML document and
// animation-graph payloads of the default handlers. Every resource is taken or refused without
// a read outside the stream, and the records they fill stay inside their bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compartment/occluder.h"
#include "corelib/crc32.h"
#include "fuzz_seeds.h"
#include "fuzz_stream.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/filetypeanimationgraph.h"
#include "loading/resourcemanager/filetypexml.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "writers/resourcestream.h"

using Velmora::ResourceManager;

namespace {

volatile uint32_t g_sink;

// The payload handlers hand over whole documents and graphs: every byte is touched.
void ReadDocument(const char* buffer, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += uint8_t(buffer[i]);
  g_sink = sum;
}

void LoadGraph(const void* data, uint32_t size, const char* fileName) {
  uint32_t sum = uint32_t(std::strlen(fileName));
  for (uint32_t i = 0; i < size; ++i) sum += static_cast<const uint8_t*>(data)[i];
  g_sink = sum;
}

uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }

bool SetUp() {
  // The asset table's sections live in the registry.
  if (!System::Registry::Manager::InitClass() || !System::AssetTable::InitClass()) return false;
  Loading::ResourceManager::DefaultType::InitClass();
  Loading::ResourceManager::FileTypeXML::SetDocumentReader(&ReadDocument);
  Loading::ResourceManager::FileTypeAnimationGraph::SetGraphLoader(&LoadGraph);
  Level::InitClass();
  GameplayStatManager::InitClass();
  SphericalCardOccluderManager::InitClass();
  return true;
}

}  // namespace

// Seeds: one resource of every type the level's handlers take, with fields of each kind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  using namespace tools;
  const std::vector<uint8_t> tracer = {1, 2, 3, 4, 5, 6, 7};
  const std::string document = "<Game><Level NAME=\"1_1\"/></Game>";
  const std::vector<uint8_t> documentBytes(document.begin(), document.end());
  const uint32_t pairs[] = {0x70, 0x300, 0x71, 0x100};
  const float position[] = {0, 50, 0};
  std::vector<StreamResource> resources = {
      {0x7777, Crc("TextureBlobType"), {AssetField(0, tracer)}},
      {1,
       Crc("LevelSpecificDataType"),
       {CRCField(Crc("BulletTracer"), 0x7777), FloatField(Crc("FarClip"), 850.5f), IntField(Crc("FogColor_G"), 0x1234),
        IntField(Crc("Health_Flash_R"), 0x1ff), TextField(0x8EEEF1F3, "sky_evening"), IntField(Crc("Compartment"), 10),
        IntField(Crc("Compartment"), 11)}},
      {2, Crc("CommonDataType"), {IntField(0x26924DAC, 40), FloatField(0xD395A060, 0.25f)}},
      {3,
       Crc("DropItemTableType"),
       {FloatField(Crc("NothingPercent"), 10), FloatField(Crc("WeaponPercent"), 20), CRCField(0x26E24565, 0x100),
        FloatField(0xAC7C4B7A, 30)}},
      {4, Crc("NameTableType"), {WordsField(NameManager::kNameField, kStreamCRCArray, pairs)}},
      {5,
       Crc("SphericalCardOccluderType"),
       {FloatsField(0xBF5A86A3, position), FloatField(0x3CD06B6C, 10), IntField(0xCC02ADB0, 1)}},
      {6, Crc("FileTypeXML"), {AssetField(1, documentBytes)}},
      {7, Crc("FileTypeAnimationGraph"), {TextField(Crc("Filename"), "soldier_idle.asg"), AssetField(3, tracer)}},
  };
  fuzzseeds::Write(folder, "every_type", WriteResourceStream(resources));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  fuzzseeds::RequireSetUp(ready, "level_stream");
  if (size > (1 << 20)) return 0;
  Level::Reset();
  MemoryStreamFile file({data, size});
  ResourceManager::StreamInstance* s = fuzzseeds::ReadStream(file);
  // The level's own handler took its data: the stream got past its header and type table.
  if (!ResourceManager::HasFailed(*s) && Level::GetLevelData()) fuzzseeds::PassedFirstCheck();
  if (const Level::LevelSpecificData* level = Level::GetLevelData()) {
    if (level->m_numCompartments < 0 || level->m_numCompartments > Level::LevelSpecificData::kMaxCompartments)
      __builtin_trap();
  }
  ResourceManager::Terminate(*s);
  System::AssetTable::Shutdown();
  System::AssetTable::InitClass();
  Loading::ResourceManager::DefaultType::Shutdown();
  return 0;
}
