// The UI manager's commands and variable requests, sent through the command bridge as the movies
// send them, over the settings of a fresh persistent block and a small campaign of three levels.
#include "userinterface/vyx/uimanagercommands_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "fixture.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "input/inputmanager.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "player/playerobjectives.h"
#include "settingscheck.h"
#include "sound/gamesound.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/records/subtitles.h"
#include "uimovie/vyx.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace {

using settings_check::Command;
using settings_check::Request;

// Button keys of the controller key table.
constexpr uint32_t kKeyA = 0x2daf98d3;
constexpr uint32_t kKeyB = 0xb4a6c969;
// ButtonConfigurationTexts binds this to kKeyB, and the B place of the reply then reads "zzz
// Action/zzzReload".
constexpr uint32_t kContextAction = 0x312ef33a;

// The id is the CRC of the label, so the same label always names the same entry and the id can go
// straight into a level or controller definition. The casts between int32_t and uint32_t here and
// in BuildCampaign keep the bits. The entries go to the global table, which TearDown empties.
int32_t AddText(const char* label, const char* text) {
  const int32_t id = int32_t(Qel::CRC32::CalcString(label));
  System::StringTable::AddCopy(id, text, System::StringTable::GAME_GLOBAL_TABLE);
  return id;
}

// Every test starts from zeroed settings, a fresh campaign and registered commands. Most of what
// the commands touch is global, so whatever SetUp puts in place TearDown has to take away, and a
// test that changes other globals restores them itself.
class UIManagerCommandsTest : public ::testing::Test {
 protected:
  // The block is mapped first because ResetSettings writes the settings at once. When an ASSERT
  // fails here the test body is skipped, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    ResetSettings();
    gVyxFuncs = VyxUserFunctions();
    gVyxFuncs.memAlloc = vyxaux_test::SlotAlloc;
    gVyxFuncs.memFree = vyxaux_test::SlotFree;
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    // An ASSERT that fails inside BuildCampaign returns only from that function, so Register still
    // runs. The recorded failure nevertheless keeps the test body from starting.
    BuildCampaign();
    UIManagerCommands::Register();
  }
  // Also called between the rows of the command table, so that no row sees what an earlier one
  // left behind. The fields set after the memset are those whose starting value is not zero.
  static void ResetSettings() {
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    Core().m_lockedPad = SCoreGameSettings::kNoLockedPad;
    Core().m_difficulty = 1;
    // -1 differs from the core difficulty of 1, so even a command that only copies the unchanged
    // difficulty to the profile shows up as a change in the block.
    Profile().m_difficulty = -1;
    // The game flow and the cheats are reset on their own: the memset covers only the core
    // settings, and the command table expects the cheat commands to leave that block alone.
    Game::s_Game.GetGameFlow() = GameFlow();
    g_cheats.Reset();
  }
  // The commands are taken out first and the persistent block is unmapped last, after everything
  // that could still refer to the settings.
  void TearDown() override {
    UIManagerCommands::Unregister();
    g_inputMgr.AllocateDefinitions(0);
    Game::s_Game.GetLevelInfo().Shutdown();
    Game::s_Game.GetCampaign().Init();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    gVyxFuncs = VyxUserFunctions();
    OSHostUnmapPersistent();
  }

  // Campaign 1 "North" with missions "Hill" (5 objectives) and "Bridge" (3), campaign 2 "South"
  // with "Coast" (2), and the shell.
  static void BuildCampaign() {
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    levels.Shutdown();
    // Room for exactly the four AddLevel calls below: the shell and three missions.
    ASSERT_TRUE(levels.Init(4));
    levels.AddLevel("1_99", Level::SHELL)->m_objectiveCount = 0;
    struct Row {
      const char* name;
      int campaign, mission, objectives;
      const char* campaignName;
      const char* missionName;
    };
    // Campaign and mission are stored from 0, while the movies count from 1: "levelLoad" with
    // "1,2" means campaign index 0 and mission index 1, the level "1_2".
    const Row rows[] = {
        {"1_1", 0, 0, 5, "North", "Hill"}, {"1_2", 0, 1, 3, "North", "Bridge"}, {"2_1", 1, 0, 2, "South", "Coast"}};
    for (const Row& row : rows) {
      Level* level = levels.AddLevel(row.name, Level::SINGLEPLAYER);
      level->m_campaignIndex = row.campaign;
      level->m_missionIndex = row.mission;
      level->m_objectiveCount = row.objectives;
      // The level name is part of each label, so every level gets ids of its own even where the
      // texts are the same, as with "Hold". The temporary string lives until the end of the full
      // expression, which keeps c_str() valid during the call.
      level->m_campaignName = uint32_t(AddText(("campaign " + std::string(row.name)).c_str(), row.campaignName));
      level->m_missionName = uint32_t(AddText(("mission " + std::string(row.name)).c_str(), row.missionName));
      level->m_primaryObjective = uint32_t(AddText(("primary " + std::string(row.name)).c_str(), "Hold"));
      level->m_documentObjective = uint32_t(AddText(("document " + std::string(row.name)).c_str(), "Papers"));
      level->m_nemesisObjective = uint32_t(AddText(("nemesis " + std::string(row.name)).c_str(), "Major"));
    }
    Game::s_Game.GetCampaign().Init();
  }

  static SCoreGameSettings& Core() { return *g_GameSettings.Core(); }
  // The profile is a member of the core settings, so clearing the core settings clears it too.
  static SPlayerProfile& Profile() { return Core().m_profile; }
};

