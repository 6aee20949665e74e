// Save-point data, the serialise calls and the bit buffer under them.
#include <cstring>
#include <vector>

#include "corelib/math_matrix.h"
#include "fixture.h"
#include "game_logic/bitbuffer.h"
#include "gamerecords/gamesettings.h"
#include "gfx/fog.h"
#include "loader/qrvloader.h"
#include "player/playerobjectives.h"

namespace gamedata_test {
namespace {

// Tests saving from the bottom up: the bit buffer, the serialise calls that write through it, and
// the save data built on both. BitBuffer is one shared object: SaveBegin or LoadBegin attaches a
// block, and each Save or Load moves its position on. Widths are not stored, so reading has to
// repeat the order and the widths of the writing. The serialise calls serve both directions, and
// the mode set on g_GameSettings picks writing, reading or nothing. A test therefore sets the mode
// and begins the buffer before it serialises, and goes back to idle afterwards.
TEST(BitBuffer, PacksLeastSignificantBitFirst) {
  // Filled with a non-zero pattern so that the clearing done by SaveBegin can be seen.
  std::vector<uint8_t> block(BitBuffer::kSize, 0xee);
  BitBuffer::SaveBegin(block.data());
  EXPECT_EQ(block[5], 0);  // cleared
  EXPECT_TRUE(BitBuffer::Save(5, 3));
  EXPECT_TRUE(BitBuffer::Save(1, 1));
  // 5 takes bits 0 to 2 as 101 and the single 1 lands in bit 3, giving 1101.
  EXPECT_EQ(block[0], 0x0D);
  EXPECT_EQ(BitBuffer::Used(), 1u);
  EXPECT_TRUE(BitBuffer::Save(0xABCD, 16));
  // 4 + 16 bits are 20, and Used counts a begun byte as a whole one.
  EXPECT_EQ(BitBuffer::Used(), 3u);
  BitBuffer::SaveEnd();
  EXPECT_FALSE(BitBuffer::Save(1, 1));  // no writer
}

// Signed values come back sign-extended for 2 to 31 bits; 1 and 32 bits come back as written.
TEST(BitBuffer, RoundTripsWithSignExtension) {
  struct Case {
    uint32_t value;
    uint32_t bits;
    uint32_t loaded;
  };
  // With 3 bits, 7 is 111: its top bit is set, so it loads as -1, while 3 is 011 and stays 3. A
  // positive value needs one bit more than its own digits to come back positive.
  const Case cases[] = {
      {7, 3, 0xffffffff},
      {3, 3, 3},
      {1, 1, 1},
      {0, 1, 0},
      {uint32_t(-5), 8, uint32_t(-5)},
      {100, 8, 100},
      {0x80000000, 32, 0x80000000},
      {uint32_t(-123456), 31, uint32_t(-123456)},
      {0x3fffffff, 31, 0x3fffffff},
      {0x1ff, 9, 0xffffffff},
  };
  std::vector<uint8_t> block(BitBuffer::kSize);
  BitBuffer::SaveBegin(block.data());
  for (const Case& c : cases) ASSERT_TRUE(BitBuffer::Save(c.value, c.bits));
  BitBuffer::SaveEnd();
  BitBuffer::LoadBegin(block.data());
  // The widths come from the same table in the same order; one wrong width would shift every value
  // after it.
  for (const Case& c : cases) EXPECT_EQ(BitBuffer::Load(c.bits), c.loaded) << c.value << "/" << c.bits;
}

TEST(BitBuffer, RefusesWhatDoesNotFit) {
  std::vector<uint8_t> block(BitBuffer::kSize);
  BitBuffer::SaveBegin(block.data());
  // Fills all but the last 32 bits of the block.
  for (uint32_t i = 0; i < BitBuffer::kSize * 8 / 32 - 1; ++i) ASSERT_TRUE(BitBuffer::Save(0xffffffff, 32));
  ASSERT_TRUE(BitBuffer::Save(0, 30));
  EXPECT_FALSE(BitBuffer::Save(0, 3));  // two bits left
  // This fits because the refused 3-bit write did not move the position or use up the two bits
  // left.
  EXPECT_TRUE(BitBuffer::Save(3, 2));
  EXPECT_FALSE(BitBuffer::Save(0, 1));
  EXPECT_EQ(BitBuffer::Used(), BitBuffer::kSize);
  BitBuffer::SaveEnd();
  BitBuffer::LoadBegin(block.data());
  for (uint32_t i = 0; i < BitBuffer::kSize * 8 / 32 - 1; ++i) BitBuffer::Load(32);
  EXPECT_EQ(BitBuffer::Load(30), 0u);
  EXPECT_EQ(BitBuffer::Load(3), 0u);  // fewer than 3 bits remain
  // The failed 3-bit read left the position alone as well, so the last two bits, 11, are still
  // there and sign-extend to all ones.
  EXPECT_EQ(BitBuffer::Load(2), 0xffffffffu);
}

using SaveData = DataTest;

TEST_F(SaveData, StoredAtLevelStartAndRestoredOnRestart) {
  QrvLoader::Instance();
  g_GameSettings.PerformTotalReset();
  SSaveData& save = g_GameSettings.Core()->m_saveData;
  save.m_levelId = 0x1234;
  save.m_playerStats[0].m_playTime = 12.5f;
  save.m_bonusObjectives[3] = 7;
  // Takes the level-start copy that RestoreSaveData puts back; what changes after this line is
  // lost on a restart.
  g_GameSettings.StoreSaveData(false);
  // The level changes the save data, then restarts.
  save.m_levelId = 0x9999;
  save.m_playerStats[0].m_playTime = 99.0f;
  save.m_bonusObjectives[3] = 0;
  g_GameSettings.SetMissionSuccess(true);
  g_GameSettings.RestoreSaveData();
  EXPECT_EQ(uint32_t(save.m_levelId), 0x1234u);
  EXPECT_FLOAT_EQ(save.m_playerStats[0].m_playTime, 12.5f);
  EXPECT_EQ(save.m_bonusObjectives[3], 7);
  // Success was set after the copy was taken, so the restore drops it.
  EXPECT_FALSE(g_GameSettings.GetMissionSuccess());
}

TEST_F(SaveData, WritingWithoutASavePointTakesOnlyTheCopy) {
  QrvLoader::Instance();
  SSaveData& save = g_GameSettings.Core()->m_saveData;
  save.m_stream[0] = 0x5a;
  // Save point number 0 means that there is no save point, so the stream must stay unwritten.
  save.m_flags = 0;
  g_GameSettings.StoreSaveData(true);
  EXPECT_EQ(save.m_stream[0], 0x5a);
  // The copy covers the stream bytes too, even when this call did not write them.
  EXPECT_EQ(g_GameSettings.GetLevelStartSaveData().m_stream[0], 0x5a);
  save.m_flags = 3u << SSaveData::kSavePointShift;
  PlayerObjectives::Reset();
  g_GameSettings.StoreSaveData(true);
  EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 3u);
  // The count fills the low 6 bits; the upper two belong to objective 1, which was just reset, so
  // the byte is exactly 10.
  EXPECT_EQ(save.m_stream[0], 10);  // the stream was written: the objective count first
  EXPECT_EQ(g_GameSettings.m_serializeMode, CGameSettings::SERIALIZE_IDLE);
}

// The stream in its order: the objectives (6 + 10 x 2 bits), the player count (4), the fog's
// start and end (2 x 32) and its colour (4 x 9); read back, it restores every item.
TEST_F(SaveData, TheSavePointStreamRestoresEveryItem) {
  QrvLoader::Instance();
  SSaveData& save = g_GameSettings.Core()->m_saveData;
  save.m_flags = 1u << SSaveData::kSavePointShift;
  PlayerObjectives& objectives = PlayerObjectives::Instance();
  PlayerObjectives::Reset();
  // Objective 1 is completed and visible, 4 only visible and 10 only completed, so swapped or
  // shifted bits would show up when the stream is read back.
  objectives.SetObjectiveStatus(1, true);
  objectives.ShowObjective(1);
  objectives.ShowObjective(4);
  objectives.SetObjectiveStatus(10, true);
  g_GameSettings.Core()->m_numPlayers = 3;
  CFog& fog = g_fog[0];
  fog.SetStart(12.5f);
  fog.SetEnd(80.25f);
  fog.SetColor(CColor{10, 200, 255, 0});
  fog.m_color[0] = 10.7f;  // cut to a whole value
  g_GameSettings.StoreSaveData(true);
  EXPECT_EQ(save.m_stream[0], 0x0a | 0xc0);  // 10, then objective 1 completed and visible
  // 130 bits, rounded up to 17 bytes.
  EXPECT_EQ(BitBuffer::Used(), (6u + 20u + 4u + 64u + 36u + 7u) / 8u);

  // Overwrites every saved item with another value, so that a match below can come only from the
  // stream.
  PlayerObjectives::Reset();
  g_GameSettings.Core()->m_numPlayers = 1;
  fog.SetStart(0.0f);
  fog.SetEnd(0.0f);
  fog.SetColor(CColor{0, 0, 0, 0});
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  BitBuffer::LoadBegin(save.m_stream);
  g_GameSettings.SerializeSavePointStream();
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);

