/*
 * Checks the scratchpad, the byte image of a profile that goes to and from the memory card.
 * SealScratchpad writes the profile's fields in big-endian order and adds a CRC and a version
 * word; ScratchpadDataOkay accepts the data only if both match, and CopyScratchpadToProfile reads
 * the fields back. The reserved bytes behind the profile are covered by the CRC but are not part
 * of the profile, so sealing must leave them as they are. All tests share the global scratchpad
 * and game version, which the fixture sets up anew each time.
 */
#include "savegame/scratchpad_local.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "savegame/memorycard.h"

namespace {

class Scratchpad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The version is global and goes into the check of the scratchpad, so it is put back in
    // TearDown.
    saved = g_GameSettings.m_version;
    SetVersion(1, 23);
    std::memset(g_Scratchpad, 0, sizeof g_Scratchpad);
    std::memset(&profile, 0, sizeof profile);
  }
  void TearDown() override { g_GameSettings.m_version = saved; }
  static void SetVersion(uint16_t major, uint16_t minor) {
    g_GameSettings.m_version.m_major = major;
    g_GameSettings.m_version.m_minor = minor;
  }
  static uint32_t Word(uint32_t offset) { return corelib::LoadBE<uint32_t>(g_Scratchpad + offset); }

  CGameSettings::CVersionInfo saved;
  SPlayerProfile profile;
};

TEST_F(Scratchpad, SealWritesZlibsCrcAndTheVersionWord) {
  for (uint32_t i = 0; i < sizeof profile; ++i) reinterpret_cast<uint8_t*>(&profile)[i] = uint8_t(i * 7 + 3);
  // Nonzero reserved bytes make the CRC comparison fail if sealing clears them or leaves them out
  // of the sum.
  for (uint32_t i = kScratchpadProfileSize; i < g_uGameDataSize; ++i) g_Scratchpad[i] = uint8_t(i ^ 0x5A);
  SealScratchpad(profile);
  EXPECT_EQ(Word(kScratchpadCRCOffset), uint32_t(crc32(0, g_Scratchpad, g_uGameDataSize)));
  // Version 1.23 gives 1 * 1000 + 23 = 1023.
  EXPECT_EQ(Word(kScratchpadVersionOffset), 1023u);
  EXPECT_EQ(CMemoryCard::GetScratchpadSize(), 20324u);
  EXPECT_EQ(CMemoryCard::GetScratchpad(), g_Scratchpad);
  EXPECT_TRUE(CMemoryCard::ScratchpadDataOkay());
}

TEST_F(Scratchpad, AnotherVersionIsRefusedThoughItsCrcMatches) {
  SealScratchpad(profile);
  SetVersion(1, 24);
  // SetVersion changes the settings and not the scratchpad, so the CRC still matches and the
  // refusal below comes from the version word alone.
  EXPECT_EQ(Word(kScratchpadCRCOffset), uint32_t(crc32(0, g_Scratchpad, g_uGameDataSize)));
  EXPECT_FALSE(CMemoryCard::ScratchpadDataOkay());
  SetVersion(2, 23);
  EXPECT_FALSE(CMemoryCard::ScratchpadDataOkay());
  SetVersion(1, 23);
  EXPECT_TRUE(CMemoryCard::ScratchpadDataOkay());
  // Any changed byte of the game data, reserved bytes included, breaks the CRC.
  for (uint32_t offset : {0u, 3931u, 3932u, 20315u}) {
    g_Scratchpad[offset] ^= 0x40;
    EXPECT_FALSE(CMemoryCard::ScratchpadDataOkay()) << offset;
    // A second XOR with the same bit restores the byte, so each offset is tested by itself.
    g_Scratchpad[offset] ^= 0x40;
  }
}

TEST_F(Scratchpad, ReservedBytesFromACardAreKeptAndWrittenBack) {
  // As a load leaves them: reserved bytes not zero, covered by the file's CRC.
  for (uint32_t i = 0; i < kScratchpadReservedSize; ++i) g_Scratchpad[kScratchpadProfileSize + i] = uint8_t(i * 13 + 1);
  GenerateScratchpadCRC();
  EXPECT_TRUE(CMemoryCard::ScratchpadDataOkay());
  const std::vector<uint8_t> reserved(g_Scratchpad + kScratchpadProfileSize, g_Scratchpad + g_uGameDataSize);

  CopyScratchpadToProfile(profile);
  profile.m_difficulty = 3;
  // Sealing again after a changed field must renew the CRC while the reserved bytes keep the
  // values copied above.
  SealScratchpad(profile);
  EXPECT_TRUE(CMemoryCard::ScratchpadDataOkay());
  EXPECT_TRUE(std::equal(reserved.begin(), reserved.end(), g_Scratchpad + kScratchpadProfileSize));
  EXPECT_EQ(corelib::LoadBE<int32_t>(g_Scratchpad + 16), 3);
}

TEST_F(Scratchpad, ProfileFieldsLieAtTheirOffsetsInCardOrder) {
  profile.m_slot = SPlayerProfile::kNoSlot;
  std::memcpy(profile.m_name, "ALPHA", 5);
  profile.m_controllerConfig = 4;
  profile.m_optionBits = SPlayerProfile::kSubtitles;
  profile.m_difficulty = -1;
  // 0.5f is 0x3F000000 in IEEE 754, hence the bytes 3F 00 00 00 expected at offset 20.
  profile.m_effectsVolume = 0.5f;
  profile.m_unlockedCheats = 0x01020304;
  profile.m_lastCompletedMission = 7;
  SealScratchpad(profile);
  const struct {
    uint32_t offset;
    std::vector<uint8_t> bytes;
  } expected[] = {
      {0, {0x00, 0x00, 0x0B, 0xAD}},
      {4, {'A', 'L', 'P', 'H', 'A', 0, 0, 0}},
      {13, {4}},
      {14, {0x80, 0x00}},
      {16, {0xFF, 0xFF, 0xFF, 0xFF}},
      {20, {0x3F, 0x00, 0x00, 0x00}},
      {1784, {0x01, 0x02, 0x03, 0x04}},
      {3928, {0x00, 0x00, 0x00, 0x07}},
  };
  for (const auto& e : expected)
    EXPECT_EQ(std::vector<uint8_t>(g_Scratchpad + e.offset, g_Scratchpad + e.offset + e.bytes.size()), e.bytes)
        << "offset " << e.offset;

  SPlayerProfile back;
  CopyScratchpadToProfile(back);
  // The copy starts uninitialized, so equality over the whole struct means that every byte of it
  // was filled from the scratchpad.
  EXPECT_EQ(std::memcmp(&back, &profile, sizeof profile), 0);
}

}  // namespace
