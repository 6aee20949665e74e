// Card jobs of the load/save manager on a host card image, answered by a scripted UI: save,
// load, autosave and delete reach their result strings, a load of bad data leaves the profile
// alone, and a save that fails at any point keeps the save made before.
#include <gtest/gtest.h>

#include <ostream>

#include "savegame/savefileinfo_local.h"
#include "savegame_fixture.h"

namespace {

using namespace savetest;

// Runs whole save, load, autosave and delete jobs against a card image and judges them by the
// result string, the messages shown and the bytes left on the card. Save and Load give a
// ScriptedUi its answers, start the job and run its frames; the tests then read the image back or
// compare the manager's profile. NewRun stands between writing and loading. The failure tests put
// an old save straight into an image, arm one fault, save again and, with the fault cleared, load
// the old profile.
constexpr const char* kName = "PROF1";
// Offset of the saved data in the file. CardWithSave relies on the same layout: its comment starts
// at 4 and its images at 68, which is 4 + 64.
constexpr uint32_t kHeaderBytes = 4 + 64 + kSaveBannerBytes + kSaveIconBytes + 4;

// Each number is the display key to choose for that message. The list also covers the messages of
// a failing save, so FailedSave can use it unchanged.
std::map<std::string, std::deque<int>> SaveAnswers() {
  return {{"$MEM_Do_you_want_to_save", {kYes}},
          {"21", {kButtonA}},
          {"20", {1}},  // overwrite: No, Yes
          {"13", {kContinue}},
          {"16", {kContinue}},
          {"23", {kContinue}},
          {"$MEMNGC_Continue_without_saving?", {kContinueYes}}};
}

// The save file's data as the card holds it.
std::vector<uint8_t> SavedData(const tools::CardImage& image, const char* name) {
  std::vector<uint8_t> bytes;
  // A missing file, or one too short for the header and a full scratchpad, gives an empty vector,
  // so callers must assert the size before they compare ranges.
  if (!image.ReadFile(name, nullptr, &bytes) || bytes.size() < kHeaderBytes + kScratchpadSize) return {};
  return std::vector<uint8_t>(bytes.begin() + kHeaderBytes, bytes.begin() + kHeaderBytes + kScratchpadSize);
}

std::vector<uint8_t> ProfileBytes(const SPlayerProfile& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return std::vector<uint8_t>(b, b + sizeof p);
}

class CardJobs : public SaveGameTest {
 protected:
  std::string Save(const SPlayerProfile& profile, ScriptedUi& ui) {
    // The helpers use EXPECT because the fatal ASSERT macros need a function that returns void.
    ui.answers = SaveAnswers();
    EXPECT_EQ(Mgr().SaveProfile(profile, "save", ui.Bind()), 0);
    EXPECT_TRUE(ui.RunFrames()) << ui.failure;
    return ui.result;
  }
  std::string Load(const char* name, ScriptedUi& ui) {
    ui.answers = {{"25", {kButtonA}}, {"24", {kContinue}}, {"27", {kContinue}}, {"13", {kContinue}}};
    EXPECT_EQ(Mgr().LoadProfile(name, 0, "load", ui.Bind()), 0);
    EXPECT_TRUE(ui.RunFrames()) << ui.failure;
    return ui.result;
  }
};

TEST_F(CardJobs, AProfileSavedInOneRunLoadsBackByteForByteInTheNext) {
  InsertFormatted();
  const SPlayerProfile saved = MakeProfile(kName, 3);
  ScriptedUi save;
  EXPECT_EQ(Save(saved, save), "save_success");
  EXPECT_EQ(save.context, "save");
  EXPECT_TRUE(save.Shown("$MEM_Do_you_want_to_save"));
  EXPECT_TRUE(save.Shown("21"));
  const std::vector<uint8_t> data = SavedData(ImageOnDisk(), kName);
  ASSERT_EQ(data.size(), kScratchpadSize);
  // Only the first sizeof saved bytes are compared, not the whole scratchpad. The temporary vector
  // lives until the end of the full expression, so its iterator stays valid.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + sizeof saved, ProfileBytes(saved).begin()));

  NewRun();
  ScriptedUi load;
  EXPECT_EQ(Load(kName, load), "true");
  EXPECT_EQ(load.context, "load");
  EXPECT_TRUE(SameBytes(Mgr().GetProfile(), saved));
}

// Data spoiled after the CRC was taken, or written by another version of the game.
enum class Spoil { kDataByte, kVersion };

class BadLoad : public CardJobs, public ::testing::WithParamInterface<Spoil> {};

TEST_P(BadLoad, AnswersDataCorruptAndLeavesTheProfileAlone) {
  InsertFormatted();
  ScriptedUi save;
  ASSERT_EQ(Save(MakeProfile(kName, 5), save), "save_success");
  if (GetParam() == Spoil::kVersion) {
    // The file was written under the previous minor version, so game and file now disagree without
    // a byte of the file being touched.
    g_GameSettings.m_version.m_minor = 6;
  } else {
    // The same file again with one byte of its data changed.
    tools::CardImage image = ImageOnDisk();
    tools::CardFileStatus status;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(image.ReadFile(kName, &status, &bytes));
    // An exclusive or with a nonzero mask changes the byte whatever it held.
    bytes[kHeaderBytes + 100] ^= 0x20;
    tools::CardImage spoilt = tools::CardImage::Formatted(64);
    // The status was read from the old image, so its entry number must not carry over to the
    // freshly formatted one.
    status.entry = -1;
    ASSERT_TRUE(spoilt.AddFile(status, bytes));
    CARDHostReset();
    WriteFile(m_card, spoilt.Bytes());
  }
  NewRun();
  // A copy taken after NewRun, so it holds what this run starts with and not the profile saved
  // above.
  const SPlayerProfile before = Mgr().GetProfile();
  ScriptedUi load;
  EXPECT_EQ(Load(kName, load), "false");
  EXPECT_TRUE(load.Shown("24")) << "the file-corrupt message";
  EXPECT_TRUE(SameBytes(Mgr().GetProfile(), before));
}

INSTANTIATE_TEST_SUITE_P(Spoilt, BadLoad, ::testing::Values(Spoil::kDataByte, Spoil::kVersion));

TEST_F(CardJobs, AutosaveAnswersTheOverwriteAndReadyQuestionsItself) {
  InsertFormatted();
  ScriptedUi save;
  ASSERT_EQ(Save(MakeProfile(kName, 1), save), "save_success");
  // Without a file of this name already there, the absence of the overwrite question below would
  // prove nothing.
  ASSERT_TRUE(ImageOnDisk().ReadFile(kName, nullptr, nullptr));

  const SPlayerProfile later = MakeProfile(kName, 9);
  ScriptedUi autosave;
  autosave.answers = {{"$MEMNGC_Continue_without_saving?", {kContinueYes}}};
  ASSERT_EQ(Mgr().AutosaveProfile(later, "auto", autosave.Bind()), 0);
  ASSERT_TRUE(autosave.RunFrames()) << autosave.failure;
  EXPECT_EQ(autosave.result, "save_success");
  EXPECT_FALSE(autosave.Shown("20"));
  EXPECT_FALSE(autosave.Shown("21"));
  EXPECT_TRUE(autosave.Shown("$MEMNGC_Autosave_warning"));
  const std::vector<uint8_t> data = SavedData(ImageOnDisk(), kName);
  ASSERT_EQ(data.size(), kScratchpadSize);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + sizeof later, ProfileBytes(later).begin()));
}

