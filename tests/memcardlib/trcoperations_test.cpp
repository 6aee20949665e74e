// The requirement operations as the game sees them: answers in, messages out.
#include <gtest/gtest.h>

#include <algorithm>

#include "trc_game.h"

namespace {

using namespace Vantmc;
using memcardtest::AddForeignFile;
using memcardtest::AddSave;
using memcardtest::Posted;
using memcardtest::ReadHostFile;
using memcardtest::ReadSave;
using memcardtest::SaveData;
using memcardtest::SaveDescription;
using memcardtest::TrcGame;
using memcardtest::TrcTest;

using memcardtest::kSlotA;

// Message kinds and requirement ids of a log: a requirement message as its id, others as
// -(message).
std::vector<int> Trace(const TrcGame& game) {
  std::vector<int> trace;
  // Requirement ids stay positive and other kinds are negated, so one vector checks the order of
  // both: {20, -LMSG_TRC_SAVEFILE_DONE} means question 20 and then the end of the save.
  for (const Posted& p : game.log) trace.push_back(p.message == LMSG_TRC ? p.stringId : -int(p.message));
  return trace;
}

class TrcOperations : public TrcTest {
 protected:
  // Puts in a fresh card with three saves, each filled from its own seed so that a test can tell
  // whose data it read back. The flag spoils the checksum of PROF1 alone; PROF2 and FOREIGN stay
  // good.
  void InsertCard(bool brokenChecksum = false) {
    tools::CardImage image = tools::CardImage::Formatted(memcardtest::kCardBlocks);
    ASSERT_TRUE(AddSave(image, "PROF1", prof1, SaveData(1), brokenChecksum));
    ASSERT_TRUE(AddSave(image, "PROF2", prof2, SaveData(2)));
    // This save shares PROF1's description and differs by its file name and the code ZZZE. The "*"
    // listing test relies on it being left out, and the tests that count directory entries must
    // include it.
    ASSERT_TRUE(AddSave(image, "FOREIGN", prof1, SaveData(3), false, "ZZZE"));
    InsertImage(image.Bytes());
  }

  SaveDescription prof1{"PROF1"};
  SaveDescription prof2{"PROF2"};
};

// Runs the same save over an existing PROF1 twice, once agreed to and once declined, and checks
// the messages, the status and the card contents of both.
TEST_F(TrcOperations, OverwriteQuestion) {
  const struct {
    UserMessage answer;
    CardStatus status;
    // Seed that PROF1 must hold afterwards: 9 comes from game.writeData when the overwrite went
    // through, 1 is what InsertCard stored.
    uint8_t savedSeed;
    std::vector<int> trace;
  } cases[] = {
      {UMSG_OPTION2,
       CS_OK,
       9,
       {20, 21, 22, -LMSG_OPEN_FILE_DONE, -LMSG_WRITE_READY, -LMSG_WRITE_DONE, -LMSG_TRC_SAVEFILE_DONE}},
      {UMSG_OPTION1, CS_CANCELLED, 1, {20, -LMSG_TRC_SAVEFILE_DONE}},
  };
  for (const auto& c : cases) {
    // Each case needs its own card, because the first one leaves seed 9 in PROF1 while the second
    // expects to find seed 1 untouched.
    InsertCard();
    const std::vector<uint8_t> before = ReadHostFile(m_path);
    TrcGame game(lib);
    game.answers[20] = {c.answer};
    // Used by the agreed case only; a declined overwrite ends straight after question 20.
    game.answers[21] = {UMSG_OPTION1};
    game.writeData = SaveData(9);
    lib->TrcSaveFile(kSlotA, prof1.info);
    auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
    ASSERT_TRUE(done) << game.failure;
    EXPECT_EQ(done->status, c.status);
    EXPECT_EQ(Trace(game), c.trace);
    const Posted* question = game.FindTrc(20);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->options, (std::vector<int>{11, 10}));
    EXPECT_EQ(question->text, u"M20:Title|Type|Content|A|||");
    if (c.status == CS_OK) {
      // Message 22 must stay up for at least three seconds of the game's time. The declined case
      // never shows it, so the check is limited to CS_OK.
      EXPECT_GE(game.ShownMs(22), 3000);
    }
    const tools::CardImage image = ImageOnDisk();
    EXPECT_EQ(ReadSave(image, "PROF1"), SaveData(c.savedSeed));
    EXPECT_EQ(ReadSave(image, "PROF2"), SaveData(2));
    // PROF1, PROF2 and FOREIGN make three. A fourth entry would be a temporary file that the
    // overwrite did not remove.
    EXPECT_EQ(image.Entries().size(), 3u) << "no copy is left behind";
    if (c.status == CS_CANCELLED) {
      // Compares the whole card image, so a declined save may not even touch the directory or a
      // time stamp.
      EXPECT_EQ(ReadHostFile(m_path), before);
    }
  }
}