// A command with its items, a change made to the settings before it, and the change it is
// expected to make: the whole block must then equal a copy changed by hand.
struct UICommandCase {
  const char* name;
  const char* arguments;
  // Runs on the live settings before the expected copy is made, so its effect is part of both
  // sides of the comparison.
  settings_check::Change before;
  settings_check::Change after;
};

using settings_check::NoChange;

TEST_F(UIManagerCommandsTest, CommandsChangeTheSettingsAsTheirItemsSay) {
  const UICommandCase cases[] = {
      {"setDifficulty", "3", NoChange,
       [](SCoreGameSettings& c) {
         // The movies count difficulties from 1 to 4 and the settings from 0 to 3, so item 3 is
         // stored as 2, in the core settings and in the profile alike.
         c.m_difficulty = 2;
         c.m_profile.m_difficulty = 2;
       }},
      // Values outside 1-4 keep the difficulty but still copy it to the profile.
      {"setDifficulty", "0", NoChange, [](SCoreGameSettings& c) { c.m_profile.m_difficulty = 1; }},
      {"setDifficulty", "5", NoChange, [](SCoreGameSettings& c) { c.m_profile.m_difficulty = 1; }},
      {"setAVOptions", "50,60,70,1,0", NoChange,
       [](SCoreGameSettings& c) {
         // The items are music, movie, effects, subtitles and sound mode, where 0 is stored as
         // mode 2. The blocks are compared as bytes, so the volumes are written as products: 60 *
         // 0.01f rounds to one float step below 0.6f, and a plain literal would not match.
         c.m_profile.m_musicVolume = 50 * 0.01f;
         c.m_profile.m_movieVolume = 60 * 0.01f;
         c.m_profile.m_effectsVolume = 70 * 0.01f;
         c.m_profile.m_optionBits = SPlayerProfile::kSubtitles;
         c.m_profile.m_soundMode = 2;
       }},
      {"setAVOptions", "-1,-1,20,0,-1,0,0",
       [](SCoreGameSettings& c) { c.m_profile.m_optionBits = SPlayerProfile::kSubtitles; },
       [](SCoreGameSettings& c) {
         // -1 leaves a value as it is, here music, movie and sound mode. The subtitle item 0
         // clears the bit set beforehand. Five and seven items are accepted; the next row shows
         // that six change nothing.
         c.m_profile.m_effectsVolume = 20 * 0.01f;
         c.m_profile.m_optionBits = 0;
       }},
      {"setAVOptions", "50,60,70,1,0,0", NoChange, NoChange},
      {"setAudioVolume", "10,20,30", NoChange,
       [](SCoreGameSettings& c) {
         c.m_profile.m_musicVolume = 10 * 0.01f;
         c.m_profile.m_movieVolume = 20 * 0.01f;
         c.m_profile.m_effectsVolume = 30 * 0.01f;
       }},
      {"setAudioVolume", "-1,-1,-1", NoChange, NoChange},
      {"setGameSettings", "1,2,1,0,1,1,50,75", NoChange,
       [](SCoreGameSettings& c) {
         // The first and the sixth item are both kept in the option bits. OptionAndNameRequests
         // tells them apart: with 0x0800 set and 0x1000 clear, the reply has 1 in the first place
         // and 0 in the sixth.
         c.m_profile.m_optionBits = 0x1800;
         c.m_profile.m_controllerConfig = 2;
         c.m_profile.m_options.m_invertLook = 1;
         c.m_profile.m_options.m_option = 1;
         c.m_profile.m_options.m_sensitivity = 50 * 0.01f;
         c.m_profile.m_options.m_sensitivity2 = 75 * 0.01f;
       }},
      {"setGameSettings", "0,-1,-1,1,-1,0,-1,-1", [](SCoreGameSettings& c) { c.m_profile.m_optionBits = 0x1800; },
       [](SCoreGameSettings& c) {
         // Both bits are set beforehand, so the two zeros are seen to clear them. The fourth item
         // turns vibration on, and each -1 leaves its field untouched.
         c.m_profile.m_optionBits = 0;
         c.m_profile.m_options.m_vibration = 1;
       }},
      {"setGameSettings", "1,2,1,0,1,1,50", NoChange, NoChange},
      {"setLanguage", "4", NoChange, [](SCoreGameSettings& c) { c.m_language = LANGUAGE_GERMAN; }},
      {"setLanguage", "-1", NoChange, NoChange},
      {"setLanguage", "13", NoChange, NoChange},
      {"unlockSPController", "", [](SCoreGameSettings& c) { c.m_lockedPad = 2; },
       [](SCoreGameSettings& c) { c.m_lockedPad = SCoreGameSettings::kNoLockedPad; }},
      // No pad has accepted anything yet: nothing to lock to.
      {"lockSPController", "", NoChange, NoChange},
      {"levelLoad", "1,2", NoChange, NoChange},
      {"playSound", "no_such_alias", NoChange, NoChange},
      {"fadeStopStreamSounds", "", NoChange, NoChange},
      {"playMusicEvent", "3", NoChange, NoChange},
      {"stopMusic", "", NoChange, NoChange},
      {"fadeMusic", "0.5,100", NoChange, NoChange},
      {"unlockCheat", "0", NoChange, NoChange},
      {"activateCheat", "1,1", NoChange, NoChange},
      {"setSoundOptions", "", NoChange, NoChange},
      {"ForceVyxGarbageCollection", "", NoChange, NoChange},
  };
  for (const UICommandCase& test : cases) {
    SCOPED_TRACE(std::string(test.name) + "(" + test.arguments + ")");
    ResetSettings();
    test.before(Core());
    // The copy has to be taken before the command runs; taken afterwards it would already contain
    // the command's own changes and hide unexpected ones.
    const std::vector<uint8_t> expected = settings_check::Expect(test.after);
    Command(test.name, test.arguments);
    settings_check::CheckBlock(expected);
  }
}