TEST_F(CardJobs, DeleteErasesTheFile) {
  InsertFormatted();
  ScriptedUi save;
  ASSERT_EQ(Save(MakeProfile(kName, 2), save), "save_success");
  ScriptedUi erase;
  erase.answers = {{"30", {0}}};  // shown delete, continue, retry
  ASSERT_EQ(Mgr().DeleteProfile(kName, 0, "delete", erase.Bind()), 0);
  ASSERT_TRUE(erase.RunFrames()) << erase.failure << ::testing::PrintToString(erase.shown);
  EXPECT_EQ(erase.result, "delete_success");
  EXPECT_FALSE(ImageOnDisk().ReadFile(kName, nullptr, nullptr));
}

// ---- a save that fails ----

enum class Fault { kPullAtSector, kIOErrorAtSector };

struct FailurePoint {
  const char* name;
  Fault fault;
  int sector;  // of the new file; the last is written by the flush of the close
};

void PrintTo(const FailurePoint& point, std::ostream* os) { *os << point.name; }

const FailurePoint kPoints[] = {
    {"PullAtSector1", Fault::kPullAtSector, 1},       {"PullAtSector2", Fault::kPullAtSector, 2},
    {"PullAtSector3", Fault::kPullAtSector, 3},       {"PullAtTheClose", Fault::kPullAtSector, 4},
    {"IOErrorAtSector1", Fault::kIOErrorAtSector, 1}, {"IOErrorAtSector2", Fault::kIOErrorAtSector, 2},
    {"IOErrorAtSector3", Fault::kIOErrorAtSector, 3}, {"IOErrorAtTheClose", Fault::kIOErrorAtSector, 4},
};

