// Alias selection over a seeded generator: units, weighted and shuffle groups with their marks in
// the rows, play chance, bank availability and voice limits.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "corelib/random.h"
#include "sound_fixture.h"

namespace {

using namespace soundtest;

class Selection : public testing::Test {
 protected:
  // The fixed seed gives the same draws on each run, so the tests of shares and chances do not
  // fail now and then by luck.
  void SetUp() override { MathFunSRandom(12345); }

  // Keeps a pointer to the caller's writer, which Byte needs for the row layout, so the writer
  // must outlive the checks. Loading copies fresh rows and so drops the marks of earlier calls.
  int Load(tools::UberTableWriter& w) {
    m_writer = &w;
    return m_table.Load(w.Finish());
  }
  // The rows of the alias that went into the pool, by their patch index.
  std::vector<int> Play(uint32_t alias, int* result = nullptr) {
    // The pool is reused, and GetSoundEntries empties it even for an unknown alias, so the patches
    // listed are those of this call alone.
    const int r = SoundMan::Instance().GetSoundEntries(m_pool, alias);
    if (result) *result = r;
    std::vector<int> patches;
    for (int i = 0; i < m_pool.Count(); ++i) patches.push_back(m_pool.At(i)->GetPatchIndex());
    return patches;
  }
  // Reads the image the manager works on, so it sees the marks and counts written into the rows at
  // run time.
  uint8_t Byte(int row, uint32_t column) const { return m_table.Byte(*m_writer, row, ColumnIndex(column)); }

  LoadedTable m_table;
  tools::UberTableWriter* m_writer = nullptr;
  SoundEntryPool m_pool;
};

// A group member: patch index p identifies it in the pool.
std::map<uint32_t, uint32_t> Member(uint32_t alias, int group, int weight, int patch,
                                    std::map<uint32_t, uint32_t> more = {}) {
  more[COL_GROUP] = uint32_t(group);
  more[COL_WEIGHT] = uint32_t(weight);
  more[COL_PATCH_INDEX] = uint32_t(patch);
  return AliasRow(alias, more);
}

TEST_F(Selection, UngroupedRowsAllPlayInRowOrder) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(AliasRow(1)).RowByName(Member(2, 0, 0, 10)).RowByName(Member(2, 0, 0, 11)).RowByName(Member(2, 0, 0, 12));
  w.RowByName(AliasRow(3));
  ASSERT_EQ(Load(w), 1);
  int result = 0;
  EXPECT_EQ(Play(2, &result), (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(result, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m_pool.At(i)->GetAliasCRC(), 2u);
    EXPECT_EQ(m_pool.At(i)->GetVoiceLimitRow(), -1);  // no limit in these rows
  }
  EXPECT_EQ(Play(9, &result), std::vector<int>{});
  EXPECT_EQ(result, -1);
}

TEST_F(Selection, RowsWithoutALoadedBankNeverPlayAndStreamsAlwaysMay) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(Member(1, 0, 0, 1, {{COL_BANK_MASK, 2}}));  // slot 2 is empty
  // Mask 2 names only the empty slot 2, so this row drops out. The mask of all ones makes the
  // second row a stream, which needs no bank; its category 4 becomes the priority in
  // MakeTestStreamEntry.
  w.RowByName(Member(2, 0, 0, 1, {{COL_BANK_MASK, 2}}))
      .RowByName(Member(2, 0, 0, 2, {{COL_BANK_MASK, 0xFFFFFFFF}, {COL_CATEGORY, 4}}));
  ASSERT_EQ(Load(w), 1);
  int result = 0;
  EXPECT_EQ(Play(1, &result), std::vector<int>{});
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Play(2, &result), std::vector<int>{2});
  auto* stream = static_cast<TestEntry*>(m_pool.At(0));
  EXPECT_EQ(stream->GetTypeID(), 1);
  EXPECT_EQ(stream->priority, 4);
}