  for (int i = 1; i <= PlayerObjectives::kNumObjectives; ++i) {
    EXPECT_EQ(objectives.GetObjectiveStatus(i), i == 1 || i == 10) << i;
    EXPECT_EQ(objectives.IsObjectiveVisible(i), i == 1 || i == 4) << i;
  }
  EXPECT_EQ(g_GameSettings.GetNumPlayers(), 3);
  EXPECT_EQ(fog.m_start, 12.5f);
  EXPECT_EQ(fog.m_end, 80.25f);
  // Nine bits per component keep 200 and 255 positive after the sign extension; the first one
  // comes back as 10, without its fraction.
  const float colour[4] = {10.0f, 200.0f, 255.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fog.m_color[i], colour[i]) << i;
  // The objectives are one shared instance, so they are left clean for the tests that follow.
  PlayerObjectives::Reset();
}

TEST_F(SaveData, PerformLevelResetKeepsASavePoint) {
  QrvLoader::Instance();
  g_GameSettings.SetLevelFlags(2u << SSaveData::kSavePointShift | SSaveData::kLevelWon | 5u << 20);
  g_GameSettings.PerformLevelReset();
  EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 2u);
  // Without a save point the reset clears the won flag but keeps the map variation, here 5 in the
  // bits from 20 up.
  g_GameSettings.SetLevelFlags(SSaveData::kLevelWon | 5u << 20);
  g_GameSettings.PerformLevelReset();
  EXPECT_FALSE(g_GameSettings.GetMissionSuccess());
  EXPECT_EQ(g_GameSettings.GetMapVariation(), 5);
}