class FailedSave : public CardJobs, public ::testing::WithParamInterface<FailurePoint> {};

// A card holding the save of `profile` as this game writes it.
tools::CardImage CardWithSave(const SPlayerProfile& profile) {
  // Sealing fills the global g_Scratchpad, so it must come before the copy into file.data, and it
  // overwrites what the scratchpad held.
  SealScratchpad(profile);
  tools::CardLibraryFile file;
  file.comment1 = "Test Title";
  file.comment2 = kName;
  file.banner.assign(GetSaveBannerData(), GetSaveBannerData() + kSaveBannerBytes);
  file.icons.assign(GetSaveIconData(), GetSaveIconData() + kSaveIconBytes);
  file.data.assign(g_Scratchpad, g_Scratchpad + kScratchpadSize);
  tools::CardFileStatus status;
  status.name = kName;
  status.commentAddr = 4;
  status.iconAddr = 68;
  tools::CardImage image = tools::CardImage::Formatted(64);
  EXPECT_TRUE(image.AddFile(status, file.Bytes()));
  return image;
}

TEST_P(FailedSave, EndsInFailureAfterItsQuestionsAndTheOldSaveStillLoads) {
  const SPlayerProfile old = MakeProfile(kName, 11);
  InsertCard(CardWithSave(old).Bytes());
  tools::CardFileStatus status;
  ASSERT_TRUE(ImageOnDisk().ReadFile(kName, &status, nullptr));

  const FailurePoint& point = GetParam();
  // A pull is set by sector count, an I/O error by absolute block. If the old file has 4 blocks
  // from block 5, it ends at block 8, so sector 1 of the new file is block 9 and sector 4 is block
  // 12.
  if (point.fault == Fault::kPullAtSector) {
    CARDHostPullAtSectorWritten(0, uint32_t(point.sector));
  } else {
    // The new file takes the free blocks behind the old one.
    CARDHostIOErrorAtBlock(0, status.firstBlock + status.blockCount + point.sector - 1);
  }
  ScriptedUi failed;
  EXPECT_EQ(Save(MakeProfile(kName, 12), failed), "save_failure");
  EXPECT_TRUE(failed.Shown("$MEMNGC_Continue_without_saving?"));
  EXPECT_TRUE(failed.Shown("13") || failed.Shown("16") || failed.Shown("23")) << "the player is told";

  // A fault left armed could spoil the load as well, and the test would then say nothing about the
  // old save.
  CARDHostClearFaults(0);
  NewRun();
  ScriptedUi load;
  EXPECT_EQ(Load(kName, load), "true");
  // The profile made with 11 must come back, not the one made with 12: the new file goes to blocks
  // behind the old one, whose data stays as it was.
  EXPECT_TRUE(SameBytes(Mgr().GetProfile(), old));
}

INSTANTIATE_TEST_SUITE_P(Points, FailedSave, ::testing::ValuesIn(kPoints));

}  // namespace