TEST_F(Selection, AOneMemberWeightedGroupAlwaysPlays) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(Member(1, 3, 5, 7));
  ASSERT_EQ(Load(w), 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Play(1), std::vector<int>{7});
    // 0x83 is group 3 plus 0x80, the mark of the member that played last. The mark does not
    // silence an only member: it plays again and stays marked.
    EXPECT_EQ(Byte(0, COL_GROUP), 0x83);
  }
}

TEST_F(Selection, WeightsGiveTheirShares) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(Member(1, 1, 1, 0)).RowByName(Member(1, 1, 3, 1)).RowByName(Member(1, 1, 6, 2));
  ASSERT_EQ(Load(w), 1);
  // The member that played last sits out one call, so count first plays of a fresh table only.
  int counts[3] = {};
  const int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    ASSERT_EQ(m_table.Load(w.Finish()), 1);
    const std::vector<int> played = Play(1);
    ASSERT_EQ(played.size(), 1u);
    ++counts[played[0]];
  }
  // The weights add up to 10, so 1, 3 and 6 give shares of 0.1, 0.3 and 0.6.
  EXPECT_NEAR(counts[0] / double(draws), 0.1, 0.03);
  EXPECT_NEAR(counts[1] / double(draws), 0.3, 0.03);
  EXPECT_NEAR(counts[2] / double(draws), 0.6, 0.03);
}

TEST_F(Selection, AMemberDoesNotPlayTwiceInARowWhileAnotherHasWeight) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(Member(1, 1, 1, 0)).RowByName(Member(1, 1, 1, 1));
  // Alias 2: the second member has weight 0, so the first plays every time.
  w.RowByName(Member(2, 1, 1, 0)).RowByName(Member(2, 1, 0, 1));
  ASSERT_EQ(Load(w), 1);
  int last = Play(1)[0];
  for (int i = 0; i < 20; ++i) {
    // The member that just played is marked and left out of the draw, so two members of equal
    // weight strictly alternate.
    const int now = Play(1)[0];
    EXPECT_NE(now, last);
    last = now;
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Play(2), std::vector<int>{0});
}

TEST_F(Selection, AShuffleGroupPlaysEveryMemberOncePerCycleWithoutRepeatsAcrossCycles) {
  tools::UberTableWriter w(AliasColumns());
  // The weight of -1 in the first row makes this a shuffle group. `previous` runs on from cycle to
  // cycle, so the last member of one cycle must not open the next.
  w.RowByName(Member(1, 2, -1, 0)).RowByName(Member(1, 2, 1, 1)).RowByName(Member(1, 2, 1, 2));
  ASSERT_EQ(Load(w), 1);
  int previous = -1;
  for (int cycle = 0; cycle < 30; ++cycle) {
    std::set<int> seen;
    for (int call = 0; call < 3; ++call) {
      const std::vector<int> played = Play(1);
      ASSERT_EQ(played.size(), 1u);
      EXPECT_NE(played[0], previous) << "cycle " << cycle << " call " << call;
      seen.insert(played[0]);
      previous = played[0];
    }
    EXPECT_EQ(seen.size(), 3u) << "cycle " << cycle;
  }
}

TEST_F(Selection, AShuffleGroupWithEveryMemberMarkedPlaysTheLastAndKeepsTheMarks) {
  tools::UberTableWriter w(AliasColumns());
  // 0x82 is group 2 with the mark already set, so no member is left to draw. The last row then
  // plays, and the marks are not cleared for a new cycle.
  w.RowByName(Member(1, 0x82, -1, 0)).RowByName(Member(1, 0x82, 1, 1)).RowByName(Member(1, 0x82, 1, 2));
  ASSERT_EQ(Load(w), 1);
  EXPECT_EQ(Play(1), std::vector<int>{2});
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Byte(row, COL_GROUP), 0x82);
}

