// The memory-card commands over the real load/save manager, whose jobs wait in the game's job
// thread behind a held job and are ended by hand on the main thread; the answers reach an
// assembled movie whose script functions log the texts they are called with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audiolib/sndsys.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "corelib/thread.h"
#include "corelib/timer.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "savegame/loadsavemgr.h"
#include "settingscheck.h"
#include "sound/gamesound.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "uimovie/vyx.h"
#include "userinterface/vyx/uiloadsavehandler_local.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace {

using settings_check::Command;
using settings_check::Request;
using Job = CLoadSaveMgr::Job;

// "onCard" sends "cardSpy" the texts it was called with as [first|second] ([first] when called
// with one text); "loadMemcardAlert" sends [alert]. The frame's own command says it ran.
// The actions lie in the second frame: the first is already shown when the movie is placed.
const char kLoadSaveSpyMovie[] = R"(movie
frame
frame
actions {
  DefineFunction "onCard" ("a", "b") {
    Push "FSCommand:cardSpy", "["
    PushStringGetVar "a"
    StringAdd
    PushStringGetVar "b"
    TypeOf
    Push "undefined"
    StringEquals
    BranchIfTrue one
    Push "|"
    StringAdd
    PushStringGetVar "b"
    StringAdd
    one:
    Push "]"
    StringAdd
    GetUrl2
  }
  DefineFunction "loadMemcardAlert" () {
    Push "FSCommand:cardSpy", "[alert]"
    GetUrl2
  }
  Push "FSCommand:cardSpy", "ready"
  GetUrl2
  Stop
}
)";

// The command handler is a plain function with no access to the fixture, so both share the log
// through this static. It outlives each test, and SetUp clears it.
std::string& LoadSaveSpyLog() {
  static std::string log;
  return log;
}
// Joins the items with commas again, so a text the decoder split at its commas, such as
// "[Ann,Ben]", is logged whole.
void LoadSaveSpy(URLDecoder& items) {
  for (int i = 0; i < items.m_iNumItems; ++i) {
    const char* text = "";
    items.GetItem(&text, i);
    LoadSaveSpyLog() += (i ? "," : "") + std::string(text);
  }
}