TEST_F(UIManagerCommandsTest, LevelLoadStartsTheMissionAfterTheFrontEndCountdown) {
  // The commands reach the UI manager through a static pointer, so this local manager is the one
  // whose countdown the command starts.
  CUIManager manager;
  // These two count from 1, like the items of the command: 1 and 2 lead to "1_2".
  Profile().m_lastCompletedCampaign = 1;
  Profile().m_lastCompletedMission = 2;
  Profile().m_difficulty = 3;
  Game::s_Game.GetGameFlow().m_inShell = 1;
  Command("levelLoad", "");
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Qel::CRC32::CalcIString("1_2")) << "no items: the last completed mission";
  EXPECT_EQ(manager.GetLevelChangeCountdown(), 750);
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 0u) << "the countdown raises the switch";
  // ResetSettings left 1 here, so the 3 can only have come from the profile.
  EXPECT_EQ(int(Core().m_difficulty), 3);
  EXPECT_TRUE(Profile().m_optionBits & 0x2000);

  Game::s_Game.GetGameFlow().m_inShell = 0;
  Command("levelLoad", "2,1");
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Qel::CRC32::CalcIString("2_1"));
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 1u) << "in a level the switch is raised at once";
  // The pointer goes back to the global manager before the local one is destroyed, so that later
  // tests do not reach a dead object.
  CUIManager::m_pUIManager = &g_uiManager;
}

