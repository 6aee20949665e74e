// The mount and the space check, driven through the operations that start them, with card
// states injected in the host card slots and the answers scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "trc_game.h"

namespace {

using namespace Vantmc;
using namespace std::chrono_literals;
using memcardtest::AddForeignFile;
using memcardtest::AddSave;
using memcardtest::Posted;
using memcardtest::SaveData;
using memcardtest::SaveDescription;
using memcardtest::TrcGame;
using memcardtest::TrcTest;

using memcardtest::kSlotA;

// Plays whole operations against the host card slots and checks how the mount and the space check
// steer them. A test puts a card in place, scripts the answers in a TrcGame, starts one operation
// and runs the game until its done message. It then compares the string ids of the questions
// asked, the final status and often the card as it is on disk. An answer picks an option by its
// place in the list, so the same UMSG_OPTION value means different things for different messages.
class TrcMount : public TrcTest {
 protected:
  // The start-up check's request: every file of the game, `blocks` blocks for one file.
  StartGameInfo StartRequest(uint32_t blocks, bool allSlots = false) {
    StartGameInfo request;
    // Brings the texts of the description along; its title is what message 17 shows.
    request.fileInfo = all.info;
    request.fileInfo.fileName = FILENAME_ALL_FILES;
    // These two come back in message 17: 4 blocks for 1 file show as "1|4".
    request.totalBlocksNeeded = blocks;
    request.totalFilesNeeded = 1;
    request.checkCardID = kSlotA;
    request.checkAllSlots = allSlots;
    return request;
  }
  // A card with our 4-block save PROF1, another game's files, and `freeBlocks` blocks free.
  void InsertCardWithSave(uint32_t freeBlocks) {
    tools::CardImage image = tools::CardImage::Formatted(memcardtest::kCardBlocks);
    ASSERT_TRUE(AddSave(image, "PROF1", prof1, SaveData(1)));
    // Has to follow the save, because the filler is sized from what is free at that moment. Asking
    // for more free blocks than that would make the subtraction go below zero.
    ASSERT_TRUE(AddForeignFile(image, "OTHER", image.FreeBlocks() - freeBlocks));
    // The tests turn on exact counts, such as 6 against 8, so the free space is confirmed before
    // the card is used.
    ASSERT_EQ(image.FreeBlocks(), freeBlocks);
    InsertImage(image.Bytes());
  }

  SaveDescription all{"*"};
  SaveDescription prof1{"PROF1"};
};

TEST_F(TrcMount, NoCardAsksWithTheSlotLetter) {
  // Neither answer brings the question back: this operation ends on retry as well, with CS_RETRY,
  // and leaves it to the caller to start again.
  const struct {
    UserMessage answer;
    CardStatus status;
  } cases[] = {{UMSG_OPTION2, CS_CANCELLED}, {UMSG_OPTION1, CS_RETRY}};
  for (const auto& c : cases) {
    TrcGame game(lib);
    game.answers[13] = {c.answer};
    lib->TrcCardExists(kSlotA);
    auto done = game.RunUntil(LMSG_TRC_CARDEXISTS_DONE);
    ASSERT_TRUE(done) << game.failure;
    EXPECT_EQ(done->status, c.status);
    EXPECT_EQ(game.StringIds(), std::vector<int>{13});
    EXPECT_EQ(game.log[0].text, u"M13:A||||||");
    EXPECT_EQ(game.log[0].options, (std::vector<int>{3, 4}));
  }
}

TEST_F(TrcMount, NotACardAndContinueIsCancelled) {
  InsertFormatted();
  // The slot is occupied but reports another device, which must lead to message 14 and not to 13
  // for an empty slot.
  CARDHostSetCondition(0, CARD_HOST_WRONG_DEVICE, true);
  TrcGame game(lib);
  game.answers[14] = {UMSG_OPTION2};
  lib->TrcCardExists(kSlotA);
  auto done = game.RunUntil(LMSG_TRC_CARDEXISTS_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_CANCELLED);
  EXPECT_EQ(game.StringIds(), std::vector<int>{14});
}

TEST_F(TrcMount, AnAnswerBeyondTheOptionsIsNoChoice) {
  // The question is taken by hand, because a TrcGame would answer it or give up for want of a
  // scripted answer.
  lib->TrcCardExists(kSlotA);
  const Message* m = nullptr;
  // A bounded wait of about five seconds for the first question, so a silent library fails the
  // test instead of hanging it.
  for (int i = 0; i < 5000 && !m; ++i) {
    m = lib->GetMessage(1);
    if (!m) std::this_thread::sleep_for(1ms);
  }
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->detailInfo.trcInfo.stringID, 13);
  // The third option of a two-option question: the question stays.
  lib->SendMessage(UMSG_OPTION3, 0);
  // Gives the library time to act on the wrong answer; only then does the absence of a message
  // mean that it was ignored.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(lib->GetMessage(1), nullptr);
  EXPECT_TRUE(lib->IsBusy());
  lib->SendMessage(UMSG_OPTION2, 0);
  // Created after the question was taken, so its empty list of string ids shows that 13 was not
  // posted a second time.
  TrcGame game(lib);
  auto done = game.RunUntil(LMSG_TRC_CARDEXISTS_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_CANCELLED);
  EXPECT_TRUE(game.StringIds().empty());
}

