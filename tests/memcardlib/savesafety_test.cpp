// A save that fails at any point leaves the card with the old save intact or a complete new
// one, never a partial file under the save's name; the next space check finishes an
// interrupted replacement, and a later save succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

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
    m_messages = game.StringIds();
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
  std::vector<int> m_messages;  // the requirement messages of the last save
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
  // The player is told: the card pulled (13), the card damaged when the file could not even be
  // created (16), or the save failed (23). A failed mount or space check cannot reach 23: they
  // end only on the player's retry or continue, or with the card mounted and the room there.
  const bool pulled = point.fault == Fault::kPullAtSector || point.fault == Fault::kPullBeforeStep;
  const bool createFailed = point.fault == Fault::kIOErrorAtSector && point.sector == 1;
  EXPECT_EQ(m_messages.back(), pulled ? 13 : createFailed ? 16 : 23);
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

// The card's file names after each step of the space check.
std::mutex s_stepsLock;
std::vector<std::vector<std::string>> s_namesAfterStep;

void CheckSpaceStepRecorded(GCInterface& lib) {
  lib.UpdateTaskTrcCheckSpace();
  tools::CardImage image;
  std::vector<std::string> names;
  if (image.Load(CARDHostImage(0))) {
    for (const tools::CardFileStatus& e : image.Entries()) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  const std::lock_guard<std::mutex> lock(s_stepsLock);
  s_namesAfterStep.push_back(names);
}

// A save's own space check finishes what earlier saves left, one card operation a step: the
// complete copy of a missing save takes its name, a partial copy goes, a complete copy of a save
// that is still there goes after its rename was refused; then the save goes through.
TEST_F(TrcTest, ASavesSpaceCheckFinishesInterruptedSavesOneOperationAStep) {
  tools::CardImage start = tools::CardImage::Formatted(memcardtest::kCardBlocks);
  const SaveDescription prof1("PROF1"), prof2("PROF2"), prof3("PROF3"), prof4("PROF4");
  ASSERT_TRUE(AddSave(start, "PROF1.complete", prof1, SaveData(kNew)));
  ASSERT_TRUE(AddSave(start, "PROF2.partial", prof2, SaveData(kNew)));
  ASSERT_TRUE(AddSave(start, "PROF3", prof3, SaveData(kOld)));
  ASSERT_TRUE(AddSave(start, "PROF3.complete", prof3, SaveData(kNew)));
  ASSERT_TRUE(AddSave(start, "PROF4", prof4, SaveData(kOld)));
  InsertImage(start.Bytes());
  s_namesAfterStep = {{"PROF1.complete", "PROF2.partial", "PROF3", "PROF3.complete", "PROF4"}};
  lib->SetTaskUpdate(TID_CHECK_SPACE, CheckSpaceStepRecorded);

  TrcGame game(lib);
  game.answers[20] = {UMSG_OPTION2};  // overwrite
  game.answers[21] = {UMSG_OPTION1};
  game.writeData = SaveData(kLater);
  lib->TrcSaveFile(CardID{0, 0}, prof4.info);
  auto done = game.RunUntil(LMSG_TRC_SAVEFILE_DONE);
  lib->SetTaskUpdate(TID_CHECK_SPACE, GCInterface::DefaultTaskUpdate(TID_CHECK_SPACE));
  ASSERT_TRUE(done) << game.failure;
  EXPECT_EQ(done->status, CS_OK);

  // Each step changed at most one file; the changes came in directory order.
  std::vector<std::vector<std::string>> changes;
  for (size_t i = 1; i < s_namesAfterStep.size(); ++i) {
    if (s_namesAfterStep[i] != s_namesAfterStep[i - 1]) changes.push_back(s_namesAfterStep[i]);
  }
  const std::vector<std::vector<std::string>> expected = {
      {"PROF1", "PROF2.partial", "PROF3", "PROF3.complete", "PROF4"},
      {"PROF1", "PROF3", "PROF3.complete", "PROF4"},
      {"PROF1", "PROF3", "PROF4"},
  };
  EXPECT_EQ(changes, expected);
  const tools::CardImage image = ImageOnDisk();
  EXPECT_EQ(ReadSave(image, "PROF1"), SaveData(kNew));
  EXPECT_EQ(ReadSave(image, "PROF3"), SaveData(kOld));
  EXPECT_EQ(ReadSave(image, "PROF4"), SaveData(kLater));
  EXPECT_FALSE(HasSaveCopies(image));
}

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
