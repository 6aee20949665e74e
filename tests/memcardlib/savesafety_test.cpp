// A save that fails at any point leaves the card with the old save intact or a complete new
// one, never a partial file under the save's name; the next space check finishes an
// interrupted replacement, and a later save succeeds.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <tuple>

#include "trc_game.h"

namespace {

using namespace Vantmc;
using memcardtest::AddSave;
using memcardtest::ReadSave;
using memcardtest::SaveData;
using memcardtest::SaveDescription;
using memcardtest::TrcGame;
using memcardtest::TrcTest;

constexpr const char* kName = "PROF1";
constexpr const char* kCompleteCopy = "PROF1.complete";
constexpr uint8_t kOld = 1, kNew = 5, kLater = 7;

enum class Fault { kPullAtSector, kIOErrorAtSector, kPullBeforeStep, kIOErrorAtStep };

struct FailurePoint {
  const char* name;
  Fault fault;
  int sector;  // 1-4 of the new file; the fourth is written by the flush of the close
  TaskState step;
};

const FailurePoint kPoints[] = {
    {"PullAtSector1", Fault::kPullAtSector, 1, TS_START},
    {"PullAtSector2", Fault::kPullAtSector, 2, TS_START},
    {"PullAtSector3", Fault::kPullAtSector, 3, TS_START},
    {"PullAtTheFlushOfTheClose", Fault::kPullAtSector, 4, TS_START},
    {"IOErrorAtSector1", Fault::kIOErrorAtSector, 1, TS_START},
    {"IOErrorAtSector2", Fault::kIOErrorAtSector, 2, TS_START},
    {"IOErrorAtSector3", Fault::kIOErrorAtSector, 3, TS_START},
    {"IOErrorAtTheFlushOfTheClose", Fault::kIOErrorAtSector, 4, TS_START},
    {"PullBeforeTheCheckOfTheNewFile", Fault::kPullBeforeStep, 0, TS_VERIFY_NEW_FILE},
    {"PullAtTheRenameToTheCompleteName", Fault::kPullBeforeStep, 0, TS_MARK_NEW_FILE_COMPLETE},
    {"IOErrorAtTheRenameToTheCompleteName", Fault::kIOErrorAtStep, 0, TS_MARK_NEW_FILE_COMPLETE},
    {"PullAtTheDeleteOfTheOldFile", Fault::kPullBeforeStep, 0, TS_DELETE_OLD_FILE},
    {"IOErrorAtTheDeleteOfTheOldFile", Fault::kIOErrorAtStep, 0, TS_DELETE_OLD_FILE},
    {"PullBetweenTheDeleteAndTheFinalRename", Fault::kPullBeforeStep, 0, TS_RENAME_NEW_FILE},
    {"IOErrorAtTheFinalRename", Fault::kIOErrorAtStep, 0, TS_RENAME_NEW_FILE},
};

void PrintTo(const FailurePoint& point, std::ostream* os) { *os << point.name; }

// The save's step, with a fault injected once just before the step named.
std::atomic<TaskState> s_faultStep{TS_START};
std::atomic<bool> s_faultPull{false};
std::atomic<bool> s_faultArmed{false};

void SaveStepWithFault(GCInterface& lib) {
  const TaskTrcSaveFile& task = GCInterface::GetTasks().trcSaveFile;
  if (s_faultArmed && task.mState == s_faultStep) {
    s_faultArmed = false;
    if (s_faultPull) {
      CARDHostEject(0);
    } else {
      CARDHostFailNextHostWrite(0, CARD_HOST_WRITE_TEMPORARY);
    }
  }
  lib.UpdateTaskTrcSaveFile();
}

bool HasSaveCopies(const tools::CardImage& image) {
  for (const tools::CardFileStatus& e : image.Entries()) {
    if (e.name.find(".partial") != std::string::npos || e.name.find(".complete") != std::string::npos) return true;
  }
  return false;
}

class SaveSafety : public TrcTest, public ::testing::WithParamInterface<std::tuple<FailurePoint, bool>> {
 protected:
  tools::CardImage StartImage(bool withOld) {
    tools::CardImage image = tools::CardImage::Formatted(memcardtest::kCardBlocks);
    if (withOld) {
      EXPECT_TRUE(AddSave(image, kName, save, SaveData(kOld)));
    }
    return image;
  }

  // Plays a save of `data` on the card in `slot`; the done message's status.
  CardStatus Save(uint16_t slot, uint8_t data) {
    TrcGame game(lib);
    game.answers[20] = {UMSG_OPTION2};  // overwrite
    game.answers[21] = {UMSG_OPTION1};
    game.answers[23] = {UMSG_OPTION2};  // continue
    game.answers[16] = {UMSG_OPTION2};
    game.answers[13] = {UMSG_OPTION2};
    game.writeData = SaveData(data);
    lib->TrcSaveFile(CardID{slot, 0}, save.info);
    auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
    EXPECT_TRUE(done) << game.failure;
    return done ? done->status : CS_UNKNOWN;
  }