TEST_F(TrcOperations, LoadOfAGoodFile) {
  InsertCard();
  TrcGame game(lib);
  game.answers[25] = {UMSG_OPTION1};
  lib->TrcLoadFile(kSlotA, prof2.info);
  auto done = game.RunUntil(LMSG_TRC_LOADFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);
  // After the read is done the game is still asked to judge the data through
  // LMSG_CHECK_DATA_INTEGRITY, and only then does the load report its end.
  EXPECT_EQ(Trace(game), (std::vector<int>{25, -LMSG_OPEN_FILE_DONE, 26, -LMSG_READ_READY, -LMSG_READ_DONE,
                                           -LMSG_CHECK_DATA_INTEGRITY, -LMSG_TRC_LOADFILE_DONE}));
  EXPECT_GE(game.ShownMs(26), 3000);
  EXPECT_EQ(game.readData, SaveData(2));
}

// The bad checksum is noticed before message 26, so the player never sees the loading message.
// Deletion takes two answers, one to question 24 and one to the confirmation 30, and the load then
// ends with CS_FILE_DELETED instead of CS_OK.
TEST_F(TrcOperations, ACorruptFileIsDeletedOnThePlayersWord) {
  InsertCard(true);
  TrcGame game(lib);
  game.answers[25] = {UMSG_OPTION1};
  game.answers[24] = {UMSG_OPTION3};  // delete
  game.answers[30] = {UMSG_OPTION3};  // delete
  lib->TrcLoadFile(kSlotA, prof1.info);
  auto done = game.RunUntil(LMSG_TRC_LOADFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), (std::vector<int>{25, 24, 30, 31}));
  EXPECT_EQ(game.FindTrc(24)->text, u"M24:Title|Content|A||||");
  EXPECT_EQ(game.FindTrc(24)->options, (std::vector<int>{3, 4, 8}));
  EXPECT_GE(game.ShownMs(31), 3000);
  EXPECT_EQ(done->status, CS_FILE_DELETED);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ImageOnDisk().ReadFile("PROF1", nullptr, &bytes));
}

// The checksum is good here and the verdict comes from the game's own check. That is why 26 comes
// before 24, unlike in the checksum test, where 24 follows 25 directly.
TEST_F(TrcOperations, DataTheGameFindsCorruptClosesTheFile) {
  InsertCard();
  TrcGame game(lib);
  game.answers[25] = {UMSG_OPTION1};
  game.answers[24] = {UMSG_OPTION2};  // continue
  game.dataCheck = UMSG_DATA_CORRUPT;
  // Starts at 0 so that the expected -1 can only come from the callback; if question 24 were never
  // posted, the check would fail.
  int openSizeAtQuestion = 0;
  // The size has to be sampled while the question is being delivered. Looking after the run could
  // not tell whether the file was closed before or after the player answered.
  game.onMessage = [&](const Posted& p) {
    if (p.message == LMSG_TRC && p.stringId == 24)
      openSizeAtQuestion = lib->GetDriver()->GetOpenFileSize(game.m_handle);
  };
  lib->TrcLoadFile(kSlotA, prof2.info);
  auto done = game.RunUntil(LMSG_TRC_LOADFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), (std::vector<int>{25, 26, 24}));
  EXPECT_EQ(openSizeAtQuestion, -1) << "the file is closed before the question";
  EXPECT_EQ(done->status, CS_CANCELLED);
}