TEST_F(UIManagerCommandsTest, CheatsAndSoundModeAndSubtitles) {
  EXPECT_EQ(Request("getCheatsList"), "CheatsList=2,$SP_CheatGod,1,0,$SP_CheatAmmo,1,0") << "after a reset";
  // In the list each cheat has a name and two numbers. Unlocking cheat 1 turns its first number
  // from 1 to 0, and activating it turns the second from 0 to 1. Cheat 0 is only switched off, so
  // it stays at 1,0.
  Command("unlockCheat", "1");
  Command("activateCheat", "1,1");
  Command("activateCheat", "0,0");
  EXPECT_EQ(Request("getCheatsList"), "CheatsList=2,$SP_CheatGod,1,0,$SP_CheatAmmo,0,1");
  Command("unlockCheat", "");
  // Without a second item the cheat is switched off, so its last number returns to 0. The
  // unlockCheat without items before it changes nothing.
  Command("activateCheat", "1");
  EXPECT_EQ(Request("getCheatsList"), "CheatsList=2,$SP_CheatGod,1,0,$SP_CheatAmmo,0,0");

  // Stored 0 stereo, 1 surround, 2 mono. The console itself knows only mono (0) and the rest (1),
  // so the mode handed to it is checked on its own.
  const struct {
    // 9 lies outside the three known modes and is treated as mono, not as stereo.
    uint8_t stored;
    ESoundMode mode;
    u32 console;
  } modes[] = {{0, SOUNDMODE_STEREO, 1}, {1, SOUNDMODE_SURROUND, 1}, {2, SOUNDMODE_MONO, 0}, {9, SOUNDMODE_MONO, 0}};
  for (const auto& m : modes) {
    EXPECT_EQ(UIManagerCommands::ConsoleSoundModeOf(m.stored), m.mode) << int(m.stored);
    // The command takes no items: the mode it hands to the console is the one stored in the
    // profile.
    Profile().m_soundMode = m.stored;
    Command("setSoundOptions", "");
    EXPECT_EQ(OSGetSoundMode(), m.console) << int(m.stored);
  }

  ASSERT_TRUE(records::subtitles::GiveText(0x1234));
  SubtitleHandler::DisplaySubtitle(0x1234);
  // Makes sure a subtitle is really waiting; otherwise the empty text expected after the command
  // would prove nothing.
  ASSERT_EQ(records::subtitles::Waiting(), records::subtitles::TextOf(0x1234));
  Command("fadeStopStreamSounds", "");
  EXPECT_EQ(records::subtitles::Waiting(), "");
}

// Volumes not given come from the mixer, not from the profile: -1 for all three re-applies what
// the mixer holds.
TEST_F(UIManagerCommandsTest, SetAudioVolumeKeepsTheMixerVolumesItIsNotGiven) {
  // The profile starts with other volumes than the mixer, so a volume taken from the wrong place
  // gives a different number.
  Profile().m_effectsVolume = 0.9f;
  Profile().m_musicVolume = 0.8f;
  SoundSetVolumes(0.3f, 0.4f);
  const struct {
    const char* items;
    float effects, music;
  } cases[] = {
      {"-1,-1,-1", 0.3f, 0.4f},
      {"50,-1,-1", 0.3f, 0.5f},
      {"-1,10,20", 0.2f, 0.5f},
  };
  // The cases build on one another, with no reset between them: the music volume 0.5 set by the
  // second case is what the third one still finds in the mixer.
  for (const auto& c : cases) {
    Command("setAudioVolume", c.items);
    float effects = 0.0f, music = 0.0f;
    SoundGetVolumes(effects, music);
    EXPECT_FLOAT_EQ(effects, c.effects) << c.items;
    EXPECT_FLOAT_EQ(music, c.music) << c.items;
  }
  // Each profile volume ends at the last value given for it: movie 10 and effects 20 in the third
  // case, music 50 in the second.
  EXPECT_FLOAT_EQ(Profile().m_movieVolume, 0.1f);
  EXPECT_FLOAT_EQ(Profile().m_effectsVolume, 0.2f);
  EXPECT_FLOAT_EQ(Profile().m_musicVolume, 0.5f);
}

TEST_F(UIManagerCommandsTest, ThreeOptionCommandsOutliveTheShutDown) {
  UIManagerCommands::Unregister();
  for (const char* name : {"setAVOptions", "setGameSettings", "setAudioVolume"})
    EXPECT_TRUE(CVyxManager::ms_VyxFSCommandsMap.count(int(Qel::CRC32::CalcString(name)))) << name;
  for (const char* name : {"playMovie", "levelLoad", "ForceVyxGarbageCollection"})
    EXPECT_FALSE(CVyxManager::ms_VyxFSCommandsMap.count(int(Qel::CRC32::CalcString(name)))) << name;
  // The requests are gone as well, and the bridge answers "(none)" for a name it does not know.
  EXPECT_EQ(Request("avOptions"), "(none)");
  // Registers everything again, so that TearDown's Unregister finds the state it finds after any
  // other test.
  UIManagerCommands::Register();
}

