// The host file of a card: a change the file did not take is answered as an I/O error and
// leaves the old file whole; a process killed while writing leaves the old or the new image.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "card_fixture.h"

namespace cardtest {
namespace {

std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

class CardHostWrite : public CardTest, public ::testing::WithParamInterface<CARDHostWriteStage> {};

TEST_P(CardHostWrite, AFailedHostWriteAnswersAnIOErrorAndKeepsTheOldImage) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("old", 1, 0x10);
  const std::vector<u8> before = ReadFileBytes(m_path);
  s32 freeBefore = 0;
  ASSERT_EQ(CARDFreeBlocks(0, &freeBefore, nullptr), CARD_RESULT_READY);

  CARDHostFailNextHostWrite(0, GetParam());
  CARDFileInfo file;
  EXPECT_EQ(CARDCreate(0, "new", 2 * CARD_SECTOR_SIZE, &file), CARD_RESULT_IOERROR);
  EXPECT_TRUE(CARDHostWritesFailed()) << "the host program's status learns of it";
  EXPECT_EQ(ReadFileBytes(m_path), before);
  EXPECT_EQ(FolderNames(m_dir), std::vector<std::string>{"card_a.img"}) << "no temporary file is left";
  // The card itself is as the file: the create never happened.
  EXPECT_EQ(CARDOpen(0, "new", &file), CARD_RESULT_NOFILE);
  s32 freeAfter = 0;
  ASSERT_EQ(CARDFreeBlocks(0, &freeAfter, nullptr), CARD_RESULT_READY);
  EXPECT_EQ(freeAfter, freeBefore);

  // The same for a sector write, a delete and a format.
  ASSERT_EQ(CARDOpen(0, "old", &file), CARD_RESULT_READY);
  Sector sector;
  sector.Fill(0x99);
  CARDHostFailNextHostWrite(0, GetParam());
  EXPECT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_IOERROR);
  ASSERT_EQ(CARDRead(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_READY);
  EXPECT_EQ(sector.bytes[0], 0x10);
  CARDHostFailNextHostWrite(0, GetParam());
  EXPECT_EQ(CARDDelete(0, "old"), CARD_RESULT_IOERROR);
  CARDHostFailNextHostWrite(0, GetParam());
  EXPECT_EQ(CARDFormat(0), CARD_RESULT_IOERROR);
  EXPECT_EQ(ReadFileBytes(m_path), before);
  EXPECT_EQ(CARDOpen(0, "old", &file), CARD_RESULT_READY);

  // The fault fires once; the next change is stored.
  EXPECT_EQ(CARDCreate(0, "new", 2 * CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
  EXPECT_EQ(ImageOnDisk().Entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Card, CardHostWrite,
                         ::testing::Values(CARD_HOST_WRITE_TEMPORARY, CARD_HOST_WRITE_SYNC, CARD_HOST_WRITE_RENAME));

TEST_F(CardTest, AFolderThatCannotBeWrittenFailsTheChangeCleanly) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  const std::vector<u8> before = ReadFileBytes(m_path);
  fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
  CARDFileInfo file;
  EXPECT_EQ(CARDCreate(0, "new", CARD_SECTOR_SIZE, &file), CARD_RESULT_IOERROR);
  fs::permissions(m_dir, fs::perms::owner_all);
  EXPECT_EQ(ReadFileBytes(m_path), before);
  EXPECT_EQ(CARDOpen(0, "new", &file), CARD_RESULT_NOFILE);
}

TEST_F(CardTest, AnUnreadableCardFileIsRefusedAtInsert) {
  EXPECT_FALSE(CARDHostInsertFile(0, m_dir.c_str()));  // a folder
  EXPECT_FALSE(CARDHostInsertFile(0, (m_dir / "no_such_folder" / "card.img").c_str()));
  EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_NOCARD);
}

// A child writes one sector over and over, each time with the next value, until it is killed.
// Whenever that happens, the card file is a whole card whose sector holds one value.
TEST_F(CardTest, AProcessKilledWhileWritingLeavesTheOldOrTheNewImage) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("counter", 2, 0);
  CARDHostEject(0);

  for (int round = 0; round < 3; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!CARDHostInsertFile(0, m_path.c_str()) || Mount() != CARD_RESULT_READY) _exit(1);
      CARDFileInfo file;
      if (CARDOpen(0, "counter", &file) != CARD_RESULT_READY) _exit(1);
      Sector sector;
      for (u32 value = 1;; ++value) {
        sector.Fill(u8(value));
        if (CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, CARD_SECTOR_SIZE) != CARD_RESULT_READY) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 40 * round));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    std::vector<u8> bytes;
    ASSERT_TRUE(ImageOnDisk().ReadFile("counter", nullptr, &bytes));
    ASSERT_EQ(bytes.size(), 2 * CARD_SECTOR_SIZE);
    const u8 value = bytes[CARD_SECTOR_SIZE];
    EXPECT_EQ(std::count(bytes.begin() + CARD_SECTOR_SIZE, bytes.end(), value), s32(CARD_SECTOR_SIZE));
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + CARD_SECTOR_SIZE, 0), s32(CARD_SECTOR_SIZE));
    // A temporary file the kill left behind is never taken for the card.
    for (const std::string& name : FolderNames(m_dir)) {
      if (name != "card_a.img") {
        EXPECT_EQ(name.rfind("card_a.img.tmp.", 0), 0u) << name;
      }
    }
  }
}

}  // namespace
}  // namespace cardtest