TEST_F(TrcOperations, AFailedLoadIsRetriedFromTheMount) {
  InsertCard();
  SaveDescription missing("NOSUCH");
  TrcGame game(lib);
  game.answers[25] = {UMSG_OPTION1};
  // Answers are taken in turn. The first sends the load back to message 25, not just to the open,
  // which gives 25, 27, 25, 27; the second ends it as cancelled.
  game.answers[27] = {UMSG_OPTION1, UMSG_OPTION2};  // retry, then continue
  lib->TrcLoadFile(kSlotA, missing.info);
  auto done = game.RunUntil(LMSG_TRC_LOADFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), (std::vector<int>{25, 27, 25, 27}));
  EXPECT_EQ(game.FindTrc(27)->options, (std::vector<int>{3, 4}));
  EXPECT_EQ(done->status, CS_CANCELLED);
}

TEST_F(TrcOperations, DeletingAMissingFile) {
  InsertCard();
  SaveDescription missing("NOSUCH");
  TrcGame game(lib);
  game.answers[30] = {UMSG_OPTION3};
  game.answers[32] = {UMSG_OPTION2};
  lib->TrcDeleteFile(kSlotA, missing.info);
  auto done = game.RunUntil(LMSG_TRC_DELETEFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  // The deleting message 31 is shown, for its full three seconds, before the failure 32 is
  // reported, even though there is no such file.
  EXPECT_EQ(game.StringIds(), (std::vector<int>{30, 31, 32}));
  EXPECT_GE(game.ShownMs(31), 3000);
  EXPECT_EQ(done->status, CS_CANCELLED);
}

TEST_F(TrcOperations, DeletingAFile) {
  InsertCard();
  TrcGame game(lib);
  game.answers[30] = {UMSG_OPTION3};
  lib->TrcDeleteFile(kSlotA, prof2.info);
  auto done = game.RunUntil(LMSG_TRC_DELETEFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);
  // PROF1 and FOREIGN remain of the three.
  EXPECT_EQ(ImageOnDisk().Entries().size(), 2u);
  EXPECT_FALSE(ReadSave(ImageOnDisk(), "PROF2"));
}

TEST_F(TrcOperations, ListingAllFilesShowsOnlyOurs) {
  InsertCard();
  SaveDescription all("*");
  TrcGame game(lib);
  lib->TrcListFiles(kSlotA, all.info);
  auto done = game.RunUntil(LMSG_TRC_LISTFILES_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);
  // Two file messages and the closing one. FOREIGN matches the pattern too, but is not reported.
  // The assertion also guards the indexing below.
  ASSERT_EQ(game.log.size(), 3u);
  EXPECT_EQ(game.log[0].message, LMSG_FILE_INFO);
  EXPECT_EQ(game.log[0].fileName, "PROF1");
  EXPECT_EQ(game.log[1].message, LMSG_FILE_INFO);
  EXPECT_EQ(game.log[1].fileName, "PROF2");

  // A pattern without a match ends with its own status, CS_ENTRY_NOT_FOUND, and not with an empty
  // CS_OK listing.
  SaveDescription none("NOSUCH*");
  TrcGame again(lib);
  lib->TrcListFiles(kSlotA, none.info);
  done = again.RunUntil(LMSG_TRC_LISTFILES_DONE);
  ASSERT_TRUE(done) << again.failure;
  EXPECT_EQ(done->status, CS_ENTRY_NOT_FOUND);
}

// No card is inserted, so the slot is empty. Question 13 is answered with the option that gives
// up, and the free space reported is then 0.
TEST_F(TrcOperations, CardInformationOfAnEmptySlot) {
  TrcGame game(lib);
  game.answers[13] = {UMSG_OPTION2};
  lib->TrcGetCardInfo(kSlotA);
  auto done = game.RunUntil(LMSG_TRC_GETCARDINFO_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), std::vector<int>{13});
  EXPECT_EQ(done->status, CS_CANCELLED);
  EXPECT_EQ(done->cardInfo.freeSpace, 0);
}