// Holds the job thread so that the manager's jobs stay queued for the test to take.
std::atomic<bool> g_loadSaveGateOpen{true};
// The job's answer to the gate: true only while the job sits on the job thread. HoldJobThread
// waits for it, so no test starts before the thread is really occupied.
std::atomic<bool> g_loadSaveGateHeld{false};
// Runs on the job thread and keeps it busy until the gate opens. The held flag is cleared before
// the job returns, and TearDown waits for the jobs to end, so the next test cannot see an old
// true.
void LoadSaveGateJob(ThreadJob&) {
  g_loadSaveGateHeld = true;
  while (!g_loadSaveGateOpen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_loadSaveGateHeld = false;
}

// The state each test starts in and the one a finished job must put back. It has to differ from
// the card state, or the change there and back could not be seen.
constexpr CUIManager::eGameState kLoadSaveMenuState = CUIManager::kCampaignMenu;

// Each test gets a running movie on level 0 that logs the answers, an empty log, a started card, a
// small campaign and a held job thread. Commands then run on the main thread, and a test ends the
// queued job with FinishJob.
class LoadSaveHandlerTest : public ::testing::Test, protected vyxaux_test::Platform {
 protected:
  static void SetUpTestSuite() {
    // The local static makes these start once per process, even if the suite is set up again by a
    // repeated run.
    static const bool started = [] {
      TIMER_init(100);
      THREAD_init();
      Game::s_Game.Init("");
      return true;
    }();
    (void)started;
  }

  void SetUp() override {
    StartPlatform(nullptr, nullptr);
    tools::VyxMovieImage movie;
    std::string error;
    ASSERT_TRUE(tools::BuildVyxMovieText(kLoadSaveSpyMovie, movie, &error)) << error;
    tools::VyxArchiveDef def;
    def.name = "cardspy";
    def.image = movie.image;
    def.constants = movie.constants;
    // The actions' operands are read in place, at their aligned offsets.
    tools::BigArchiveOptions aligned;
    aligned.alignment = 32;
    vyxaux_test::WriteFile(m_disc.Root() / "cardspy.big", tools::BuildVyxArchive(def, aligned));
    Mount();
    StartRuntime();
    // The hook and the spy's handler must be in place before the movie loads, because its frame
    // actions send "ready" as soon as they run.
    gVyxFuncs.fsCommand = CVyxManager::FSCommandHookup;
    CVyxManager::RegisterFSCommandHandler(int(Qel::CRC32::CalcString("cardSpy")), LoadSaveSpy);
    LoadSaveSpyLog().clear();
    LoadMovie("cardspy", "_level0");
    // LoadMovie updates with no time passing. These updates let time pass, so the movie reaches
    // its second frame, which defines the script functions and sends "ready" once before it stops.
    for (int i = 0; i < 3; ++i) VyxUpdate(40);
    ASSERT_EQ(LoadSaveSpyLog(), "ready");
    // Drops "ready", so each test's log holds only the answers to its own commands.
    LoadSaveSpyLog().clear();
    ASSERT_TRUE(System::Registry::Manager::InitClass());

    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    Core().m_profile.TotalReset();
    // A started card and a new record are what most commands need to start a job. The table of
    // immediate answers changes these two to get refusals.
    SetCardStarted(1);
    Core().m_newRecord = 1;
    BuildLoadSaveCampaign();
    // Held before a test sends its first command, so no card job can slip through to the job
    // thread.
    HoldJobThread();
    CUIManager::SetGameState(kLoadSaveMenuState);
    // This state is static, so a job left unfinished by an earlier test could otherwise leave its
    // old value here. kNoUI stands for no state kept.
    CUILoadSaveHandler::m_ePreviousState = CUIManager::kNoUI;
    CUILoadSaveHandler::Initialize();
  }

  void TearDown() override {
    CUILoadSaveHandler::Shutdown();
    CVyxManager::UnregisterFSCommandHandler(int(Qel::CRC32::CalcString("cardSpy")));
    while (ThreadJob* queued = Game::s_Game.PopPending()) Game::s_Game.PushFree(queued);
    // Opened only after the queue has been emptied. Any earlier, the thread would go on to run a
    // real card job that a test left behind.
    g_loadSaveGateOpen = true;
    while (Game::s_Game.HasJobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Comes after the wait above, so no job is still running when the manager goes away.
    CLoadSaveMgr::Shutdown();
    CUIManager::SetGameState(CUIManager::kNoUI);
    Game::s_Game.GetLevelInfo().Shutdown();
    Game::s_Game.GetCampaign().Init();
    // Removes the difficulty names that the cheat profile test adds, so they do not reach other
    // tests.
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    OSHostUnmapPersistent();
    StopPlatform();
  }

  static void HoldJobThread() {
    // Closed before the job is added. With the gate still open the job could run through at once,
    // and the loop below could miss the held flag and wait without end.
    g_loadSaveGateOpen = false;
    ASSERT_EQ(Game::s_Game.Add(LoadSaveGateJob, nullptr, 0), 0);
    while (!g_loadSaveGateHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Campaign 1 with missions 1 and 2, campaign 2 with mission 1, campaign 3 with only mission 2,
  // and the shell.
  static void BuildLoadSaveCampaign() {
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    levels.Shutdown();
    // Five entries: the shell and the four rows below.
    ASSERT_TRUE(levels.Init(5));
    levels.AddLevel("1_99", Level::SHELL);
    const struct {
      const char* name;
      int campaign, mission;
    } rows[] = {{"1_1", 0, 0}, {"1_2", 0, 1}, {"2_1", 1, 0}, {"3_2", 2, 1}};
    // The level names count from 1 and the indices from 0, so "3_2" is campaign 2, mission 1.
    for (const auto& row : rows) {
      Level* level = levels.AddLevel(row.name, Level::SINGLEPLAYER);
      level->m_campaignIndex = row.campaign;
      level->m_missionIndex = row.mission;
    }
    Game::s_Game.GetCampaign().Init();
  }

  // What the spy movie's functions were called with so far.
  static std::string Log() { return LoadSaveSpyLog(); }

  // The memory-card-started word of the settings block, stored big-endian.
  static void SetCardStarted(uint32_t value) { corelib::StoreBE<uint32_t>(Core().m_memoryCard, value); }
  // Reads the word big-endian like its setter, so the tests do not depend on the host's byte
  // order.
  static uint32_t CardStarted() { return corelib::LoadBE<uint32_t>(Core().m_memoryCard); }

  // Takes the singleton without a null check, so it may be used only while the manager exists,
  // from the end of SetUp until TearDown shuts it down.
  static CLoadSaveMgr& Mgr() { return *CLoadSaveMgr::GetSingleton(); }
  static SCoreGameSettings& Core() { return *g_GameSettings.Core(); }
  static SPlayerProfile& Current() { return Core().m_profile; }
  // The length stops at the field's size, since a name that fills the field has no terminator
  // inside it.
  static std::string NameOf(const SPlayerProfile& profile) {
    return std::string(profile.m_name, strnlen(profile.m_name, sizeof profile.m_name));
  }

  // Ends the manager's queued job as its body would, and runs the update that delivers it.
  static void FinishJob(Job job, const char* result) {
    // The job is taken off the queue and its record returned to the free list without its body
    // ever running. The result and the post-work flag are set before the busy flag is cleared, as
    // a job body would leave them, and the update then delivers the answer. The assertion leaves
    // only this function, not the calling test.
    ThreadJob* queued = Game::s_Game.PopPending();
    ASSERT_NE(queued, nullptr) << "no job was started";
    Game::s_Game.PushFree(queued);
    Mgr().SetResultString(result);
    Mgr().SetPostWorkFlag(job);
    Mgr().ClearBusyFlag();
    CLoadSaveMgr::Update();
  }
  static bool JobQueued() {
    // Looks by taking a job and putting it back. The gate job is already running, not pending, so
    // it does not count here.
    ThreadJob* queued = Game::s_Game.PopPending();
    if (!queued) return false;
    Game::s_Game.PushPending(queued);
    return true;
  }
};

// Commands that answer at once or not at all: no job, no busy manager, no change of state.
struct ImmediateCase {
  // The last field is the text the command adds to the log; an empty one means the movie is not
  // called at all.
  const char* name;
  const char* arguments;
  uint32_t cardStarted;
  uint32_t newRecord;
  const char* log;
};

// "[true|]" and "[save_nothing|]" show a second text that is present but empty, while
// "[save_nothing]" comes from a call with one text only. On a started card the autosave with
// newRecord 0 has nothing to save. With the card not started, each command that has its items
// still answers, but starts no job.
TEST_F(LoadSaveHandlerTest, CommandsThatStartNoJobAnswerAtOnceOrNotAtAll) {
  const ImmediateCase cases[] = {
      {"loadSinglePlayerProfile", "onCard", 1, 1, "[true|]"},
      {"deletePlayerProfile", "onCard", 1, 1, "[delete_nothing]"},
      {"scanForProfiles", "onCard", 1, 1, "[scan_no_profile_info]"},
      {"scanForProfiles", "onCard,4", 1, 1, "[scan_no_profile_info]"},
      {"scanForProfiles", "onCard,0,true", 1, 1, "[scan_no_profile_info]"},
      {"scanForProfiles", "onCard,-3,false", 1, 1, "[scan_no_profile_info]"},
      {"autosaveSinglePlayerProfile", "onCard,1", 1, 0, "[save_nothing]"},
      // The card not started yet.
      {"loadSinglePlayerProfile", "onCard,Ann", 0, 1, "[true|]"},
      {"createSinglePlayerProfile", "onCard,Ann", 0, 1, "[save_nothing|]"},
      {"createProfileInSelectedSlot", "onCard,Ann,1", 0, 1, "[save_nothing|]"},
      {"saveSinglePlayerProfile", "onCard", 0, 1, "[save_nothing]"},
      {"autosaveSinglePlayerProfile", "onCard,1", 0, 1, "[save_nothing]"},
      {"scanForProfiles", "onCard,4,true", 0, 1, "[scan_no_profile_info]"},
      {"deletePlayerProfile", "onCard,Ann", 0, 1, "[delete_nothing]"},
      // Short of the items they need.
      {"startMemoryCard", "", 1, 1, ""},
      {"startMemoryCardOnInteractive", "", 1, 1, ""},
      {"saveSinglePlayerProfile", "", 1, 1, ""},
      {"autosaveSinglePlayerProfile", "onCard", 1, 1, ""},
      {"loadSinglePlayerProfile", "", 1, 1, ""},
      {"deletePlayerProfile", "", 1, 1, ""},
      {"scanForProfiles", "", 1, 1, ""},
      {"createSinglePlayerProfile", "", 1, 1, ""},
      {"createProfileInSelectedSlot", "", 1, 1, ""},
  };
  for (const ImmediateCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
    SetCardStarted(c.cardStarted);
    Core().m_newRecord = c.newRecord;
    // The log grows over the whole table, so each case compares only what it adds.
    const std::string before = Log();
    Command(c.name, c.arguments);
    EXPECT_EQ(Log(), before + c.log);
    EXPECT_FALSE(Mgr().IsBusy());
    EXPECT_FALSE(JobQueued());
    EXPECT_EQ(CUIManager::GetGameState(), kLoadSaveMenuState);
  }
}

// Each job runs in state 12; its completion puts the state back and answers the movie.
struct JobCase {
  // The result is the string the ended job leaves in the manager, and the log is the answer the
  // movie must then get. The two are not always alike: a load or a create adds a name as second
  // text.
  const char* name;
  const char* arguments;
  Job job;
  const char* result;
  const char* log;
};

// While the job is pending the handler remembers the menu state and shows the card state; once it
// ends the menu state is back and the remembered one is kNoUI again. The last case creates "Ann"
// but its save changes nothing, so the current profile stays and the answer names "DEFAULT".
TEST_F(LoadSaveHandlerTest, EachJobRunsInTheCardStateAndItsCompletionAnswersTheMovie) {
  const JobCase cases[] = {
      {"startMemoryCard", "onCard", CLoadSaveMgr::kStartJob, "true", "[true]"},
      {"startMemoryCardOnInteractive", "onCard", CLoadSaveMgr::kStartJob, "true", "[true]"},
      {"saveSinglePlayerProfile", "onCard", CLoadSaveMgr::kSaveJob, "save_success", "[save_success]"},
      {"autosaveSinglePlayerProfile", "onCard,1", CLoadSaveMgr::kSaveJob, "save_declined", "[save_declined]"},
      {"autosaveSinglePlayerProfile", "onCard,0", CLoadSaveMgr::kSaveJob, "save_failure", "[save_failure]"},
      {"loadSinglePlayerProfile", "onCard,Ann", CLoadSaveMgr::kLoadJob, "false", "[false|Ann]"},
      {"deletePlayerProfile", "onCard,Ann", CLoadSaveMgr::kDeleteJob, "delete_success", "[delete_success]"},
      {"createSinglePlayerProfile", "onCard,Ann", CLoadSaveMgr::kSaveJob, "save_no_profile_change",
       "[save_no_profile_change|DEFAULT]"},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
    const std::string before = Log();
    Command(c.name, c.arguments);
    EXPECT_TRUE(Mgr().IsBusy());
    EXPECT_EQ(CUIManager::GetGameState(), CUIManager::kMemoryCardJob);
    EXPECT_EQ(CUILoadSaveHandler::m_ePreviousState, kLoadSaveMenuState);
    EXPECT_EQ(Log(), before) << "answered before the job ended";
    FinishJob(c.job, c.result);
    EXPECT_EQ(Log(), before + c.log);
    EXPECT_EQ(CUIManager::GetGameState(), kLoadSaveMenuState);
    EXPECT_EQ(CUILoadSaveHandler::m_ePreviousState, CUIManager::kNoUI);
    // A start-up rewrites this flag when it ends, so every case is given a started card again.
    SetCardStarted(1);
  }
  // No case in the table is a successful load or create, so none may mark a profile as active.
  EXPECT_EQ(Core().m_profileActive, 0u) << "no profile was taken";
}

// The result "true" stores 1 and "false" stores 0. Autosave is switched on before each pass so
// that its switching off can be seen, and it goes off after either result.
TEST_F(LoadSaveHandlerTest, AStartUpDecidesTheCardStartedFlagAndSwitchesAutosaveOff) {
  for (const char* result : {"true", "false"}) {
    Core().m_autosaveEnabled = 1;
    Command("startMemoryCard", "onCard");
    FinishJob(CLoadSaveMgr::kStartJob, result);
    EXPECT_EQ(CardStarted(), std::strcmp(result, "true") == 0 ? 1u : 0u);
    const uint8_t stored[4] = {0, 0, 0, uint8_t(CardStarted())};
    EXPECT_EQ(std::memcmp(Core().m_memoryCard, stored, 4), 0) << "the flag is a big-endian word";
    EXPECT_EQ(Core().m_autosaveEnabled, 0u);
  }
  EXPECT_EQ(Log(), "[true][false]");
}

// Three commands arrive while the load for "Ann" is pending. They must neither queue a job nor
// replace the target name, and they get no answer of their own.
TEST_F(LoadSaveHandlerTest, ASecondJobWhileOneRunsIsDroppedAndTheFirstStillAnswers) {
  Command("loadSinglePlayerProfile", "onCard,Ann");
  Command("saveSinglePlayerProfile", "onCard");
  Command("loadSinglePlayerProfile", "onCard,Ben");
  Command("startMemoryCard", "onCard");
  EXPECT_STREQ(Mgr().GetTargetName(), "Ann");
  FinishJob(CLoadSaveMgr::kLoadJob, "false");
  EXPECT_FALSE(JobQueued()) << "a dropped command started a job";
  // One more update, which would deliver a second answer if a dropped command had left one
  // waiting.
  CLoadSaveMgr::Update();
  EXPECT_EQ(Log(), "[false|Ann]");
  EXPECT_EQ(CUIManager::GetGameState(), kLoadSaveMenuState);
}

TEST_F(LoadSaveHandlerTest, ALoadedProfileBecomesTheCurrentOneWithItsSoundSettings) {
  SPlayerProfile saved = Current();
  // The literal is eight bytes: three letters, four zeros and its own terminator.
  std::memcpy(saved.m_name, "Ann\0\0\0\0", 8);
  saved.m_musicVolume = 0.25f;
  saved.m_effectsVolume = 0.5f;
  saved.m_movieVolume = 0.75f;
  saved.m_optionBits = uint16_t(saved.m_optionBits | SPlayerProfile::kSubtitles);
  saved.m_unlockedCheats = 0x55;
  // A save leaves the profile in the manager's buffer, where the load job would put it.
  Mgr().SaveProfile(saved, "onSaved", nullptr);
  // Ends the direct save, so the manager is free again for the load below. Its reply is not among
  // the functions the movie defines, so the log stays empty.
  FinishJob(CLoadSaveMgr::kSaveJob, "save_success");
  // The saved copy has subtitles on and the current profile now has them off, so the comparison
  // after the load can only match if the profile was really replaced.
  Current().m_optionBits = uint16_t(Current().m_optionBits & ~SPlayerProfile::kSubtitles);

  Command("loadSinglePlayerProfile", "onCard,Ann");
  FinishJob(CLoadSaveMgr::kLoadJob, "true");
  EXPECT_EQ(Log(), "[true|Ann]");
  // The whole block is compared, so the load must copy every field and change none of them.
  EXPECT_EQ(std::memcmp(&Current(), &saved, sizeof saved), 0);
  EXPECT_EQ(Core().m_profileActive, 1u);
  float effects = 0.0f, music = 0.0f;
  SoundGetVolumes(effects, music);
  EXPECT_FLOAT_EQ(effects, 0.5f) << "the mixer plays at the profile's volumes";
  EXPECT_FLOAT_EQ(music, 0.25f);
}

// Only the exact lower-case "false" turns the quiet scan off; "FALSE" and "maybe" both leave it
// quiet.
TEST_F(LoadSaveHandlerTest, AScanAnswersTheNamesAndIsQuietUnlessTheMovieSaysFalse) {
  const struct {
    const char* arguments;
    bool quiet;
  } cases[] = {{"onCard,4,true", true}, {"onCard,4,maybe", true}, {"onCard,4,FALSE", true}, {"onCard,4,false", false}};
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    Command("scanForProfiles", c.arguments);
    EXPECT_EQ(Mgr().ScansQuietly(), c.quiet);
    // Builds the list that the scan's body would have made. Only the file names are filled in.
    CLoadSaveMgr::SavedFileInfo files[2];
    std::strcpy(files[0].fileName, "Ann");
    std::strcpy(files[1].fileName, "Ben");
    Mgr().ConstructProfileList(2, files);
    // The result is null because a scan answers with the list of names and not with a result
    // string.
    FinishJob(CLoadSaveMgr::kScanJob, nullptr);
    expected += "[Ann,Ben]";
    EXPECT_EQ(Log(), expected);
  }
}

// "Alexander1234" is cut to the eight characters "Alexande". With createProfileInSelectedSlot,
// "Ann" is taken as the name only when a slot item follows it; without one the name is empty.
TEST_F(LoadSaveHandlerTest, ACreatedProfileIsSavedFreshAndTakenWhenTheSaveEnds) {
  const struct {
    const char* name;
    const char* arguments;
    const char* profileName;
  } cases[] = {
      {"createSinglePlayerProfile", "onCard,Alexander1234", "Alexande"},
      {"createSinglePlayerProfile", "onCard", ""},
      {"createProfileInSelectedSlot", "onCard,Ann", ""},
      {"createProfileInSelectedSlot", "onCard,Ann,2", "Ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
    Current().TotalReset();
    // A mark in the old profile: it must be 0 after the save, which shows that the new profile
    // starts fresh and is not a copy of the current one.
    Current().m_unlockedCheats = 7;
    Core().m_profileActive = 0;
    Command(c.name, c.arguments);
    const SPlayerProfile& saving = Mgr().GetProfile();
    EXPECT_EQ(NameOf(saving), c.profileName);
    // Checks the field after the name, which must stay 0 when a name has all eight characters.
    EXPECT_EQ(saving.m_options0, 0) << "the name is terminated";
    // The slot is the manager's default device in every case, even where the command names slot 2.
    EXPECT_EQ(uint32_t(saving.m_slot), Mgr().GetDefaultDeviceIndex());
    EXPECT_EQ(NameOf(Current()), "DEFAULT") << "taken before the save ended";
    FinishJob(CLoadSaveMgr::kSaveJob, "save_success");
    EXPECT_EQ(NameOf(Current()), c.profileName);
    EXPECT_EQ(uint32_t(Current().m_unlockedCheats), 0u);
    EXPECT_EQ(Core().m_profileActive, 1u);
  }
  EXPECT_EQ(Log(), "[save_success|Alexande][save_success|][save_success|][save_success|Ann]");
  // Each entry is campaign, mission and a completed mark, with campaign and mission counted from
  // 1. The fresh profile has completed none of the four levels.
  EXPECT_EQ(Request("levelsCompletedInfo"), "levelsCompletedInfo=1:1:0,1:2:0,2:1:0,3:2:0");
}

// Item "4" gives difficulty 2, "3" gives 3, "2" gives 1 and "9" gives 0. "Elitesoldat" is cut to
// "Elitesol", except that item "4" in French gives "Elite". No text was added for the name behind
// "9", so the key itself, cut to eight characters, becomes the name.
TEST_F(LoadSaveHandlerTest, ACheatProfileCompletesEveryLevelAtTheChosenDifficulty) {
  System::StringTable::AddCopy(int32_t(Qel::CRC32::CalcString("SP_Elite")), "Elitesoldat",
                               System::StringTable::GAME_GLOBAL_TABLE);
  System::StringTable::AddCopy(int32_t(Qel::CRC32::CalcString("SP_Veteran")), "Veteran",
                               System::StringTable::GAME_GLOBAL_TABLE);
  const struct {
    const char* item;
    int language;
    const char* name;
    int difficulty;
  } cases[] = {
      {"4", LANGUAGE_US, "Elitesol", 2}, {"4", LANGUAGE_FRENCH, "Elite", 2}, {"3", LANGUAGE_FRENCH, "Elitesol", 3},
      {"2", LANGUAGE_US, "Veteran", 1},  {"9", LANGUAGE_US, "$SP_Recr", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Core().m_language = c.language;
    Command("createCheatProfile", c.item);
    EXPECT_EQ(NameOf(Current()), c.name);
    EXPECT_EQ(int(Current().m_difficulty), c.difficulty);
    EXPECT_EQ(int(Core().m_difficulty), c.difficulty);
    EXPECT_TRUE(Current().m_optionBits & 0x2000);
    // Record 3 is the last of the four playable levels, so the difficulty has reached the whole
    // list.
    EXPECT_EQ(int(Current().m_finishedLevels[3].m_difficulty), c.difficulty);
  }
  EXPECT_EQ(Request("levelsCompletedInfo"), "levelsCompletedInfo=1:1:1,1:2:1,2:1:1,3:2:1");
  EXPECT_FALSE(JobQueued()) << "a cheat profile is not saved";
  EXPECT_EQ(Log(), "");
}

TEST_F(LoadSaveHandlerTest, CommandsShortOfTheirItemChangeNothing) {
  // No cheat profile in this suite gets the difficulty -1, so a command that wrongly wrote one
  // would show in the block. It is set before the expected bytes are taken.
  Current().m_difficulty = -1;
  const std::vector<uint8_t> unchanged = settings_check::Expect(settings_check::NoChange);
  // Switched on by hand first, so a toggle without its item that fell back to 0 would be noticed.
  Mgr().SetDefaultReplies(true);
  Command("createCheatProfile", "");
  Command("toggleDefaultReply", "");
  Command("toggleDialogDisplay", "");
  settings_check::CheckBlock(unchanged);
  EXPECT_TRUE(Mgr().UsesDefaultReplies());
  Command("toggleDefaultReply", "0");
  EXPECT_FALSE(Mgr().UsesDefaultReplies());
  // Any number but 0 counts as on here, not just 1.
  Command("toggleDefaultReply", "2");
  EXPECT_TRUE(Mgr().UsesDefaultReplies());
}

// Three messages are taken: one before the flag is on, one while it is on and one after it is off
// again. Only the second calls the alert. The delete job stays queued throughout, so the toggle
// must work while the manager is busy; TearDown drops the job.
TEST_F(LoadSaveHandlerTest, TheDialogDisplayFlagCallsTheAlertForEachMessageTaken) {
  Command("deletePlayerProfile", "onCard,Ann");
  Mgr().SetUserDefinedMessage(false, "$First", nullptr, nullptr);
  CLoadSaveMgr::Update();
  Command("toggleDialogDisplay", "1");
  Mgr().SetUserDefinedMessage(false, "$Second", nullptr, nullptr);
  CLoadSaveMgr::Update();
  Command("toggleDialogDisplay", "0");
  Mgr().SetUserDefinedMessage(false, "$Third", nullptr, nullptr);
  CLoadSaveMgr::Update();
  EXPECT_EQ(Log(), "[alert]");
}

TEST_F(LoadSaveHandlerTest, ToggleAutosaveSwitchesTheSetting) {
  Core().m_autosaveEnabled = 0;
  Command("toggleAutosave", "");
  EXPECT_EQ(Core().m_autosaveEnabled, 1u);
  Command("toggleAutosave", "");
  EXPECT_EQ(Core().m_autosaveEnabled, 0u);
}

// Each refused answer follows a valid one and the message shown again, so an answer let through
// would take back the reply the job has not read yet.
TEST_F(LoadSaveHandlerTest, TheShownMessageIsAnsweredOnlyInTheCardStateWithAnOptionItHas) {
  // With no message shown the answer is message 0 and option -1.
  EXPECT_EQ(Request("memcardMsgInfo"), "memcardMsgID=0&memcardOptionID=-1");
  Command("deletePlayerProfile", "onCard,Ann");
  // Leaves the manager with reply 1 still unread while the same message waits for an answer again,
  // its options not yet marked as shown. A wrongly accepted answer would then replace or clear
  // that 1. The assertions inside leave only the lambda.
  const auto showAndAnswerSecond = [] {
    Mgr().SetUserDefinedMessage(true, "$Sure?", "$Yes", "$No");
    CLoadSaveMgr::Update();
    Mgr().SetOptionsShown(true);
    CUIManager::SetGameState(CUIManager::kMemoryCardJob);
    // The first item is the message's number, 100 for this one, and the second is the option's
    // index.
    Command("respondToMemcardMsg", "100,1");
    ASSERT_TRUE(Mgr().IsReplyAvailable());
    ASSERT_EQ(Mgr().GetReply(), 1);
    Mgr().SetUserDefinedMessage(true, "$Sure?", "$Yes", "$No");
    CLoadSaveMgr::Update();
    ASSERT_TRUE(Mgr().IsWaitingForReply());
  };
  showAndAnswerSecond();
  EXPECT_EQ(Request("memcardMsgInfo"), "memcardMsgID=100&memcardOptionID=0,1");
  // The first row is a valid option sent in the wrong state. The others are sent in the card state
  // with options below and above the valid 0 and 1, and with no option at all.
  const struct {
    const char* arguments;
    CUIManager::eGameState state;
  } refused[] = {
      {"100,0", kLoadSaveMenuState},
      {"100,-1", CUIManager::kMemoryCardJob},
      {"100,2", CUIManager::kMemoryCardJob},
      {"100", CUIManager::kMemoryCardJob},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments);
    showAndAnswerSecond();
    // Marked as shown so that nothing but the case's own fault can cause the refusal.
    Mgr().SetOptionsShown(true);
    CUIManager::SetGameState(c.state);
    Command("respondToMemcardMsg", c.arguments);
    EXPECT_TRUE(Mgr().IsReplyAvailable());
    EXPECT_EQ(Mgr().GetReply(), 1);
  }
  // Options not shown yet: the manager takes no answer either.
  showAndAnswerSecond();
  Command("respondToMemcardMsg", "100,0");
  EXPECT_EQ(Mgr().GetReply(), 1);
  Mgr().SetOptionsShown(true);
  // Unlike the refusals above, an answer for another message does get through and takes back the
  // unread reply, but it leaves no new one. The message still waits, so the right number
  // afterwards is accepted.
  Command("respondToMemcardMsg", "99,1");
  EXPECT_FALSE(Mgr().IsReplyAvailable()) << "a choice for another message";
  Command("respondToMemcardMsg", "100,0");
  EXPECT_TRUE(Mgr().IsReplyAvailable());
  EXPECT_EQ(Mgr().GetReply(), 0);
}

// Marks every record with campaign 9 and 0x8001, then fills them for the four levels. Passing
// false clears the top bit of the completed word and keeps the rest, so 0x8001 becomes 0x0001.
TEST_F(LoadSaveHandlerTest, FinishedLevelRecordsFollowTheCampaignGridAndSkipItsGaps) {
  SPlayerProfile profile = Current();
  for (SFinishedLevelData& record : profile.m_finishedLevels) {
    record.m_campaign = 9;
    record.m_completed = 0x8001;
  }
  InitializeProfileFinishedLevelData(profile, false, DIFFICULTY_VETERAN);
  // The third campaign has no first mission, so the fourth record goes straight to campaign 2,
  // mission 1 and no record is spent on the gap.
  const int expected[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(int(profile.m_finishedLevels[i].m_campaign), expected[i][0]);
    EXPECT_EQ(int(profile.m_finishedLevels[i].m_mission), expected[i][1]);
    EXPECT_EQ(int(profile.m_finishedLevels[i].m_difficulty), DIFFICULTY_VETERAN);
    EXPECT_EQ(uint16_t(profile.m_finishedLevels[i].m_completed), 0x0001);
  }
  EXPECT_EQ(int(profile.m_finishedLevels[4].m_campaign), 9) << "records past the last level keep their values";
  EXPECT_EQ(uint16_t(profile.m_finishedLevels[4].m_completed), 0x8001);
}

// The mixer starts each case in mono, which a profile's mode never asks for: a mono mixer after
// the settings means they left it alone.
TEST_F(LoadSaveHandlerTest, TheStoredSoundModeMapsToTheMixerUnlessTheConsoleIsMono) {
  // The console's mode is global, so it is kept here and put back at the end.
  const uint32_t consoleMode = OSGetSoundMode();
  // On a stereo console (1) stored mode 0 gives stereo and 1 gives Pro Logic II; 7 is out of range
  // and is stored as 0, and 2 changes nothing. On a mono console (0) no stored mode has an effect.
  const struct {
    uint8_t stored;
    uint32_t console;
    Snd::OutputMode mixer;
    uint8_t after;  // the current profile's stored mode; 9 marks "left alone"
  } cases[] = {
      {0, 1, Snd::OUTPUTMODE_STEREO, 0}, {1, 1, Snd::OUTPUTMODE_PROLOGIC2, 1}, {2, 1, Snd::OUTPUTMODE_MONO, 9},
      {7, 1, Snd::OUTPUTMODE_STEREO, 0}, {0, 0, Snd::OUTPUTMODE_MONO, 9},      {1, 0, Snd::OUTPUTMODE_MONO, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.stored) * 10 + int(c.console));
    OSSetSoundMode(c.console);
    SoundSetOutputMode(0);
    // The mark is set before the copy is made. Only the copy gets the mode under test, so a 9 left
    // in the current profile means that nothing was written back.
    Current().m_soundMode = 9;
    SPlayerProfile other = Current();
    other.m_soundMode = c.stored;
    LoadPlayerSettings(other);
    // Starts as stereo, so the cases that expect mono cannot pass unless the mixer really reports
    // it.
    Snd::OutputMode mixer = Snd::OUTPUTMODE_STEREO;
    Snd::System::GetOutputMode(&mixer);
    EXPECT_EQ(mixer, c.mixer);
    EXPECT_EQ(Current().m_soundMode, c.after);
  }
  OSSetSoundMode(consoleMode);
  SoundSetOutputMode(1);
}

}  // namespace