CMatrix Identity() {
  CMatrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
  return m;
}

TEST(Serialize, DeltaOfMatricesAndValuesRoundTrip) {
  CGameSettings& s = g_GameSettings;
  std::vector<uint8_t> block(BitBuffer::kSize);
  const CMatrix ref = Identity();
  CMatrix same = Identity();
  CMatrix moved = Identity();
  moved.m[1][1] = 2.5f;  // element 5
  unsigned char byte = 0xa7;
  // In 5 bits -3 is 11101, and the sign extension on loading makes it -3 again.
  int negative = -3;
  bool flag = true;
  BitBuffer::SaveBegin(block.data());
  s.SetSerializeMode(CGameSettings::SERIALIZE_OUT);
  s.SerializeDelta(ref, same);
  EXPECT_EQ(BitBuffer::Used(), 1u);  // one bit
  s.SerializeDelta(ref, moved);      // 1 + 16 + 32 bits
  s.SerializeValue(byte);            // 9 bits
  s.SerializeValue(negative, 5);
  s.SerializeValue(flag);
  s.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  s.SerializeValue(flag);  // idle: nothing
  BitBuffer::SaveEnd();
  // The bits: 1 (same), 0 (differs), five unchanged elements, 1 (element 5), then its float.
  EXPECT_EQ(block[0], 0x81);

  CMatrix readSame = Identity();
  // Starts equal to the reference because loading fills in changed floats and leaves the others
  // alone.
  CMatrix readMoved = Identity();
  unsigned char readByte = 0;
  int readNegative = 0;
  bool readFlag = false;
  BitBuffer::LoadBegin(block.data());
  s.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  s.SerializeDelta(ref, readSame);
  s.SerializeDelta(ref, readMoved);
  s.SerializeValue(readByte);
  s.SerializeValue(readNegative, 5);
  s.SerializeValue(readFlag);
  s.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  EXPECT_EQ(0, std::memcmp(&readMoved, &moved, sizeof moved));
  EXPECT_EQ(0, std::memcmp(&readSame, &same, sizeof same));
  EXPECT_EQ(readByte, 0xa7);
  EXPECT_EQ(readNegative, -3);
  EXPECT_TRUE(readFlag);
  // After a load, Used counts what was read: 65 bits, so 9 bytes, the same as was written.
  EXPECT_EQ(BitBuffer::Used(), uint32_t((1 + 49 + 9 + 5 + 1 + 7) / 8));  // what was written
}

// Two floats of a matrix changed: each is written after its flag, and loading sets only those
// two, leaving every other float of the destination as it was (not the reference's).
TEST(Serialize, DeltaWithTwoChangedFloatsSetsOnlyThoseTwo) {
  CGameSettings& s = g_GameSettings;
  std::vector<uint8_t> block(BitBuffer::kSize);
  const CMatrix ref = Identity();
  CMatrix moved = Identity();
  moved.m[0][3] = -0.25f;  // element 3
  moved.m[3][1] = 1e9f;    // element 13
  BitBuffer::SaveBegin(block.data());
  s.SetSerializeMode(CGameSettings::SERIALIZE_OUT);
  s.SerializeDelta(ref, moved);
  s.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  BitBuffer::SaveEnd();
  // 81 bits, which take 11 bytes.
  EXPECT_EQ(BitBuffer::Used(), uint32_t((1 + 16 + 2 * 32 + 7) / 8));

  // Element i holds 100 + i, which matches neither the reference nor the moved matrix, so a float
  // set by mistake is noticed.
  CMatrix read;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) read.m[r][c] = float(100 + 4 * r + c);
  BitBuffer::LoadBegin(block.data());
  s.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  s.SerializeDelta(ref, read);
  s.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  for (int i = 0; i < 16; ++i) {
    const float got = read.m[i / 4][i % 4];
    if (i == 3 || i == 13) {
      EXPECT_EQ(got, moved.m[i / 4][i % 4]) << i;
    } else {
      EXPECT_EQ(got, float(100 + i)) << i;
    }
  }
}

}  // namespace
}  // namespace gamedata_test