TEST_F(TrcMount, CheckAllSlotsFindsTheCardInSlotB) {
  // Only slot B gets a card. Both temporary images live until the call returns, so the data
  // pointer stays valid during it.
  CARDHostInsertImage(1, tools::CardImage::Formatted(memcardtest::kCardBlocks).Bytes().data(),
                      tools::CardImage::Formatted(memcardtest::kCardBlocks).Bytes().size());
  TrcGame game(lib);
  lib->TrcStartGame(StartRequest(4, true));
  auto done = game.RunUntil(LMSG_TRC_STARTGAME_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);
  // The request names slot A, which is empty, yet the player must not be asked about it while slot
  // B has a usable card.
  EXPECT_TRUE(game.StringIds().empty());
  EXPECT_EQ(GCInterface::GetTasks().trcMount.mCardID.slot, 1);
  EXPECT_EQ(GCInterface::GetTasks().trcStartGame.mCardID.slot, 1);
}

TEST_F(TrcMount, ABrokenCardIsFormattedOnConfirmation) {
  InsertImage(tools::CardImage::Blank(memcardtest::kCardBlocks));
  TrcGame game(lib);
  // Message 15 lists {3, 7, 4}, which makes format the second option; message 28 lists {3, 4, 7},
  // which makes it the third.
  game.answers[15] = {UMSG_OPTION2};  // format
  game.answers[28] = {UMSG_OPTION3};  // format confirm
  lib->TrcGetCardInfo(kSlotA);
  auto done = game.RunUntil(LMSG_TRC_GETCARDINFO_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), (std::vector<int>{15, 28, 29}));
  EXPECT_EQ(game.FindTrc(15)->options, (std::vector<int>{3, 7, 4}));
  EXPECT_EQ(game.FindTrc(28)->options, (std::vector<int>{3, 4, 7}));
  EXPECT_TRUE(game.FindTrc(29)->options.empty());
  // Measured in game time, 50 ms a poll, not in real time: the progress text must stay up for at
  // least 60 polls however fast the host formats.
  EXPECT_GE(game.ShownMs(29), 3000);
  // Mounted and usable: the card information was read from the formatted card.
  EXPECT_EQ(done->status, CS_OK);
  // Five blocks of a formatted card hold its own header, directories and block tables, so they are
  // not free.
  EXPECT_EQ(done->cardInfo.freeSpace, int(memcardtest::kCardBlocks - 5));
  EXPECT_EQ(ImageOnDisk().Entries().size(), 0u);
}

TEST_F(TrcMount, ACardPulledAtTheFormatQuestionIsAskedFor) {
  InsertImage(tools::CardImage::Blank(memcardtest::kCardBlocks));
  TrcGame game(lib);
  game.answers[15] = {UMSG_OPTION2};
  game.answers[13] = {UMSG_OPTION1};  // retry
  // The hook runs before the message is answered, so the card is already gone while question 28
  // stands open.
  game.onMessage = [](const Posted& p) {
    if (p.message == LMSG_TRC && p.stringId == 28) CARDHostEject(0);
  };
  // An empty list leaves the question open; with no entry at all the game would stop with a
  // failure.
  game.answers[28] = {};  // never answered: the pull comes first
  lib->TrcCardExists(kSlotA);
  auto done = game.RunUntil(LMSG_TRC_CARDEXISTS_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), (std::vector<int>{15, 28, 13}));
  EXPECT_EQ(done->status, CS_RETRY);
}

TEST_F(TrcMount, StartCheckCountsTheFilesThePlayerOwns) {
  // Two blocks are free and the request needs four, so the outcome rests on whether PROF1, itself
  // four blocks, counts as the player's. If it does, the need is met without a question; if not,
  // message 17 appears.
  InsertCardWithSave(2);
  const struct {
    UserMessage ours;
    UserMessage noRoom;
    CardStatus status;
    std::vector<int> messages;
  } cases[] = {
      {UMSG_OPTION1, UMSG_NONE, CS_OK, {}},
      {UMSG_OPTION2, UMSG_OPTION2, CS_INSUFFICIENT_SPACE, {17}},
      {UMSG_OPTION2, UMSG_OPTION3, CS_EXIT_TO_CARD_MANAGER, {17}},
  };
  for (const auto& c : cases) {
    TrcGame game(lib);
    game.isItYourFile = c.ours;
    // Scripted only where message 17 is expected; if it came in the first row, the run would end
    // with "no answer for message 17".
    if (c.noRoom != UMSG_NONE) game.answers[17] = {c.noRoom};
    lib->TrcStartGame(StartRequest(4));
    auto done = game.RunUntil(LMSG_TRC_STARTGAME_DONE);
    ASSERT_TRUE(done) << game.failure;
    EXPECT_EQ(done->status, c.status) << c.ours;
    EXPECT_EQ(game.StringIds(), c.messages);
    ASSERT_GE(game.log.size(), 1u);
    EXPECT_EQ(game.log[0].message, LMSG_IS_IT_YOUR_FILE);
    EXPECT_EQ(game.log[0].fileName, "PROF1");
    EXPECT_EQ(game.log[0].fileSize, 4 * 8192);
    if (const Posted* noRoom = game.FindTrc(17)) {
      EXPECT_EQ(noRoom->text, u"M17:A|Title|1|4|||");
      EXPECT_EQ(noRoom->options, (std::vector<int>{3, 4, 6}));
    }
  }
}

