// The mission objective list: its reset text, prompts with sub-objective counters, types and
// totals, and indexes outside the list.

#include "player/playerobjectives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game_logic/bitbuffer.h"
#include "gamerecords/gamesettings.h"

namespace {

// Each test drives the one shared list through its public calls and reads the results back through
// its getters. The list outlives a test, so it is reset on both sides of each one: a test starts
// from the empty state, and leaves no objectives behind for other tests in the same program.
class Objectives : public testing::Test {
 protected:
  void SetUp() override { PlayerObjectives::Reset(); }
  void TearDown() override { PlayerObjectives::Reset(); }
  PlayerObjectives& list = PlayerObjectives::Instance();
  const CVector3 kAt{1.0f, 2.0f, 3.0f};
};

TEST_F(Objectives, AFreshListSaysNoPrimaryObjectiveWasSet) {
  EXPECT_STREQ(list.GetObjectiveText(1), "Error: No primary objective set");
  EXPECT_FALSE(list.AtLeastOnePrimaryObjectiveExists());
  EXPECT_EQ(list.GetObjectiveType(1), PlayerObjectives::TYPE_NONE);
  EXPECT_EQ(list.GetNumTotalObjectives(), 0);
}

TEST_F(Objectives, PromptsCountSubObjectivesUntilAllAreDone) {
  list.AddObjective(1, "Take the bridge", false, false, false, 3, true, false, kAt);
  EXPECT_TRUE(list.AtLeastOnePrimaryObjectiveExists());
  EXPECT_STREQ(list.GetObjectiveText(1), "Take the bridge   0/3\n");
  // The prompt is given again after the increment, and its new text carries the count of that
  // moment, 1 of 3.
  list.IncrementCompletedSubObjectives(1);
  list.ChangeObjectivePrompt(1, "Take the bridge");
  EXPECT_STREQ(list.GetObjectiveText(1), "Take the bridge   1/3\n");
  list.IncrementCompletedSubObjectives(1);
  list.IncrementCompletedSubObjectives(1);
  // At 3 of 3 the whole suffix goes, spaces and newline included, so the text equals the prompt
  // exactly.
  list.ChangeObjectivePrompt(1, "Bridge taken");
  EXPECT_STREQ(list.GetObjectiveText(1), "Bridge taken");
  int total = 0, done = 0;
  list.GetSubObjectiveStatus(1, &total, &done);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(done, 3);
  list.ChangeObjectivePrompt(1, nullptr);
  EXPECT_STREQ(list.GetObjectiveText(1), "");

  // Added as completed: every sub-objective done, no counter.
  list.AddObjective(2, "Hold", false, false, true, 2, false, false, kAt);
  EXPECT_STREQ(list.GetObjectiveText(2), "Hold");
  // A null prompt on adding gives an error text, while a null prompt on changing gave an empty
  // one. The two open sub-objectives add no counter to it.
  list.AddObjective(3, nullptr, false, false, false, 2, false, false, kAt);
  EXPECT_STREQ(list.GetObjectiveText(3), "Error: String Table: ");
}

TEST_F(Objectives, TypesPositionsAndTotals) {
  list.AddObjective(1, "a", false, false, false, 0, true, false, kAt);
  list.AddObjective(2, "b", false, true, false, 0, false, false, kAt);
  list.AddObjective(3, "c", true, false, false, 0, true, true, kAt);
  // Index 3 is added twice, so three indexes give a total of 4.
  list.AddObjective(3, "c", true, false, false, 0, true, true, kAt);  // every call counts
  EXPECT_EQ(list.GetObjectiveType(1), PlayerObjectives::TYPE_PRIMARY);
  EXPECT_EQ(list.GetObjectiveType(2), PlayerObjectives::TYPE_SECONDARY);
  EXPECT_EQ(list.GetObjectiveType(3), PlayerObjectives::TYPE_THIRD);
  EXPECT_EQ(list.GetNumTotalObjectives(), 4);
  // Objective 2 is visible without a call to ShowObjective: the second flag was set when it was
  // added.
  EXPECT_TRUE(list.IsObjectiveVisible(2));
  CVector3 at;
  list.GetObjectivePos(2, at);
  EXPECT_EQ(at.y, 2.0f);
  list.SetObjectiveStatus(1, true);
  list.SetObjectiveStatus(3, true);
  // Objectives 1 and 3 are both completed, but 3 was added with its last flag set, which keeps it
  // out of this count.
  EXPECT_EQ(list.GetNumCompletedObjectives(), 1) << "an uncounted objective is not counted as completed";
  PlayerObjectives::Reset();
  EXPECT_EQ(list.GetNumTotalObjectives(), 0);
  EXPECT_FALSE(list.GetObjectiveStatus(1));
}

TEST_F(Objectives, LongTextsAreCutAndIndexesOutsideTheListAreIgnored) {
  const std::string longText(100, 'x');
  list.AddObjective(4, longText.c_str(), false, false, false, 5, false, false, kAt);
  // One place of kTextChars is left for the terminating zero.
  EXPECT_EQ(std::string(list.GetObjectiveText(4)).size(), size_t(PlayerObjectives::kTextChars - 1));
  for (unsigned index : {0u, 11u, 0xFFFFFFFFu}) list.AddObjective(index, "y", false, false, false, 0, true, false, kAt);
  EXPECT_EQ(list.GetNumTotalObjectives(), 1);
  // The changing calls run before the getters, so the getters also show that nothing was stored.
  // Valid indexes run from 1 to 10, making 0 and 11 the nearest misses.
  for (int index : {0, 11, -1}) {
    list.ShowObjective(index);
    list.IncrementCompletedSubObjectives(index);
    list.ChangeObjectivePrompt(index, "z");
    EXPECT_FALSE(list.IsObjectiveVisible(index));
    EXPECT_STREQ(list.GetObjectiveText(index), "");
    EXPECT_EQ(list.GetObjectiveType(index), 0);
  }
}

// The save-point stream keeps the count and each record's completed and visible flags; reading
// them back restores those flags and nothing else.
TEST_F(Objectives, SerialisedFlagsReadBackAndNothingElseIsStored) {
  list.AddObjective(2, "b", false, false, false, 0, false, false, kAt);
  // Records 1, 3 and 10 get flags without ever being added. Record 10, the last, carries both.
  list.SetObjectiveStatus(1, true);
  list.ShowObjective(3);
  list.SetObjectiveStatus(10, true);
  list.ShowObjective(10);
  uint8_t stream[BitBuffer::kSize];
  // Serialize both writes and reads, so the mode must be set before each call.
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_OUT);
  BitBuffer::SaveBegin(stream);
  list.Serialize();
  BitBuffer::SaveEnd();
  // 6 bits of count and 10 records of 2 bits make 26 bits, rounded up to 4 bytes.
  EXPECT_EQ(BitBuffer::Used(), (6u + 10u * 2u + 7u) / 8u);
  EXPECT_EQ(stream[0] & 0x3f, 10) << "the count first, in 6 bits";

  // Clearing the list first means that flags found set afterwards can only come from the stream.
  PlayerObjectives::Reset();
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  BitBuffer::LoadBegin(stream);
  list.Serialize();
  // The mode is global and would otherwise outlast this test.
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  for (int i = 1; i <= PlayerObjectives::kNumObjectives; ++i) {
    EXPECT_EQ(list.GetObjectiveStatus(i), i == 1 || i == 10) << i;
    EXPECT_EQ(list.IsObjectiveVisible(i), i == 3 || i == 10) << i;
  }
  EXPECT_STREQ(list.GetObjectiveText(2), "");
  EXPECT_EQ(list.GetObjectiveType(2), PlayerObjectives::TYPE_NONE);
}

}  // namespace
