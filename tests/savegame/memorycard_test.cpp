// The save layer's loops and device refresh: a check that asks to be issued again, the visible
// scan's minimum time, the once-per-run start-up checks, the language columns of the
// multi-language edition, and what a refresh makes of the card in slot A.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "savegame/loadsavejobs_local.h"
#include "savegame_fixture.h"
#include "system/registry.h"
#include "system/stringtable.h"

namespace {

using namespace savetest;

// A back end whose save checks answer from a list; every Issue notes the scratchpad as it was.
class ScriptedCard : public CMemoryCard {
 public:
  std::vector<int> saveChecks;
  std::vector<std::vector<uint8_t>> issuedScratchpads;

  void IssueStart() override {}
  int CheckStart() override { return kCheckFinished; }
  void IssueSave(const char*, unsigned) override {
    issuedScratchpads.emplace_back(g_Scratchpad, g_Scratchpad + kScratchpadSize);
    // A back end that spoils the scratchpad between tries would be seen by the next Issue.
    g_Scratchpad[0] ^= 0xFF;
  }
  int CheckSave() override {
    const int result = saveChecks.empty() ? kCheckFinished : saveChecks.front();
    if (!saveChecks.empty()) saveChecks.erase(saveChecks.begin());
    return result;
  }
  int CheckAutosave() override { return CheckSave(); }
  bool SaveSuccessful() const override { return true; }
  void IssueLoad(const char*, unsigned) override {}
  int CheckLoad() override { return kCheckFinished; }
  bool LoadSuccessful() const override { return false; }
  void IssueDelete(const char*, unsigned) override {}
  int CheckDelete() override { return kCheckFinished; }
  bool DeleteSuccessful() const override { return false; }
  void IssueScan(ScanTask&, const Device*) override {}
  int CheckScan() override { return kCheckFinished; }
  void ProcessReply(unsigned) override {}
  unsigned DefaultReply() const override { return 1; }
  bool DeclinedToSave() const override { return false; }
  bool DeclinedToDelete() const override { return false; }
};

using SaveLayer = SaveGameTest;

// A program may end without shutting the save layer down: the card back end then goes with the
// program's statics, and must still find the card-slot devices it detaches from.
TEST_F(SaveLayer, AProgramEndingWithoutShutdownEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CLoadSaveMgr::GetSingleton();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SaveLayer, ACheckAnsweringFourIssuesAgainWithoutResealing) {
  CLoadSaveMgr::GetSingleton();
  Dornal::Resource::Pointer<ScriptedCard> card(new ScriptedCard);
  card->saveChecks = {CMemoryCard::kCheckRunning, CMemoryCard::kCheckIssueAgain, CMemoryCard::kCheckFinished};
  SPlayerProfile profile = MakeProfile("ONE", 4);
  ThreadJob job;
  EXPECT_EQ(card->Save(profile, job), 1);
  ASSERT_EQ(card->issuedScratchpads.size(), 2u);
  EXPECT_NE(card->issuedScratchpads[1][0], card->issuedScratchpads[0][0]) << "sealed once, before the loop";
  EXPECT_FALSE(card->IsBusy());
}

TEST_F(SaveLayer, ASaveOfTheChooseWordTakesTheFirstAvailableDevice) {
  CLoadSaveMgr::GetSingleton();
  Dornal::Resource::Pointer<ScriptedCard> card(new ScriptedCard);
  SPlayerProfile profile = MakeProfile("ONE", 4);
  profile.m_slot = CMemoryCard::kChooseFirstDevice;
  ThreadJob job;
  card->Save(profile, job);
  EXPECT_EQ(uint32_t(profile.m_slot), 0u);
}

TEST_F(SaveLayer, AVisibleScanOfOneDeviceTakesAtLeastASecond) {
  InsertFormatted();
  CLoadSaveMgr::GetSingleton();
  CLoadSaveMgr::SavedFileInfo table[4];
  int count = 0;
  FullScanTask task(table, 4, &count);
  ThreadJob job;
  const auto start = std::chrono::steady_clock::now();
  g_hMemoryCard->ScanVisibly(task, job, 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The core timer counts whole 10 ms ticks from wherever the first one stood.
  EXPECT_GE(elapsed, std::chrono::milliseconds(990));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(g_hMemoryCard->IsBusy());
}

TEST_F(SaveLayer, TheStartUpCheckRunsOncePerRun) {
  InsertFormatted();
  ScriptedUi first;
  ASSERT_EQ(Mgr().StartUp("start", first.Bind()), 0);
  ASSERT_TRUE(first.RunFrames()) << first.failure;
  EXPECT_EQ(first.result, "true");
  EXPECT_EQ(QrvLoader::Instance()->m_resetsAllowed, 1u) << "allowed again once the card is left alone";

  // The next call on the card would pull it.
  CARDHostPullAtCall(0, 1);
  ScriptedUi second;
  ASSERT_EQ(Mgr().StartUp("again", second.Bind()), 0);
  ASSERT_TRUE(second.RunFrames()) << second.failure;
  EXPECT_EQ(second.result, "true");
  EXPECT_FALSE(CARDHostImage(0).empty()) << "the card was not touched";
}

TEST_F(SaveLayer, TheMainThreadStartUpRunsWithoutQuestions) {
  InsertFormatted();
  QrvLoader::Instance()->m_gameDataValid = 1;
  CLoadSaveMgr::GetSingleton();
  EXPECT_TRUE(g_hMemoryCard->OnStartup_RebootVersion());
  EXPECT_EQ(CMemoryCard::Device::GetDevice(0)->GetStatus(), CMemoryCard::Device::kReady);
  EXPECT_EQ(QrvLoader::Instance()->m_resetsAllowed, 1u);
  EXPECT_FALSE(g_bMinimalInteraction);
  EXPECT_TRUE(g_hMemoryCard->OnStartup_RebootVersion());
}

struct LanguageCase {
  ESKUType sku;
  ELanguages language;
  int textColumn;
  int miscColumn;
};

TEST_F(SaveLayer, TheMultiLanguageEditionChoosesColumnsByLanguage) {
  const LanguageCase cases[] = {
      {SKU_MULTI, LANGUAGE_SPANISH, 3, 1}, {SKU_MULTI, LANGUAGE_ITALIAN, 2, 2}, {SKU_MULTI, LANGUAGE_DUTCH, 4, 3},
      {SKU_MULTI, LANGUAGE_SWEDISH, 1, 4}, {SKU_MULTI, LANGUAGE_GERMAN, 0, 0},  {SKU_US, LANGUAGE_DUTCH, 0, 0},
  };
  CLoadSaveMgr::GetSingleton();
  for (const LanguageCase& c : cases) {
    g_GameSettings.m_skuType = c.sku;
    g_GameSettings.SetLanguage(c.language);
    // Every case starts from column 0.
    CLoadSaveMgr::Shutdown();
    CLoadSaveMgr::SetLanguageForMultiLangLOCFiles();
    EXPECT_EQ(Narrow(MCLocaleGetStrCallback(13)), "M13 c" + std::to_string(c.textColumn)) << c.language;
    EXPECT_EQ(Narrow(MCLocaleGetStrCallback(kMiscOnlyId)), "misc c" + std::to_string(c.miscColumn)) << c.language;
  }
}

class DeviceRefresh : public SaveGameTest {
 protected:
  void Refresh() {
    ThreadJob job;
    CMemoryCard::Device::Update(true, job);
  }
  CMemoryCard::Device& Device() { return *CMemoryCard::Device::GetDevice(0); }
};

TEST_F(DeviceRefresh, ACardNameShowsBlanksForNonBreakingSpaces) {
  InsertFormatted();
  CLoadSaveMgr::GetSingleton();
  Refresh();
  EXPECT_EQ(Narrow(Device().GetName()), "Memory Card A");
  EXPECT_EQ(Device().GetStatus(), CMemoryCard::Device::kReady);
  unsigned blocks = 0, files = 0;
  Device().GetStats(blocks, files);
  EXPECT_GT(blocks, 0u);
  EXPECT_GT(files, 0u);
}

TEST_F(DeviceRefresh, NoCardMarksTheDeviceRemovedOnlyWhenItHadOne) {
  InsertFormatted();
  CLoadSaveMgr::GetSingleton();
  (void)Device().WasJustRemoved();  // the devices outlive a test: a removal an earlier one left is not this one's
  g_hMemoryCard->TellTheConsoleToShutUp(true);
  Refresh();
  EXPECT_FALSE(Device().WasJustRemoved());
  CARDHostEject(0);
  Refresh();
  EXPECT_EQ(Device().GetStatus(), CMemoryCard::Device::kNoCard);
  EXPECT_TRUE(Device().WasJustRemoved());
  Refresh();
  EXPECT_FALSE(Device().WasJustRemoved()) << "already empty";
  g_hMemoryCard->TellTheConsoleToShutUp(false);
}

TEST_F(DeviceRefresh, WithoutForceOnlyAChangeOfTheSlotRefreshes) {
  CLoadSaveMgr::GetSingleton();
  g_hMemoryCard->TellTheConsoleToShutUp(true);
  Refresh();
  ThreadJob job;
  InsertFormatted();
  CMemoryCard::Device::Update(false, job);
  EXPECT_TRUE(Device().WasJustInserted());
  EXPECT_EQ(Device().GetStatus(), CMemoryCard::Device::kReady);
  CMemoryCard::Device::Update(false, job);
  EXPECT_FALSE(Device().WasJustInserted()) << "no change, no refresh";
  g_hMemoryCard->TellTheConsoleToShutUp(false);
}

TEST_F(DeviceRefresh, TheStatusTextTakesOnlyNumbersFromItsFormat) {
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  // The ready status's text; conversions other than numbers are data, not arguments.
  constexpr int32_t kReadyText = int32_t(0xED8FFB09);
  ASSERT_EQ(System::StringTable::AddCopy(kReadyText, "%d files, %u blocks %s%n 100%%",
                                         System::StringTable::GAME_GLOBAL_TABLE),
            kReadyText);
  InsertCard(tools::CardImage::Formatted(16).Bytes());
  CLoadSaveMgr::GetSingleton();
  Refresh();
  // 16 blocks: 5 for the card's own records.
  EXPECT_STREQ(Device().GetStatusText(), " 11 files, 11 blocks %s%n 100%");
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

}  // namespace