TEST_F(TrcMount, ASaveNeedsRoomBesideTheFileItReplaces) {
  InsertCardWithSave(2);
  // The four blocks of PROF1 do not count as room here, unlike in the start check: the old file
  // stays until the new one is complete. With two blocks free the save is refused, and comparing
  // the card byte for byte shows that nothing was written.
  const std::vector<uint8_t> before = memcardtest::ReadHostFile(m_path);
  TrcGame game(lib);
  game.answers[17] = {UMSG_OPTION2};
  lib->TrcSaveFile(kSlotA, prof1.info);
  auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), std::vector<int>{17});
  EXPECT_EQ(game.FindTrc(17)->options, (std::vector<int>{3, 4}));
  EXPECT_EQ(done->status, CS_CANCELLED);
  EXPECT_EQ(memcardtest::ReadHostFile(m_path), before);
}

TEST_F(TrcMount, DuplicateModeNeedsRoomForTheTemporaryFileToo) {
  // The save and the temporary file take four blocks each, eight together. Six would hold the save
  // alone but not both; eight is an exact fit and must pass.
  const struct {
    uint32_t freeBlocks;
    std::vector<int> messages;
    CardStatus status;
  } cases[] = {{6, {18}, CS_CANCELLED}, {8, {21, 22}, CS_OK}};
  for (const auto& c : cases) {
    InsertCardWithSave(c.freeBlocks);
    // This is state shared by the library's tasks, not a copy. The fixture's SetUp resets it, so
    // duplicate mode does not reach the next test.
    StartGameInfo& request = GCInterface::GetTasks().trcStartGame.mInfo;
    request.duplicateMode = true;
    request.maxTempFileSize = 4;
    request.tempFileName = "TEMPSAVE";
    SaveDescription prof2("PROF2");
    TrcGame game(lib);
    game.answers[18] = {UMSG_OPTION2};
    game.answers[21] = {UMSG_OPTION1};
    game.writeData = SaveData(2);
    lib->TrcSaveFile(kSlotA, prof2.info);
    auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
    ASSERT_TRUE(done) << game.failure;
    EXPECT_EQ(game.StringIds(), c.messages) << c.freeBlocks;
    EXPECT_EQ(done->status, c.status);
    if (const Posted* noRoom = game.FindTrc(18)) {
      EXPECT_EQ(noRoom->text, u"M18:A|Title|1|4|Type|1|4");
    }
    // The card afterwards: the new save under its own name only, beside what was there; no
    // temporary file or copy is left. Without room nothing changed.
    const tools::CardImage image = ImageOnDisk();
    std::vector<std::string> names;
    for (const tools::CardFileStatus& e : image.Entries()) names.push_back(e.name);
    // Sorted because only the set of files matters, not their directory order.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = c.status == CS_OK ? std::vector<std::string>{"OTHER", "PROF1", "PROF2"}
                                                                : std::vector<std::string>{"OTHER", "PROF1"};
    EXPECT_EQ(names, expected) << c.freeBlocks;
    // Holds in both rows: saving PROF2 must leave the other save whole, with its checksum and data
    // intact.
    EXPECT_EQ(memcardtest::ReadSave(image, "PROF1"), SaveData(1));
    if (c.status == CS_OK) {
      EXPECT_EQ(memcardtest::ReadSave(image, "PROF2"), SaveData(2));
    }
  }
}

TEST_F(TrcMount, ASaveNameWithWildcardsFinishesItsSpaceCheck) {
  // With 20 blocks free, room is no issue and only the pattern in the name is tested.
  InsertCardWithSave(20);
  SaveDescription pattern("PROF?");
  TrcGame game(lib);
  game.answers[21] = {UMSG_OPTION1};
  game.answers[23] = {UMSG_OPTION2};
  lib->TrcSaveFile(kSlotA, pattern.info);
  // A space check that kept looping over the pattern would run into the game's 20-second limit and
  // fail here.
  auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  // PROF1 matches the pattern but is not the save's file: no overwrite question; no file can
  // be written under a pattern, so the save fails.
  EXPECT_EQ(game.StringIds(), (std::vector<int>{21, 22, 23}));
  EXPECT_EQ(done->status, CS_CANCELLED);
}

}  // namespace