  // The block where sector `sector` of the new file lands: a save on a copy of the card in
  // slot B shows where the card puts the new file.
  int BlockOfNewSector(const tools::CardImage& image, int sector) {
    CARDHostInsertImage(1, image.Bytes().data(), image.Bytes().size());
    EXPECT_EQ(Save(1, kNew), CS_OK);
    tools::CardImage after;
    EXPECT_TRUE(after.Load(CARDHostImage(1)));
    CARDHostEject(1);
    tools::CardFileStatus status;
    EXPECT_TRUE(after.ReadFile(kName, &status, nullptr));
    EXPECT_EQ(status.blockCount, 4);
    return status.firstBlock + sector - 1;
  }

  SaveDescription save{kName};
};

TEST_P(SaveSafety, TheCardKeepsAGoodSave) {
  const auto& [point, withOld] = GetParam();
  const tools::CardImage start = StartImage(withOld);
  const int faultBlock = point.fault == Fault::kIOErrorAtSector ? BlockOfNewSector(start, point.sector) : -1;
  InsertImage(start.Bytes());

  switch (point.fault) {
    case Fault::kPullAtSector:
      CARDHostPullAtSectorWritten(0, u32(point.sector));
      break;
    case Fault::kIOErrorAtSector:
      CARDHostIOErrorAtBlock(0, faultBlock);
      break;
    case Fault::kPullBeforeStep:
    case Fault::kIOErrorAtStep:
      s_faultStep = point.step;
      s_faultPull = point.fault == Fault::kPullBeforeStep;
      s_faultArmed = true;
      lib->SetTaskUpdate(TID_TRC_SAVEFILE, SaveStepWithFault);
      break;
  }
  EXPECT_NE(Save(0, kNew), CS_OK) << "the fault must make the save fail";
  EXPECT_FALSE(s_faultArmed) << "the fault never came";
  lib->SetTaskUpdate(TID_TRC_SAVEFILE, GCInterface::DefaultTaskUpdate(TID_TRC_SAVEFILE));

  // After the failure: the save's name holds the old save whole, or nothing when there was
  // none; or the old file is gone and a complete copy of the new save waits for its name.
  tools::CardImage image = ImageOnDisk();
  std::vector<uint8_t> bytes;
  const bool nameTaken = image.ReadFile(kName, nullptr, &bytes);
  const auto underName = ReadSave(image, kName);
  const auto completeCopy = ReadSave(image, kCompleteCopy);
  if (nameTaken) {
    EXPECT_EQ(underName, SaveData(kOld)) << "no partial or new file under the save's name";
  }
  if (completeCopy) {
    EXPECT_EQ(completeCopy, SaveData(kNew));
  }
  if (withOld) {
    EXPECT_TRUE(underName == SaveData(kOld) || completeCopy.has_value());
  }
  if (!nameTaken && withOld) {
    EXPECT_TRUE(completeCopy.has_value()) << "the only good save was lost";
  }

  // A fresh start: its space check finishes the interrupted replacement.
  CARDHostClearFaults(0);
  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  SaveDescription all("*");
  StartGameInfo request;
  request.fileInfo = all.info;
  request.totalBlocksNeeded = 4;
  request.totalFilesNeeded = 1;
  TrcGame starting(lib);
  starting.isItYourFile = UMSG_OPTION2;
  lib->TrcStartGame(request);
  auto done = starting.RunUntil(LMSG_TRC_STARTGAME_DONE);
  ASSERT_TRUE(done) << starting.failure;
  EXPECT_EQ(done->status, CS_OK);
  image = ImageOnDisk();
  EXPECT_FALSE(HasSaveCopies(image));
  // A complete copy replaces only a missing file; when the old file is still there the
  // replacement never began and the copy goes.
  if (nameTaken) {
    EXPECT_EQ(ReadSave(image, kName), SaveData(kOld));
  } else if (completeCopy) {
    EXPECT_EQ(ReadSave(image, kName), SaveData(kNew));
  } else {
    EXPECT_FALSE(image.ReadFile(kName, nullptr, nullptr));
  }

  // And the next save goes through.
  EXPECT_EQ(Save(0, kLater), CS_OK);
  image = ImageOnDisk();
  EXPECT_EQ(ReadSave(image, kName), SaveData(kLater));
  EXPECT_EQ(image.Entries().size(), 1u);
}

std::string PointName(const ::testing::TestParamInfo<std::tuple<FailurePoint, bool>>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "WithOldSave" : "WithoutOldSave");
}

INSTANTIATE_TEST_SUITE_P(FailurePoints, SaveSafety, ::testing::Combine(::testing::ValuesIn(kPoints), ::testing::Bool()),
                         PointName);

// A save that the player declines or that succeeds leaves no copy behind.
TEST_F(TrcTest, ASuccessfulSaveLeavesOnlyItsFile) {
  InsertImage(tools::CardImage::Formatted(memcardtest::kCardBlocks).Bytes());
  SaveDescription save(kName);
  TrcGame game(lib);
  game.answers[21] = {UMSG_OPTION1};
  game.writeData = SaveData(kNew);
  lib->TrcSaveFile(CardID{0, 0}, save.info);
  auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);
  const tools::CardImage image = ImageOnDisk();
  EXPECT_EQ(ReadSave(image, kName), SaveData(kNew));
  EXPECT_EQ(image.Entries().size(), 1u);
}

}  // namespace
