// The load/save manager: option order and replies of queued messages, bounded texts, the save
// job's questions before any card work, profile scans, and a start that finds no job record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "savegame_fixture.h"

namespace {

using namespace savetest;
using Vantmc::Message;

// Tests the manager in two ways. The queue tests build a library message with Trc, pass it through
// PushTRCMsg and PopTRCMsg, then inspect the current message or answer it with ProcessResponse.
// The job tests start a save or a scan with a bound ScriptedUi, run frames and compare the result
// string and the messages shown. W only recasts a pointer to 16-bit text and copies nothing, so
// the text must outlive its use.
const uint16_t* W(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// The option texts name their position in the library's message, so a reordering shows in the
// text. Options beyond the fourth are counted in numOptions but fill no field.
Message::DetailInfo::TrcInfo Trc(int id, std::vector<int> options) {
  static const char16_t* texts[] = {u"first", u"second", u"third", u"fourth"};
  Message::DetailInfo::TrcInfo trc;
  trc.stringID = id;
  trc.pString = W(u"text");
  trc.numOptions = int(options.size());
  int32_t* ids[] = {&trc.option1StringID, &trc.option2StringID, &trc.option3StringID, &trc.option4StringID};
  const uint16_t** strings[] = {&trc.pOption1String, &trc.pOption2String, &trc.pOption3String, &trc.pOption4String};
  for (size_t i = 0; i < options.size() && i < 4; ++i) {
    *ids[i] = options[i];
    *strings[i] = W(texts[i]);
  }
  return trc;
}

using Manager = SaveGameTest;

struct OrderCase {
  int id;
  std::vector<int> options;
  std::vector<std::string> shown;  // option texts by display key
};

TEST_F(Manager, OptionsAreShownInTheOrderOfTheirMessage) {
  // In the third case the ids 3, 4, 7 carry first, second, third, so showing them as 7, 4, 3 gives
  // the expected texts. In the second, key 0 stays No and key 1 Yes, which is why a save script
  // answers message 20 with 1.
  const OrderCase cases[] = {
      {23, {11, 10}, {"second", "first"}},            // sorted by string id: Yes before No
      {20, {11, 10}, {"first", "second"}},            // the overwrite question keeps its order
      {28, {3, 4, 7}, {"third", "second", "first"}},  // the third option first
      {15, {3, 7, 4}, {"first", "third", "second"}},  // retry, continue, format
      {17, {3, 4, 6, 8}, {"first", "second", "third", "fourth"}},
  };
  CLoadSaveMgr& mgr = Mgr();
  for (const OrderCase& c : cases) {
    mgr.PushTRCMsg(Trc(c.id, c.options));
    mgr.PopTRCMsg();
    const CLoadSaveMgr::TRCMsg& m = mgr.GetCurrentMessage();
    // Fatal on a wrong count, since the loop indexes c.shown by the message's own count.
    ASSERT_EQ(m.optionCount, int(c.shown.size())) << c.id;
    for (int i = 0; i < m.optionCount; ++i) {
      EXPECT_EQ(m.options[i].displayKey, i);
      EXPECT_EQ(Narrow(m.options[i].text), c.shown[size_t(i)]) << c.id << " key " << i;
    }
  }
}

TEST_F(Manager, AChoiceSendsTheLibraryIndexOfTheOptionShown) {
  CLoadSaveMgr& mgr = Mgr();
  mgr.PushTRCMsg(Trc(23, {11, 10}));
  mgr.PopTRCMsg();
  // Three responses each break one condition: options not yet shown, an id that is not current, a
  // key without an option. None may leave a reply behind.
  mgr.ProcessResponse(23, 0);
  EXPECT_FALSE(mgr.IsReplyAvailable()) << "not before the options are shown";
  mgr.SetOptionsShown(true);
  mgr.ProcessResponse(24, 0);
  EXPECT_FALSE(mgr.IsReplyAvailable()) << "another message";
  mgr.ProcessResponse(23, 7);
  EXPECT_FALSE(mgr.IsReplyAvailable()) << "a key no option has";
  // Message 23 is sorted by string id, so 10 comes before 11 and key 0 stands for library option
  // 1. The reply is the library's index, not the key.
  mgr.ProcessResponse(23, 0);
  ASSERT_TRUE(mgr.IsReplyAvailable());
  EXPECT_EQ(mgr.GetReply(), 1) << "Yes was the library's second option";

  mgr.PushTRCMsg(Trc(20, {11, 10}));
  mgr.PopTRCMsg();
  mgr.SetOptionsShown(true);
  mgr.ProcessResponse(20, 0);
  EXPECT_EQ(mgr.GetReply(), 0);
}

TEST_F(Manager, LibraryTextsAreCutToTheirFields) {
  CLoadSaveMgr& mgr = Mgr();
  // Named locals, because trc only points to their characters and temporaries would be gone before
  // the push.
  const std::u16string longText(700, u'x'), longOption(90, u'y');
  Message::DetailInfo::TrcInfo trc = Trc(23, {3, 4});
  trc.pString = W(longText.c_str());
  trc.pOption1String = W(longOption.c_str());
  mgr.PushTRCMsg(trc);
  mgr.PopTRCMsg();
  const CLoadSaveMgr::TRCMsg& m = mgr.GetCurrentMessage();
  // One place of each field goes to the terminator, hence kMessageChars - 1.
  EXPECT_EQ(Narrow(m.text), std::string(CLoadSaveMgr::kMessageChars - 1, 'x'));
  EXPECT_EQ(Narrow(m.options[0].text), std::string(CLoadSaveMgr::kOptionChars - 1, 'y'));
  trc.numOptions = 9;  // more than a message holds
  mgr.PushTRCMsg(trc);
  mgr.PopTRCMsg();
  EXPECT_EQ(mgr.GetCurrentMessage().optionCount, CLoadSaveMgr::kMaxOptions);

  const std::string longKey(800, 'k');
  mgr.SetUserDefinedMessage(true, longKey.c_str(), longKey.c_str(), nullptr);
  mgr.PopTRCMsg();
  EXPECT_EQ(mgr.GetCurrentMessage().id, CLoadSaveMgr::kUserMessageId);
  EXPECT_EQ(Narrow(mgr.GetCurrentMessage().text).size(), size_t(CLoadSaveMgr::kMessageChars - 1));
  EXPECT_EQ(Narrow(mgr.GetCurrentMessage().options[0].text).size(), size_t(CLoadSaveMgr::kOptionChars - 1));
  EXPECT_EQ(mgr.GetCurrentMessage().optionCount, 1);
}

// ---- the save job's questions ----

struct SaveCase {
  const char* name;
  const char* profileName;
  bool newProfile;
  std::map<std::string, std::deque<int>> answers;
  std::vector<std::string> shown;
  const char* result;
};

TEST_F(Manager, TheSaveJobAsksBeforeAnyCardWork) {
  // In NoNoThenYes, kContinueNo leads back to the save question, whose single kNo must serve a
  // second time; kContinueYes then ends the job with save_failure.
  const SaveCase cases[] = {
      {"EmptyName", "", false, {}, {}, "save_no_profile_change"},
      {"BlankNewProfile",
       "   ",
       true,
       {{"$MEM_Invalid_profile_name_message", {0}}},
       {"$MEM_Invalid_profile_name_message"},
       "save_no_profile_change"},
      {"NoThenYes",
       "PROF1",
       false,
       {{"$MEM_Do_you_want_to_save", {kNo}}, {"$MEMNGC_Continue_without_saving?", {kContinueYes}}},
       {"$MEM_Do_you_want_to_save", "$MEMNGC_Continue_without_saving?"},
       "save_failure"},
      {"NoNoThenYes",
       "PROF1",
       false,
       {{"$MEM_Do_you_want_to_save", {kNo}}, {"$MEMNGC_Continue_without_saving?", {kContinueNo, kContinueYes}}},
       {"$MEM_Do_you_want_to_save", "$MEMNGC_Continue_without_saving?", "$MEM_Do_you_want_to_save",
        "$MEMNGC_Continue_without_saving?"},
       "save_failure"},
  };
  for (const SaveCase& c : cases) {
    ScriptedUi ui;
    ui.answers = c.answers;
    // The flag belongs to the manager and not to one job, so it is set for each case and put back
    // to false after the loop.
    Mgr().SetNewProfile(c.newProfile);
    ASSERT_EQ(Mgr().SaveProfile(MakeProfile(c.profileName, 1), c.name, ui.Bind()), 0);
    ASSERT_TRUE(ui.RunFrames()) << c.name << ui.failure;
    EXPECT_EQ(ui.result, c.result) << c.name;
    EXPECT_EQ(ui.context, c.name);
    EXPECT_EQ(ui.shown, c.shown) << c.name;
  }
  Mgr().SetNewProfile(false);
}

TEST_F(Manager, WithDefaultRepliesASaveWithoutUiFails) {
  ScriptedUi ui;
  CLoadSaveMgr& mgr = *CLoadSaveMgr::GetSingleton();
  ASSERT_TRUE(mgr.UsesDefaultReplies()) << "the state after construction";
  ASSERT_EQ(mgr.SaveProfile(MakeProfile("PROF1", 1), "save", ui.Bind()), 0);
  // Frames without a UI: the defaults answer every question at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Update is called by hand so that no scripted answer takes part, and the deadline keeps a job
  // that never delivers from hanging the test.
  while (!ui.delivered && std::chrono::steady_clock::now() < deadline) {
    CLoadSaveMgr::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ui.result, "save_failure");
}

// ---- a start without a free job record ----

std::atomic<bool> s_release{false};
std::atomic<int> s_blocking{0};

// Holds its job record until s_release is set; enough of these leave none free.
void Blocker(ThreadJob&) {
  ++s_blocking;
  while (!s_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  --s_blocking;
}

TEST_F(Manager, AStartThatFindsNoJobRecordLeavesTheManagerFree) {
  // The flag is static and ends the test as true, so a repeat in the same process must clear it
  // before adding blockers.
  s_release = false;
  int queued = 0;
  while (Game::s_Game.Add(Blocker, nullptr, 0) == 0) ++queued;
  ASSERT_GT(queued, 0);
  ScriptedUi ui;
  EXPECT_EQ(Mgr().SaveProfile(MakeProfile("PROF1", 1), "save", ui.Bind()), -1);
  EXPECT_FALSE(Mgr().IsBusy());
  // The blockers must finish and the jobs drain before the second start, which needs a free record
  // itself.
  s_release = true;
  while (Game::s_Game.HasJobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The next start works, and no stale callback answers for the refused one.
  ScriptedUi next;
  next.answers = {{"$MEM_Do_you_want_to_save", {kNo}}, {"$MEMNGC_Continue_without_saving?", {kContinueYes}}};
  ASSERT_EQ(Mgr().SaveProfile(MakeProfile("PROF1", 1), "next", next.Bind()), 0);
  ASSERT_TRUE(next.RunFrames()) << next.failure;
  EXPECT_EQ(next.context, "next");
  EXPECT_FALSE(ui.delivered);
}

// ---- scans ----

tools::CardFileStatus File(const char* name, const char* gameCode = "JQXE", const char* maker = "K4") {
  tools::CardFileStatus status;
  status.name = name;
  status.gameCode = gameCode;
  status.makerCode = maker;
  return status;
}

class Scan : public SaveGameTest {
 protected:
  void InsertWithFiles(const std::vector<tools::CardFileStatus>& files) {
    tools::CardImage image = tools::CardImage::Formatted(64);
    // ASSERT_TRUE returns from this helper only, and then no card is inserted. Files are added in
    // list order, which the test of the maximum depends on.
    for (const tools::CardFileStatus& f : files) ASSERT_TRUE(image.AddFile(f, std::vector<uint8_t>(100, 1)));
    InsertCard(image.Bytes());
  }
  std::string Run(short maximum) {
    ScriptedUi ui;
    ui.answers = {{"13", {kContinue}}};  // no card
    EXPECT_EQ(Mgr().ScanSavedProfiles(maximum, true, "scan", ui.Bind()), 0);
    EXPECT_TRUE(ui.RunFrames()) << ui.failure;
    EXPECT_EQ(ui.context, "scan");
    return ui.result;
  }
};

TEST_F(Scan, ListsOnlyOurFilesByName) {
  // Four of the seven files must drop out: OTHER and MULTI by game code, MAKER by maker code, and
  // NINECHARS, which differs only in its nine-letter name.
  InsertWithFiles({File("CHARLIE"), File("OTHER", "ZZZE"), File("ALPHA"), File("MULTI", "JQXP"),
                   File("MAKER", "JQXE", "ZZ"), File("NINECHARS"), File("BRAVO")});
  EXPECT_EQ(Run(8), "ALPHA,BRAVO,CHARLIE");
}

TEST_F(Scan, MoreFilesThanTheMaximumKeepTheLastInTheFirstEntry) {
  // Found in this order: DELTA, ALPHA, CHARLIE fill the table, BRAVO replaces entry 0.
  InsertWithFiles({File("DELTA"), File("ALPHA"), File("CHARLIE"), File("BRAVO")});
  // BRAVO took the place of DELTA, so the table holds BRAVO, ALPHA, CHARLIE before it is sorted by
  // name.
  EXPECT_EQ(Run(3), "ALPHA,BRAVO,CHARLIE");
}

TEST_F(Scan, NothingFoundGivesNoProfileInfo) {
  InsertWithFiles({File("OTHER", "ZZZE")});
  EXPECT_EQ(Run(4), "scan_no_profile_info");
  CARDHostEject(0);
  // Run keeps its UI to itself, so this scan is started by hand to check which messages appeared.
  ScriptedUi ui;
  ui.answers = {{"13", {kContinue}}};
  EXPECT_EQ(Mgr().ScanSavedProfiles(4, false, "scan", ui.Bind()), 0);
  EXPECT_TRUE(ui.RunFrames()) << ui.failure;
  EXPECT_EQ(ui.result, "scan_no_profile_info");
  EXPECT_TRUE(ui.Shown("13"));
  EXPECT_TRUE(ui.Shown("$MEMNGC_Scanning_For_Profiles"));
}

}  // namespace