TEST_F(TrcOperations, CardExistsOnACard) {
  InsertCard();
  TrcGame game(lib);
  lib->TrcCardExists(kSlotA);
  auto done = game.RunUntil(LMSG_TRC_CARDEXISTS_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);
  EXPECT_TRUE(game.StringIds().empty());
}

TEST_F(TrcOperations, StartCheckWithTooLittleRoomGoesToTheCardManager) {
  tools::CardImage image = tools::CardImage::Formatted(memcardtest::kCardBlocks);
  // Fills the card up to its last 3 free blocks. The request below needs 4, so the check falls
  // short by a single block.
  ASSERT_TRUE(AddForeignFile(image, "BIG", image.FreeBlocks() - 3));
  InsertImage(image.Bytes());
  SaveDescription all("*");
  StartGameInfo request;
  request.fileInfo = all.info;
  request.totalBlocksNeeded = 4;
  request.totalFilesNeeded = 1;
  TrcGame game(lib);
  game.answers[17] = {UMSG_OPTION3};
  lib->TrcStartGame(request);
  auto done = game.RunUntil(LMSG_TRC_STARTGAME_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(game.StringIds(), std::vector<int>{17});
  EXPECT_EQ(done->status, CS_EXIT_TO_CARD_MANAGER);
}

// Mounting, checking and loading never write to the card: not a broken card (message 15), not
// a damaged one (16, its system blocks cannot be read), not one with a corrupt file (24).
TEST_F(TrcOperations, ADamagedCardIsReadWithoutAWrite) {
  enum Kind { kBroken, kDamaged, kCorruptFile };
  const struct {
    const char* name;
    Kind kind;
    int message;
  } cases[] = {{"broken card", kBroken, 15}, {"damaged card", kDamaged, 16}, {"corrupt file", kCorruptFile, 24}};
  for (const auto& c : cases) {
    if (c.kind == kBroken) {
      InsertImage(tools::CardImage::Blank(memcardtest::kCardBlocks));
    } else {
      // Only the corrupt-file case spoils PROF1's checksum; the damaged card starts as a good one
      // and gets its read fault afterwards.
      InsertCard(c.kind == kCorruptFile);
    }
    if (c.kind == kDamaged) CARDHostIOErrorAtBlock(0, 2);
    const std::vector<uint8_t> before = ReadHostFile(m_path);
    SaveDescription all("*");
    StartGameInfo request;
    request.fileInfo = all.info;
    request.totalBlocksNeeded = 4;
    request.totalFilesNeeded = 1;
    TrcGame game(lib);
    // Every case gets all the answers, since the three operations below run on each card and may
    // ask more than the one message looked for.
    game.answers[15] = {UMSG_OPTION3};  // continue
    game.answers[16] = {UMSG_OPTION2};  // continue
    game.answers[25] = {UMSG_OPTION1};
    game.answers[24] = {UMSG_OPTION2};  // continue
    game.isItYourFile = UMSG_OPTION2;
    // One game object takes all three operations, so its log holds the messages of the whole
    // sequence and the search below covers them together.
    lib->TrcCardExists(kSlotA);
    ASSERT_TRUE(game.RunUntil(LMSG_TRC_CARDEXISTS_DONE)) << c.name << game.failure;
    lib->TrcStartGame(request);
    ASSERT_TRUE(game.RunUntil(LMSG_TRC_STARTGAME_DONE)) << c.name << game.failure;
    lib->TrcLoadFile(kSlotA, prof1.info);
    ASSERT_TRUE(game.RunUntil(LMSG_TRC_LOADFILE_DONE)) << c.name << game.failure;
    const std::vector<int> messages = game.StringIds();
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end()) << c.name;
    EXPECT_EQ(ReadHostFile(m_path), before) << c.name;
    // Removes the read fault before the next card goes in, so the corrupt-file pass meets only its
    // own defect.
    CARDHostClearFaults(0);
  }
}

}  // namespace
