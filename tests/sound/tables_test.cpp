// The alias table: lookup by alias CRC, the bank-use block, the looping query, row writes, and
// refusal of images whose counts, sizes or offsets do not fit.

#include <gtest/gtest.h>

#include "sound_fixture.h"
#include "writers/bytewriter.h"

namespace {

using namespace soundtest;

TEST(AliasTable, LookupFindsTheFirstRowOfEveryAlias) {
  // Runs of 1 to 5 rows, so the binary search lands inside runs at every position.
  tools::UberTableWriter w(AliasColumns());
  std::map<uint32_t, int> first;
  int row = 0;
  for (uint32_t alias = 1; alias <= 40; ++alias) {
    const uint32_t crc = alias * 0x05000000u + 7;  // ascending unsigned, above 2^31 for the later ones
    first[crc] = row;
    for (uint32_t n = 0; n < 1 + alias % 5; ++n, ++row) w.RowByName(AliasRow(crc));
  }
  LoadedTable t;
  ASSERT_EQ(t.Load(w.Finish()), 1);
  for (auto [crc, at] : first) EXPECT_EQ(SoundMan::Instance().SearchForAlias(crc), at) << std::hex << crc;
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(first.begin()->first), 0);  // walked back to row 0
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(6), -1);
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(0x05000008u), -1);
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(0xFFFFFFFFu), -1);
}

TEST(AliasTable, AnEmptyTableFindsNothing) {
  LoadedTable t;
  ASSERT_EQ(t.Load(tools::UberTableWriter(AliasColumns()).Finish()), 1);
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(0), -1);
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(0x20AD4490), -1);
  EXPECT_FALSE(SoundMan::Instance().IsSoundLooping(0x20AD4490));
}

TEST(AliasTable, TheBankUseBlockIsCopiedOnlyWhenTheFileHasOne) {
  tools::UberTableWriter with(AliasColumns());
  with.RowByName(AliasRow(5)).SlotOffsets({1, 2, 3}).BankUse({0, 1, 0, 7});
  const std::vector<uint8_t> withBytes = with.Finish();
  LoadedTable t;
  ASSERT_EQ(t.Load(withBytes), 1);
  EXPECT_TRUE(SoundMan::Instance().HasBankUse());
  EXPECT_EQ(SoundMan::Instance().BankUseWord(1), 1u);
  EXPECT_EQ(SoundMan::Instance().BankUseWord(3), 7u);
  EXPECT_EQ(SoundMan::Instance().AliasTable().slotCount, 3);

  tools::UberTableWriter without(AliasColumns());
  without.RowByName(AliasRow(5));
  ASSERT_EQ(t.Load(without.Finish()), 1);
  EXPECT_FALSE(SoundMan::Instance().HasBankUse());
  EXPECT_EQ(SoundMan::Instance().BankUseWord(3), 7u);  // the copy is left as it was

  // A refused table forgets the earlier one's block too.
  ASSERT_EQ(t.Load(withBytes), 1);
  std::vector<uint8_t> cut = withBytes;
  cut.resize(8);
  EXPECT_EQ(t.Load(cut), -1);
  EXPECT_FALSE(SoundMan::Instance().HasBankUse());
  EXPECT_EQ(SoundMan::Instance().BankUseWord(3), 0u);
}

TEST(AliasTable, LoopingFollowsTheRowThatWouldPlay) {
  tools::UberTableWriter w(AliasColumns());
  // Alias 1: a looping member in a group whose last loadable member does not loop.
  w.RowByName(AliasRow(1, {{COL_GROUP, 1}, {COL_LOOP, 1}}));
  w.RowByName(AliasRow(1, {{COL_GROUP, 1}}));
  w.RowByName(AliasRow(1, {{COL_GROUP, 1}, {COL_LOOP, 1}, {COL_BANK_MASK, 2}}));  // slot 2 not loaded
  // Alias 2: an ungrouped plain row, then a group whose last member loops.
  w.RowByName(AliasRow(2));
  w.RowByName(AliasRow(2, {{COL_GROUP, 3}}));
  w.RowByName(AliasRow(2, {{COL_GROUP, 3}, {COL_LOOP, 1}}));
  // Alias 3: a looping row without a loaded bank.
  w.RowByName(AliasRow(3, {{COL_LOOP, 1}, {COL_BANK_MASK, 4}}));
  // Alias 4: a looping ungrouped row after a non-looping one.
  w.RowByName(AliasRow(4));
  w.RowByName(AliasRow(4, {{COL_LOOP, 1}}));
  LoadedTable t;
  ASSERT_EQ(t.Load(w.Finish()), 1);
  SoundMan& man = SoundMan::Instance();
  EXPECT_FALSE(man.IsSoundLooping(1));
  EXPECT_TRUE(man.IsSoundLooping(2));
  EXPECT_FALSE(man.IsSoundLooping(3));
  EXPECT_TRUE(man.IsSoundLooping(4));
  EXPECT_FALSE(man.IsSoundLooping(9));
}

