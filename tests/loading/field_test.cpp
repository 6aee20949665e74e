// What the owners of resource types read from a field: its words by index, its text, and zeros
// (with a debug print) for whatever lies outside the value, never the bytes behind it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "loading/resourcemanager/resourcemanager.h"

namespace {

using Velmora::ResourceManager;

// A field as the reader hands it over: the 12-byte header, the value, then the next field's
// bytes (0xEE), which no getter may reach.
std::vector<uint8_t> FieldBytes(uint32_t id, uint32_t type, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(12 + 4 * words.size() + 16, 0xEE);
  corelib::StoreBE<uint32_t>(&bytes[0], id);
  corelib::StoreBE<uint32_t>(&bytes[4], type);
  corelib::StoreBE<uint32_t>(&bytes[8], uint32_t(4 * words.size()));
  for (size_t i = 0; i < words.size(); ++i) corelib::StoreBE<uint32_t>(&bytes[12 + 4 * i], words[i]);
  return bytes;
}

// Runs a read with the debug print switched on; returns what it printed.
template <class Read>
std::string Printed(Read read) {
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  read();
  std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  return printed;
}

TEST(ResourceField, ElementsInsideTheValueAreReadAsTheirType) {
  const std::vector<uint32_t> words = {0xFFFFFFF7u, std::bit_cast<uint32_t>(2.5f), 0x12345678u};
  const std::vector<uint8_t> bytes = FieldBytes(0xABCD, ResourceManager::kFieldIntArray, words);
  const ResourceManager::Field field(bytes.data());
  EXPECT_EQ(field.GetID(), 0xABCDu);
  EXPECT_EQ(field.GetCount(), 3u);
  EXPECT_EQ(field.GetInt32(0), -9);
  EXPECT_EQ(field.GetFloat32(1), 2.5f);
  EXPECT_EQ(field.GetCRC(2), 0x12345678u);
}

TEST(ResourceField, AnElementPastTheValueReadsZeroWithAPrint) {
  const std::vector<uint8_t> bytes = FieldBytes(0x77, ResourceManager::kFieldFloatArray, {0x3F800000u, 0x40000000u});
  const ResourceManager::Field field(bytes.data());
  struct Case {
    const char* getter;
    uint32_t index;
    float (*read)(const ResourceManager::Field&, uint32_t);
  };
  const Case cases[] = {
      {"GetCRC", 2, [](const ResourceManager::Field& f, uint32_t i) { return float(f.GetCRC(i)); }},
      {"GetInt32", 2, [](const ResourceManager::Field& f, uint32_t i) { return float(f.GetInt32(i)); }},
      {"GetFloat32", 2, [](const ResourceManager::Field& f, uint32_t i) { return f.GetFloat32(i); }},
      // An index whose byte offset wraps 32 bits must not come back inside the value.
      {"GetCRC", 0x40000000u, [](const ResourceManager::Field& f, uint32_t i) { return float(f.GetCRC(i)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.getter) + " " + std::to_string(c.index));
    float value = -1;
    const std::string printed = Printed([&] { value = c.read(field, c.index); });
    EXPECT_EQ(value, 0.0f);
    EXPECT_NE(printed.find("field 00000077 has no element"), std::string::npos) << printed;
  }
  // The last element inside the value is read without a word said.
  float last = 0;
  EXPECT_EQ(Printed([&] { last = field.GetFloat32(1); }), "");
  EXPECT_EQ(last, 2.0f);
}

TEST(ResourceField, AnEmptyValueAndAnUnterminatedTextGiveNothing) {
  const std::vector<uint8_t> empty = FieldBytes(0x5, ResourceManager::kFieldIntArray, {});
  EXPECT_EQ(ResourceManager::Field(empty.data()).GetCount(), 0u);
  EXPECT_EQ(ResourceManager::Field(empty.data()).GetInt32(0), 0);
  // "ABCDEFGH" with no NUL: the text would run into the next field.
  const std::vector<uint8_t> text = FieldBytes(0x6, 1, {0x41424344u, 0x45464748u});
  const char* read = nullptr;
  const std::string printed = Printed([&] { read = ResourceManager::Field(text.data()).GetString(); });
  EXPECT_STREQ(read, "");
  EXPECT_NE(printed.find("holds no terminated text"), std::string::npos) << printed;
  const std::vector<uint8_t> terminated = FieldBytes(0x6, 1, {0x41420000u});
  EXPECT_STREQ(ResourceManager::Field(terminated.data()).GetString(), "AB");
}

// Resource ids are the CRC-32 of the name's bytes as written.
TEST(ResourceField, CreateIdKeepsTheCase) {
  EXPECT_EQ(ResourceManager::CreateID("Filename").GetValue(), Qel::CRC32::CalcString("Filename"));
  EXPECT_NE(ResourceManager::CreateID("Filename").GetValue(), ResourceManager::CreateID("FILENAME").GetValue());
  EXPECT_EQ(ResourceManager::CreateID("").GetValue(), 0u);
  EXPECT_EQ(ResourceManager::CreateID(nullptr).GetValue(), 0u);
}

}  // namespace