TEST_F(UIManagerCommandsTest, OptionAndNameRequests) {
  // 0.7f lies slightly below 0.7, so the 70 in the reply depends on rounding; cutting off the
  // exact product 69.9999988 would give 69.
  Profile().m_musicVolume = 0.7f;
  Profile().m_movieVolume = 0.5f;
  Profile().m_effectsVolume = 1.0f;
  Profile().m_optionBits = SPlayerProfile::kSubtitles | 0x0800;
  // The reply does not carry the stored number: mode 1 is answered as 2, in the same numbering in
  // which setAVOptions stores item 0 as mode 2.
  Profile().m_soundMode = 1;
  Profile().m_controllerConfig = 2;
  Profile().m_options.m_invertLook = 1;
  Profile().m_options.m_option = 1;
  Profile().m_options.m_sensitivity = 0.3f;
  Profile().m_options.m_sensitivity2 = 0.55f;
  // The fixture does not set the console's own mode, and another test ends with it on mono, so it
  // is set here.
  OSSetSoundMode(1);
  const std::pair<const char*, const char*> cases[] = {
      {"avOptions", "avOptions=70,50,100,1,2"},
      {"gameSettings", "gameSettings=1,2,1,0,1,0,30,55"},
      {"getCampaignName:2", "campaignName=South"},
      {"getCampaignName:0", "campaignName=Unknown"},
      {"getCampaignName", "campaignName=Unknown"},
      {"getMissionName:1:2", "missionName=Bridge"},
      {"getMissionName:1", "missionName=Unknown"},
      {"missionObjectives:1:1", "missionObjectives=5,2,4,5,Hold"},
      {"missionObjectives:0:1", "missionObjectives="},
      {"missionInfo", "campaign=Unknown&mission=Unknown&difficulty=Veteran"},
      {"mapInfo", "playerPos=0,0&playerDir=90"},
  };
  for (const auto& [url, reply] : cases) EXPECT_EQ(Request(url), reply) << url;

  // Until a level is selected, missionInfo answers "Unknown" for both names, as the last rows
  // above expect.
  Game::s_Game.GetLevelInfo().SelectLevel(Qel::CRC32::CalcIString("1_2"));
  Core().m_difficulty = 3;
  EXPECT_EQ(Request("missionInfo"), "campaign=North&mission=Bridge&difficulty=Hero");
  // 7 is beyond the four difficulties that setDifficulty can store, and the reply falls back to
  // "Green".
  Core().m_difficulty = 7;
  EXPECT_EQ(Request("missionInfo"), "campaign=North&mission=Bridge&difficulty=Green");
}

// A record with every field told apart.
void FillRecord(SFinishedLevelData& record, int campaign, int mission, int base) {
  record.m_campaign = campaign;
  record.m_mission = mission;
  // A number in a reply names its counter: with base 10, "10,11,13" means counters 0, 1 and 3,
  // with counter 2 left out.
  for (int i = 0; i < SFinishedLevelData::NUM_COUNTERS; ++i) record.m_counters[i] = uint16_t(base + i);
  record.m_favouriteWeapon = 1;
  record.m_playerDeaths = 4;
  record.m_squadAlive = 5;
  record.m_meleeKills = 6;
  record.m_objectivesScore = 2;
  record.m_grade = 3;
  // Printed with one decimal in regularStats, as 0.2.
  record.m_accuracy = 0.25f;
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, printed as " 1: 2: 5" with the parts padded
  // by blanks; the 59 seconds below become " 0: 0:59".
  record.m_gameTime = 3725.0f;
  record.m_totalPlayTime = 59.0f;
}