TEST(AliasTable, RowWritesGoOnlyToColumnsOfThatName) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(AliasRow(1)).RowByName(AliasRow(2));
  LoadedTable t;
  ASSERT_EQ(t.Load(w.Finish()), 1);
  const std::vector<uint8_t> before = t.image;
  const unsigned char value[4] = {0x12, 0x34, 0x56, 0x78};
  SoundMan::Instance().UpdateAliasRowParameter(1, 0xDEADBEEF, value);
  SoundMan::Instance().UpdateAliasRowParameter(7, COL_GROUP, value);  // no such row
  EXPECT_EQ(t.image, before);
  SoundMan::Instance().UpdateAliasRowParameter(1, COL_PATCH_INDEX, value);
  SoundMan::Instance().UpdateAliasRowParameter(1, COL_BUS_ID, value);
  const size_t patch = ColumnIndex(COL_PATCH_INDEX), bus = ColumnIndex(COL_BUS_ID);
  EXPECT_EQ(t.Byte(w, 1, patch), 0x12);
  EXPECT_EQ(t.Byte(w, 1, bus), 0x12);
  EXPECT_EQ(t.image[t.image.size() - w.RowSize() + w.ColumnOffset(bus) + 3], 0x78);
  EXPECT_EQ(t.Byte(w, 0, patch), 0x00);
  EXPECT_EQ(SoundMan::Instance().GetAssetType(0), 0);
}

TEST(AliasTable, AssetTypeComesFromTheBankMask) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(AliasRow(1, {{COL_BANK_MASK, 0xFFFFFFFF}})).RowByName(AliasRow(2, {{COL_BANK_MASK, 0}}));
  LoadedTable t;
  ASSERT_EQ(t.Load(w.Finish()), 1);
  EXPECT_EQ(SoundMan::Instance().GetAssetType(0), 1);
  EXPECT_EQ(SoundMan::Instance().GetAssetType(1), 0);
  tools::UberTableWriter noMask({{COL_ALIAS_CRC, 7}});
  noMask.Row({1});
  ASSERT_EQ(t.Load(noMask.Finish()), 1);
  EXPECT_EQ(SoundMan::Instance().GetAssetType(0), -1);
}

// Each image breaks one rule of the container.
struct Malformed {
  const char* name;
  std::vector<uint8_t> image;
};

std::vector<uint8_t> Header(uint32_t columns, uint32_t rows, uint32_t rowSize, uint32_t slots, uint32_t block) {
  tools::ByteWriter w;
  w.BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(block).BE<uint32_t>(columns).BE<uint32_t>(rows);
  w.BE<uint32_t>(rowSize).BE<uint32_t>(slots);
  return w.Take();
}

std::vector<Malformed> MalformedImages() {
  const std::vector<uint8_t> good = [] {
    tools::UberTableWriter w({{COL_ALIAS_CRC, 7}, {COL_LOOP, 0}});
    w.Row({1, 0}).Row({2, 1}).SlotOffsets({0, 1});
    return w.Finish();
  }();
  std::vector<Malformed> cases;
  cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 31)});
  cases.push_back({"rows cut off", std::vector<uint8_t>(good.begin(), good.end() - 6)});
  auto withHeader = [&](std::vector<uint8_t> header) {
    std::vector<uint8_t> image = good;
    std::copy(header.begin(), header.end(), image.begin());
    return image;
  };
  cases.push_back({"column count past the end", withHeader(Header(0x40000000, 2, 5, 2, 0))});
  cases.push_back({"row count past the end", withHeader(Header(2, 0xFFFFFFFF, 5, 2, 0))});
  cases.push_back({"row size past the end", withHeader(Header(2, 2, 0x7FFFFFFF, 2, 0))});
  cases.push_back({"slot count past the end", withHeader(Header(2, 2, 5, 0xFFFFFFFF, 0))});
  cases.push_back({"bank-use block missing", withHeader(Header(2, 2, 5, 2, 1))});
  {
    tools::UberTableWriter w({{COL_ALIAS_CRC, 7}}, 0, 2);  // a key of 4 bytes in rows of 2
    w.Row({1});
    cases.push_back({"column past its row", w.Finish()});
  }
  {
    tools::UberTableWriter w({{COL_LOOP, 0}, {COL_BUS_ID, 4}});
    w.Row({1, 2});
    cases.push_back({"no key column", w.Finish()});
  }
  {
    tools::UberTableWriter w({{COL_ALIAS_CRC, 7}});
    for (uint32_t r = 0; r < 8193; ++r) w.Row({r});
    cases.push_back({"8193 rows", w.Finish()});
  }
  return cases;
}

TEST(AliasTable, MalformedImagesAreRefusedAndSoundIsDisabled) {
  for (Malformed& m : MalformedImages()) {
    SCOPED_TRACE(m.name);
    LoadedTable t;
    EXPECT_EQ(t.Load(m.image), -1);
    EXPECT_TRUE(SoundMan::Instance().IsSoundDisabled());
  }
  // 8,192 rows are the most a table holds.
  tools::UberTableWriter w({{COL_ALIAS_CRC, 7}});
  for (uint32_t r = 0; r < 8192; ++r) w.Row({r});
  LoadedTable t;
  ASSERT_EQ(t.Load(w.Finish()), 1);
  EXPECT_EQ(SoundMan::Instance().SearchForAlias(8191), 8191);
}

}  // namespace