TEST_F(Selection, PlayChanceSilencesGroupsAndZeroReadsAsHundred) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(Member(1, 1, 1, 0, {{COL_PLAY_PERCENT, 0}}));
  w.RowByName(Member(2, 1, 1, 0, {{COL_PLAY_PERCENT, 50}}));
  ASSERT_EQ(Load(w), 1);
  int silent = 0;
  for (int i = 0; i < 200; ++i) EXPECT_EQ(Play(1), std::vector<int>{0});
  for (int i = 0; i < 2000; ++i) {
    int result = 0;
    const std::vector<int> played = Play(2, &result);
    // A result of 0 means silenced by chance, unlike the -1 for an alias with nothing to play. At
    // 50 percent, 51 of 101 draws play; at 100, which 0 stands for, all 101 do.
    EXPECT_EQ(result, played.empty() ? 0 : 1);
    silent += played.empty();
  }
  EXPECT_NEAR(silent / 2000.0, 50.0 / 101.0, 0.04);  // plays with (p + 1) / 101
}

TEST_F(Selection, VoiceLimitsCountInTheUnitsFirstRow) {
  tools::UberTableWriter w(AliasColumns());
  // The high nibble is the live count and the low one the limit, so 0x22 is 2 of 2. The entry
  // still goes into the pool, flagged as at its limit, and the count is not raised.
  w.RowByName(Member(1, 0, 0, 0, {{COL_VOICE_LIMIT, 0x22}}));
  w.RowByName(Member(2, 4, 1, 0, {{COL_VOICE_LIMIT, 0x02}})).RowByName(Member(2, 4, 1, 1));
  ASSERT_EQ(Load(w), 1);
  ASSERT_EQ(Play(1).size(), 1u);
  EXPECT_TRUE(m_pool.At(0)->AtVoiceLimit());
  EXPECT_EQ(m_pool.At(0)->GetVoiceLimitRow(), 0);
  EXPECT_EQ(Byte(0, COL_VOICE_LIMIT), 0x22);

  // Selecting raises the count itself, and in row 1, the first of the group, whichever member is
  // drawn: 0x02, 0x12, 0x22, then the flag in place of a third count.
  Play(2);
  EXPECT_FALSE(m_pool.At(0)->AtVoiceLimit());
  EXPECT_EQ(m_pool.At(0)->GetVoiceLimitRow(), 1);
  EXPECT_EQ(Byte(1, COL_VOICE_LIMIT), 0x12);
  Play(2);
  EXPECT_EQ(Byte(1, COL_VOICE_LIMIT), 0x22);
  Play(2);
  EXPECT_TRUE(m_pool.At(0)->AtVoiceLimit());

  SoundMan& man = SoundMan::Instance();
  man.DecrementVoiceLimit(1);
  man.DecrementVoiceLimit(1);
  EXPECT_EQ(Byte(1, COL_VOICE_LIMIT), 0x02);
  man.DecrementVoiceLimit(1);  // a count of 0 stays 0
  EXPECT_EQ(Byte(1, COL_VOICE_LIMIT), 0x02);
  EXPECT_EQ(man.IncrementVoiceLimit(2), -1);  // a byte of 0: no limit
}

TEST_F(Selection, APoolHoldsAtMostTwentyEntriesAndAGroupAtMost128Members) {
  tools::UberTableWriter w(AliasColumns());
  for (int i = 0; i < 30; ++i) w.RowByName(Member(1, 0, 0, i));
  // Were a member past the 128th weighed, its weight of 1 would win and a patch of 128 or more
  // would play. With no weight at all in the group, the first member plays.
  for (int i = 0; i < 200; ++i) w.RowByName(Member(2, 1, i < 128 ? 0 : 1, i));
  ASSERT_EQ(Load(w), 1);
  const std::vector<int> played = Play(1);
  ASSERT_EQ(played.size(), 20u);
  EXPECT_EQ(played.back(), 19);
  // Members past the 128th are ignored: their weight never counts, and all 128 have weight 0.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Play(2), std::vector<int>{0});
}

}  // namespace