TEST_F(UIManagerCommandsTest, StatisticsRequestsChooseTheirRecord) {
  GameplayStatManager::InitClass();
  // Each record gets its own base, so the counters in a reply show which one was chosen: 10 and 20
  // for the first two missions, 30 for the overall record, 40 for the level just played.
  FillRecord(Profile().m_finishedLevels[0], 0, 0, 10);
  FillRecord(Profile().m_finishedLevels[1], 0, 1, 20);
  FillRecord(Profile().m_finishedLevels[SPlayerProfile::kOverallRecord], -1, -1, 30);
  FillRecord(Core().m_currentLevel, 0, 1, 40);
  // A zeroed record would pass for campaign 0, mission 0, the same as record 0, so the unused ones
  // are marked with -1.
  for (int i = 2; i < SPlayerProfile::kNumMissionRecords; ++i) Profile().m_finishedLevels[i].m_campaign = -1;
  // Only record 0 is completed, so its 2 objectives out of 10 give the 20.0 in regularStats; the 2
  // in record 1 do not count.
  Profile().m_finishedLevels[0].m_completed = SFinishedLevelData::kCompleted;
  Profile().m_campaignMedals[0] = 3;
  const std::string weapon = GameplayStatManager::GetDisplayName(STAT_KILLS, 1);
  // Game objectives: 5 + 3 + 2; record 0 completed 2 of them.
  const std::pair<const char*, std::string> cases[] = {
      {"rallyModeStats", "rallyModeStats=10,11,13,14,15,16,17,18"},
      {"rallyModeStats:1:2", "rallyModeStats=20,21,23,24,25,26,27,28"},
      {"regularStats:-1:-1",
       "regularStats=0.2,32,39,40,41,42,43," + weapon + ",4,5, 1: 2: 5, 0: 0:59,20.0,6,3,0,3,10,2"},
      {"regularStats:1:1", "regularStats=0.2,12,19,20,21,22,23," + weapon + ",4,5, 1: 2: 5, 0: 0:59,20.0,6,3,3,3,5,2"},
      // A campaign without a medal word answers no medal.
      {"regularStats:9:1", "regularStats=0.2,12,19,20,21,22,23," + weapon + ",4,5, 1: 2: 5, 0: 0:59,0.0,6,3,0,3,0,2"},
      {"campaignMedalStats:0", "campaignMedalStats=3,3,3"},
      {"campaignMedalStats:7", "campaignMedalStats=0"},
      {"campaignMedalStats:-9", "campaignMedalStats=0"},
      {"campaignMedalStats", "campaignMedalStats="},
  };
  for (const auto& [url, reply] : cases) EXPECT_EQ(Request(url), reply) << url;

  // The level just played is the last completed one.
  Profile().m_lastCompletedCampaign = 1;
  Profile().m_lastCompletedMission = 2;
  // The same request gave the stored record with base 20 above. Now that mission 2 of campaign 1
  // is the last completed one, the current level's record with base 40 answers instead.
  EXPECT_EQ(Request("rallyModeStats:1:2"), "rallyModeStats=40,41,43,44,45,46,47,48");
}

TEST_F(UIManagerCommandsTest, ThePercentageOfTheGameCountsCompletedRecordsUpToTheMission) {
  FillRecord(Profile().m_finishedLevels[0], 0, 0, 0);
  FillRecord(Profile().m_finishedLevels[1], 0, 1, 0);
  Profile().m_finishedLevels[0].m_completed = SFinishedLevelData::kCompleted;
  Profile().m_finishedLevels[1].m_completed = SFinishedLevelData::kCompleted;
  // Each completed record brings 2 objectives of the game's 10: one record up to mission 1 gives
  // 0.2, two up to mission 2 give 0.4. Campaign -1 stands for the whole game.
  EXPECT_FLOAT_EQ(CalculatePercentGameComplete(1, 1), 0.2f);
  EXPECT_FLOAT_EQ(CalculatePercentGameComplete(1, 2), 0.4f);
  EXPECT_FLOAT_EQ(CalculatePercentGameComplete(-1, 3), 0.4f);
  // A game without objectives is 0 % done, not a division by zero.
  Game::s_Game.GetLevelInfo().Shutdown();
  // TearDown repeats this Shutdown and Init, so both have to cope with levels that are already
  // gone.
  Game::s_Game.GetCampaign().Init();
  EXPECT_FLOAT_EQ(CalculatePercentGameComplete(-1, -1), 0.0f);
}

