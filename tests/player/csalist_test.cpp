// The player's list of offered actions: by the offerer's id, sixteen at most.
#include <gtest/gtest.h>

#include <string>

#include "player/csaentry.h"
#include "player/player.h"
#include "testing/testplayer.h"

namespace {

// Exercises the list of offered actions, the entries it holds and the player that owns one, with
// each offer built as a cleared entry plus an id and a prompt. The first test fills a list, then
// replaces and removes entries by id; the second checks an entry's text limit and icon lookup; the
// last goes through a player, whose focused action must follow the list.
CSAEntry CsaOffer(int32_t id, const char* text) {
  CSAEntry entry;
  entry.Clear();
  entry.m_id = id;
  entry.SetPromptText(text);
  return entry;
}

TEST(CSAListTest, OffersAreKeptByIdSixteenAtMost) {
  CSAList list;
  EXPECT_FALSE(list.AddEntry(CsaOffer(0, "none"))) << "id 0 marks a free slot";
  for (int32_t id = 1; id <= CSAList::kNumSlots; ++id) EXPECT_TRUE(list.AddEntry(CsaOffer(id, "offer")));
  EXPECT_FALSE(list.AddEntry(CsaOffer(99, "one too many")));
  EXPECT_EQ(list.FindEntry(99), nullptr);
  // The list is full here, yet this add succeeds because id 5 already owns a slot, so the count
  // does not move.
  EXPECT_TRUE(list.AddEntry(CsaOffer(5, "again"))) << "the same id is replaced in place";
  EXPECT_EQ(list.GetCount(), CSAList::kNumSlots);
  EXPECT_STREQ(list.FindEntry(5)->m_promptText, "again");

  EXPECT_TRUE(list.RemoveEntry(5));
  EXPECT_FALSE(list.RemoveEntry(5));
  // Id 0 marks a free slot, so it must not match the one that removing 5 just emptied.
  EXPECT_FALSE(list.RemoveEntry(0));
  EXPECT_TRUE(list.AddEntry(CsaOffer(99, "room now")));
  EXPECT_EQ(list.GetCount(), CSAList::kNumSlots);
}

TEST(CSAListTest, APromptKeeps127CharactersAndTheIconFollowsTheType) {
  const std::string longText(200, 'x');
  CSAEntry entry;
  entry.SetPromptText(longText.c_str());
  EXPECT_EQ(std::string(entry.m_promptText), longText.substr(0, 127));
  entry.SetPromptText(nullptr);
  EXPECT_STREQ(entry.m_promptText, "");
  EXPECT_EQ(CSAEntry::CSAGetIconCRC(7), 0xCA01D58Bu);
  EXPECT_EQ(CSAEntry::CSAGetIconCRC(16), 0x363787E4u);
  EXPECT_EQ(CSAEntry::CSAGetIconCRC(18), 0u);
  EXPECT_EQ(CSAEntry::CSAGetIconCRC(-1), 0u);
}

// The action in focus goes with its slot, so the HUD never shows a withdrawn prompt.
TEST(CSAListTest, RemovingTheFocusedOfferClearsTheFocus) {
  tools::TestPlayer player;
  CSAEntry offer = CsaOffer(42, "Open");
  ASSERT_TRUE(player.AddCSA(&offer));
  ASSERT_EQ(player.GetCSA(), player.GetCSAList().FindEntry(42));
  EXPECT_TRUE(player.RemoveCSA(42));
  EXPECT_EQ(player.GetCSA(), nullptr);
  EXPECT_FALSE(player.AddCSA(nullptr));
}

}  // namespace