TEST_F(UIManagerCommandsTest, DocumentAndNemesisObjectives) {
  FillRecord(Profile().m_finishedLevels[0], 0, 0, 0);
  FillRecord(Profile().m_finishedLevels[1], 0, 1, 0);
  FillRecord(Profile().m_finishedLevels[2], 1, 0, 0);
  Profile().m_finishedLevels[1].m_flags = SFinishedLevelData::kDocumentCollected;
  Profile().m_finishedLevels[2].m_flags = SFinishedLevelData::kNemesisEliminated;
  // Only a request for the single level uses this flag. The list for -1:-1 reads the stored
  // records, so its first entry stays "Major,0" while nemesisKilled:1:1 answers "Major,1".
  Core().m_currentLevel.m_flags = SFinishedLevelData::kNemesisEliminated;
  Profile().m_lastCompletedCampaign = 1;
  Profile().m_lastCompletedMission = 1;
  const std::pair<const char*, const char*> cases[] = {
      {"OSSObjectives", "OSSObjectives=1"},
      {"OSSObjectives:1", "OSSObjectives=1"},
      {"OSSObjectives:-1:-1", "OSSObjectives=Papers,0,Papers,1,Papers,0"},
      {"nemesisKilled:-1:-1", "nemesisKilled=Major,0,Major,0,Major,1"},
      {"OSSObjectives:0:1", "OSSObjectives=0"},
      {"OSSObjectives:1:2", "OSSObjectives=Papers,1"},
      // The last completed level answers from the record of the level just played.
      {"nemesisKilled:1:1", "nemesisKilled=Major,1"},
      {"nemesisKilled:4:4", "nemesisKilled=none,0"},
  };
  for (const auto& [url, reply] : cases) EXPECT_EQ(Request(url), reply) << url;
}

TEST_F(UIManagerCommandsTest, MedalsAndObjectivesOfTheLevel) {
  Game::s_Game.GetLevelInfo().SelectLevel(Qel::CRC32::CalcIString("1_1"));
  g_GameSettings.SetCurrentLevelId(Qel::CRC32::CalcIString("1_1"));
  // The objective list is shared by all tests, so leftovers from another one would otherwise be
  // counted here.
  PlayerObjectives::Reset();
  EXPECT_EQ(Request("medalStats"), "medalStats=5,2,4,5,0");

  // The front end shows the completed level's summary.
  Game::s_Game.GetGameFlow().m_inShell = 1;
  // Campaign 2, mission 1 is "Coast" with two objectives, hence numObjectives=2 although only the
  // first slot is filled.
  Profile().m_lastCompletedCampaign = 2;
  Profile().m_lastCompletedMission = 1;
  SCompletedObjective& first = Core().m_completedObjectives[0];
  first.m_type = 1;
  first.m_status = 2;
  first.m_subTotal = 3;
  first.m_subDone = 1;
  // 13 characters and the terminating zero.
  std::memcpy(first.m_text, "Take the hill", 14);
  // The bridge's encoder leaves an empty text out of its list.
  EXPECT_EQ(Request("levelObjectives"),
            "numObjectives=2&objective1=Take the hill,1,2,3,1&objective2=0,0,0,0&BonusItems=0,0,0");
}

// In a level the objectives come from the player's list, numbered from 1, at their map places
// (the map swaps the world's x and y).
TEST_F(UIManagerCommandsTest, LevelObjectivesInALevelListThePlayersObjectives) {
  PlayerObjectives::Reset();
  PlayerObjectives& objectives = PlayerObjectives::Instance();
  // World x 10 and y 20 become "20,10" on the map.
  objectives.AddObjective(1, "Hold", false, true, true, 0, true, false, CVector3(10.0f, 20.0f, 0.0f));
  objectives.AddObjective(2, "Scout", false, true, false, 2, false, false, CVector3(30.0f, 40.0f, 0.0f));
  // Objective 2 now has 1 of its 2 parts done, written as "1,2": done before total. The front
  // end's summary above has them the other way round, 3 in total and 1 done as "3,1".
  objectives.IncrementCompletedSubObjectives(2);
  objectives.AddObjective(3, "Hidden", true, false, false, 0, false, true, CVector3(0.0f, 0.0f, 0.0f));
  // Read back after the increment instead of being spelled out, so the expected reply follows
  // whatever text the list holds at that moment.
  const std::string scout = objectives.GetObjectiveText(2);
  EXPECT_EQ(Request("levelObjectives"),
            "objectiveStatus=2,1,0&objectiveName=Hold," + scout + ",Hidden&objectiveType=1,2,3"
            "&objectivePos=20,10,40,30,0,0&numObjectives=3&objective1=20,10,Hold,1,2,0,0"
            "&objective2=40,30," + scout + ",2,1,1,2&objective3=0,0,Hidden,3,0,0,0");
  // TearDown does not clear the player's objectives, so the test does it itself.
  PlayerObjectives::Reset();
}

TEST_F(UIManagerCommandsTest, ButtonConfigurationTexts) {
  EXPECT_EQ(Request("buttonConfigTexts"), "") << "no configurations: an empty reply";
  g_inputMgr.AllocateDefinitions(2);
  for (int i = 0; i < 2; ++i) {
    CGameControllerDef def;
    def.m_index = i;
    def.m_resource = AddText(i ? "config two" : "config one", i ? "Two" : "One");
    // Only A and B are bound. The map and pause places still have texts in the reply, and the
    // others read "zzz Not Used".
    def.AddKey(kActionShoot, kKeyA);
    def.AddKey(kContextAction, kKeyB);
    ASSERT_EQ(g_inputMgr._AddGameControllerDef(def), 1);
  }
  // Keys: four stick axes, A, B, X, Y, Z, L, R, the map key, three D-pad directions, pause.
  const std::string texts =
      "zzz Not Used,zzz Not Used,zzz Not Used,zzz Not Used,zzz Fire,zzz Action/zzzReload,zzz Not Used,"
      "zzz Not Used,zzz Not Used,zzz Not Used,zzz Not Used,zzz Mission Map,zzz Not Used,zzz Not Used,"
      "zzz Not Used,zzz Pause";
  EXPECT_EQ(Request("buttonConfigTexts:1"), "buttonConfigName=One&buttonConfigText=" + texts);
  // Configurations count from 1 and the number is held within the range: 9 gives the second of
  // two, -4 the first.
  EXPECT_EQ(Request("buttonConfigTexts:9"), "buttonConfigName=Two&buttonConfigText=" + texts)
      << "past the count: the last configuration";
  EXPECT_EQ(Request("buttonConfigTexts:-4"), "buttonConfigName=One&buttonConfigText=" + texts);
  // The replies above showed the built-in "zzz Fire" because the string table had no entry under
  // this label; once it has one, the same place reads "Shoot".
  AddText("Action_Shoot", "Shoot");
  EXPECT_NE(Request("buttonConfigTexts").find("zzz Not Used,Shoot,zzz Action"), std::string::npos)
      << "the string table's text comes first";
  // Both squad inputs share a text, the two scope actions have an empty one, and an empty slot of
  // the table matches nothing.
  const std::pair<uint32_t, const char*> lookups[] = {
      {0x063bf2a8, "zzz Position Squad"}, {0x557d2d67, "zzz Position Squad"}, {0x1719d64a, ""},
      {0x5dec57a3, ""}, {0, "zzz Not Found"}, {0x12345678, "zzz Not Found"},
  };
  for (const auto& [action, text] : lookups) EXPECT_STREQ(UIManagerStringTableLookup(action), text) << action;
}

TEST_F(UIManagerCommandsTest, PlayerStatisticsOfTheLevel) {
  GameplayStatManager::InitClass();
  // The object is held by value, yet playerStatistics must see what is notified through it, so it
  // has to refer to the level's record and not hold numbers of its own.
  GameplayStatManager stats = GetLevelStatsRecordSP();
  stats.Reset();
  stats.Notify(STAT_KILLS, 1, 2);
  // The second argument picks the place hit: 6 is answered as shotlocTorso and 0 as shotlocHead,
  // so the indices do not follow the order of the reply.
  stats.Notify(STAT_HITS, 6, 3);
  stats.Notify(STAT_HITS, 0, 1);
  stats.Notify(STAT_SHOTS_FIRED, 0, 9);
  stats.Notify(STAT_HITS_TAKEN, 0, 4);
  stats.Notify(STAT_ALLY_DEATHS, 0, 1);
  const std::string expected = std::string("preferWeapon=") + stats.GetFavoredWeapon() +
                               "&enemiesKilled=2&shotlocHead=1&shotlocTorso=3&shotlocRArm=0&shotlocLArm=0"
                               "&shotlocRLeg=0&shotlocLLeg=0&shotlocGroin=0&evaluation=Chest Thumper"
                               "&hitsTaken=4&alliesKilled=1&shotsFired=9";
  EXPECT_EQ(Request("playerStatistics"), expected);
}

}  // namespace
