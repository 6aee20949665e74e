// The stored settings record: every field at its offset, the resets and the configuration keys.
#include <cstddef>
#include <cstring>

#include "corelib/byteorder.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "input/inputmanager.h"
#include "loader/qrvloader.h"
#include "platform/os/persistent.h"

namespace gamedata_test {
namespace {

// Pins the layout of the stored settings record and then the way it is filled. A table holds the
// expected offset and size of each listed field beside the values the compiler gives, and one test
// compares them. The other tests work on the live record in the persistent block: its byte order,
// a cold start against a block marked valid, the level's keys in the configuration, and the limits
// on names, cheat numbers and key bindings. Init reads the configuration file and the selected
// level, so a test prepares both before calling it.
struct FieldAt {
  const char* name;
  size_t offset;  // as the record stores it
  size_t size;
  size_t actualOffset;
  size_t actualSize;
};

// The stored numbers are typed by hand and the actual ones come from offsetof and sizeof, so a
// change to a struct cannot alter both sides at once. The quoted names label a failure.
#define AT(Record, member, offset, size) \
  FieldAt { #Record "::" #member, offset, size, offsetof(Record, member), sizeof(Record::member) }

// Neighbouring entries can be checked against each other: m_finishedLevels starts at 1792 and
// holds 26 records of 80 bytes, so it ends at 3872, where m_campaignMedals begins. A field that
// grows moves every later one, and blocks stored earlier would then be read wrongly.
const FieldAt kCoreFields[] = {
    AT(SCoreGameSettings, m_language, 0, 4),
    AT(SCoreGameSettings, m_profile, 4, 3932),
    AT(SCoreGameSettings, m_difficulty, 3936, 4),
    AT(SCoreGameSettings, m_levelStats, 3940, 4 * 292),
    AT(SCoreGameSettings, m_currentLevel, 5108, 80),
    AT(SCoreGameSettings, m_cheatEntry, 5188, 2),
    AT(SCoreGameSettings, m_saveData, 5192, 2932),
    AT(SCoreGameSettings, m_slots, 8124, 4 * 16),
    AT(SCoreGameSettings, m_numPlayers, 8188, 1),
    AT(SCoreGameSettings, m_timeLimit, 8190, 1),
    AT(SCoreGameSettings, m_fragLimit, 8191, 1),
    AT(SCoreGameSettings, m_gameFlags, 8192, 4),
    AT(SCoreGameSettings, m_mapCycle, 8212, 204),
    AT(SCoreGameSettings, m_teamScores, 8420, 8),
    AT(SCoreGameSettings, m_teamTotals, 8428, 8),
    AT(SCoreGameSettings, m_roundRecords, 8436, 64),
    AT(SCoreGameSettings, m_cycleRecords, 8500, 64),
    AT(SCoreGameSettings, m_lockedPad, 8564, 1),
    AT(SCoreGameSettings, m_wideScreen, 8568, 4),
    AT(SCoreGameSettings, m_memoryCard, 8576, 4),
    AT(SCoreGameSettings, m_profileActive, 8580, 4),
    AT(SCoreGameSettings, m_autosaveEnabled, 8584, 4),
    AT(SCoreGameSettings, m_autosaveSuspended, 8588, 4),
    AT(SCoreGameSettings, m_autosaveState, 8592, 4),
    AT(SCoreGameSettings, m_newRecord, 8596, 4),
    AT(SCoreGameSettings, m_completedObjectives, 8600, 680),
    AT(SPlayerProfile, m_slot, 0, 4),
    AT(SPlayerProfile, m_name, 4, 8),
    AT(SPlayerProfile, m_controllerConfig, 13, 1),
    AT(SPlayerProfile, m_optionBits, 14, 2),
    AT(SPlayerProfile, m_difficulty, 16, 4),
    AT(SPlayerProfile, m_effectsVolume, 20, 4),
    AT(SPlayerProfile, m_musicVolume, 24, 4),
    AT(SPlayerProfile, m_movieVolume, 28, 4),
    AT(SPlayerProfile, m_soundMode, 32, 1),
    AT(SPlayerProfile, m_options, 36, 12),
    AT(SPlayerProfile, m_customButtons3, 48, 36),
    AT(SPlayerProfile, m_customButtons4, 84, 36),
    AT(SPlayerProfile, m_mpProfiles, 120, 8 * 28),
    AT(SPlayerProfile, m_careerStats, 344, 1440),
    AT(SPlayerProfile, m_unlockedCheats, 1784, 4),
    AT(SPlayerProfile, m_activeCheats, 1788, 4),
    AT(SPlayerProfile, m_finishedLevels, 1792, 26 * 80),
    AT(SPlayerProfile, m_campaignMedals, 3872, 20),
    AT(SPlayerProfile, m_lastCompletedCampaign, 3924, 4),
    AT(SPlayerProfile, m_lastCompletedMission, 3928, 4),
    AT(SFinishedLevelData, m_campaign, 0, 4),
    AT(SFinishedLevelData, m_mission, 4, 4),
    AT(SFinishedLevelData, m_difficulty, 8, 4),
    AT(SFinishedLevelData, m_completed, 12, 2),
    AT(SFinishedLevelData, m_counters, 14, 28),
    AT(SFinishedLevelData, m_favouriteWeapon, 44, 4),
    AT(SFinishedLevelData, m_favouriteWeaponUses, 48, 4),
    AT(SFinishedLevelData, m_playerDeaths, 52, 2),
    AT(SFinishedLevelData, m_squadAlive, 54, 2),
    AT(SFinishedLevelData, m_meleeKills, 56, 2),
    AT(SFinishedLevelData, m_flags, 58, 2),
    AT(SFinishedLevelData, m_objectivesScore, 60, 4),
    AT(SFinishedLevelData, m_grade, 64, 4),
    AT(SFinishedLevelData, m_accuracy, 68, 4),
    AT(SFinishedLevelData, m_gameTime, 72, 4),
    AT(SFinishedLevelData, m_totalPlayTime, 76, 4),
    AT(SSaveData, m_flags, 0, 4),
    AT(SSaveData, m_levelId, 4, 4),
    AT(SSaveData, m_playerStats, 8, 4 * 196),
    AT(SSaveData, m_bonusObjectives, 792, 80),
    AT(SSaveData, m_stream, 876, 2048),
    AT(SPlayerSlot, m_skin, 8, 4),
    AT(SPlayerSlot, m_pad, 12, 1),
    AT(SPlayerSlot, m_screen, 14, 1),
    AT(SControllerOptions, m_vibration, 10, 1),
    AT(SMPProfile, m_controllerConfig, 12, 1),
};

TEST(SettingsRecord, EveryFieldAtItsStoredOffsetAndSize) {
  // Uses expectations that do not stop the test, so one run lists every field that has moved.
  for (const FieldAt& f : kCoreFields) {
    EXPECT_EQ(f.actualOffset, f.offset) << f.name;
    EXPECT_EQ(f.actualSize, f.size) << f.name;
  }
  // The total sizes also catch bytes added after the last listed field, which no offset would
  // show: 8600 + 680 is 9280.
  EXPECT_EQ(sizeof(SCoreGameSettings), 9280u);
  EXPECT_EQ(sizeof(SPlayerProfile), 3932u);
}

using Settings = DataTest;

// The record is the block's bytes from offset 12, big-endian.
TEST_F(Settings, FieldsAreBigEndianInsideThePersistentBlock) {
  // A raw pointer into the block, so the checks below see the stored bytes and not the values
  // converted by the accessors.
  const uint8_t* settings = g_pPersistent + QRV_PERSIST_SETTINGS;
  QrvLoader::Instance();  // clears the record of a block that is not valid
  g_GameSettings.SetLanguage(LANGUAGE_GERMAN);
  g_GameSettings.SetProfileDifficulty(2);
  g_GameSettings.Core()->m_newRecord = 1;
  g_GameSettings.GetProfile()->m_finishedLevels[25].m_grade = 3;
  EXPECT_EQ(corelib::LoadBE<uint32_t>(settings + 0), 4u);
  // The profile starts at 4 inside the record and its difficulty at 16 inside the profile.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(settings + 4 + 16), 2u);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(settings + 8596), 1u);
  // Record 25 is the last of the 26; its grade lies at 4 + 1792 + 2000 + 64, which is 3860.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(settings + 4 + 1792 + 25 * 80 + 64), 3u);
  // A cleared block reads difficulty -1 as 1.
  EXPECT_EQ(g_GameSettings.GetDifficulty(), 1);
}

TEST_F(Settings, ColdResetGivesTheDefaults) {
  Write("data/game.cfg", "[game]\nsku = multi\n");
  // Set beforehand so that the check at the end shows the reset clearing the cheat switches as
  // well.
  g_cheats.m_switch[5] = 1;
  g_GameSettings.Init();
  SCoreGameSettings* core = g_GameSettings.Core();
  SPlayerProfile* profile = g_GameSettings.GetProfile();
  EXPECT_EQ(g_GameSettings.GetSKUType(), SKU_MULTI);
  EXPECT_EQ(int32_t(core->m_language), LANGUAGE_UK);  // console not Dutch
  EXPECT_EQ(uint32_t(profile->m_slot), SPlayerProfile::kNoSlot);
  // Compared by length, because a name may fill all 8 bytes of the field and then has no
  // terminator.
  EXPECT_EQ(std::string(profile->m_name, 7), "DEFAULT");
  EXPECT_FLOAT_EQ(profile->m_musicVolume, 0.8f);
  EXPECT_FLOAT_EQ(profile->m_options.m_sensitivity, 0.3f);
  EXPECT_EQ(profile->m_options.m_vibration, 1);
  // The mask picks bits 15, 12 and 11; the last two must be set and bit 15 clear.
  EXPECT_EQ(uint16_t(profile->m_optionBits) & 0x9800, 0x1800);  // subtitles off: not Dutch
  EXPECT_EQ(int32_t(profile->m_difficulty), -1);
  EXPECT_STREQ(profile->m_mpProfiles[7].m_name, "Gamer 8");
  // A campaign of -1 marks a record that is not tied to a mission yet.
  EXPECT_EQ(int32_t(profile->m_finishedLevels[3].m_campaign), -1);
  EXPECT_EQ(core->m_lockedPad, 15);
  EXPECT_EQ(core->m_mapCycle[SCoreGameSettings::kMapCycleFlowType], 2);
  for (int slot = 0; slot < 4; ++slot) {
    // Each slot starts with the pad of its own number.
    EXPECT_EQ(core->m_slots[slot].m_pad, slot);
    EXPECT_EQ(uint32_t(core->m_slots[slot].m_skin), SCoreGameSettings::kDefaultSkin);
  }
  EXPECT_EQ(int16_t(profile->m_customButtons3[0]), int16_t(profile->m_customButtons4[0]));
  EXPECT_EQ(g_cheats.m_switch[5], 0u);
  EXPECT_EQ(g_GameSettings.m_scoreLimit, -1);
}

TEST_F(Settings, ValidBlockKeepsItsLanguageAndProfile) {
  Write("data/game.cfg", "[game]\nsku = fre\n");
  g_GameSettings.SetLanguage(LANGUAGE_GERMAN);
  g_GameSettings.CopyFileNameIntoSettings("SLOT9");
  // Has to come before Init, which would otherwise treat the block as cold and replace the
  // language and the name with defaults.
  MarkBlockValid();
  g_GameSettings.Init();
  EXPECT_EQ(g_GameSettings.GetLanguage(), LANGUAGE_GERMAN);
  EXPECT_EQ(std::string(g_GameSettings.GetProfile()->m_name, 5), "SLOT9");
  // The SKU is taken from the configuration even though the language is kept from the block, so
  // the two may disagree, as French and German do here.
  EXPECT_EQ(g_GameSettings.GetSKUType(), SKU_FRE);
}

TEST_F(Settings, UnknownSKUIsTheUSOne) {
  Write("data/game.cfg", "[game]\nsku = mars\n");
  g_GameSettings.Init();
  EXPECT_EQ(g_GameSettings.GetSKUType(), SKU_US);
  // The fallback covers the language too, not just the SKU.
  EXPECT_EQ(g_GameSettings.GetLanguage(), LANGUAGE_US);
}

// A fresh boot into a multiplayer level reads the level's section of the configuration.
TEST_F(Settings, ConfigInitialisedResetOfAMultiplayerLevel) {
  Write("data/game.cfg",
        "[game]\nsku = ger\n"
        "[5_2]\nbMultiplayer = true\nbTeamDM = true\nDMFragLimit = 7\nTOWStartConf = 3\nNumPlayers = 2\n"
        "FlowType = 1\nbUseMapCycle = true\nMapCycleFileType = 4\nPlayerName = Abcdefghijklmnop\n"
        "FriendlyFireType = 2\nPlayer2ID = 0\nPlayer3Class = 1\nbVerticalSplit = true\nTimeLimit = 250\n");
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  ASSERT_TRUE(levels.Init(4));
  levels.AddLevel("5_2", Level::MULTIPLAYER);
  // The section is found by the name of the selected level, so the level must be added and
  // selected before Init runs.
  levels.SelectLevel(0);
  g_GameSettings.Init();
  SCoreGameSettings* core = g_GameSettings.Core();
  EXPECT_EQ(g_GameSettings.GetLanguage(), LANGUAGE_GERMAN);
  EXPECT_TRUE(g_GameSettings.IsMultiplayer());
  EXPECT_TRUE(g_GameSettings.UseMapCycle());
  EXPECT_TRUE(g_GameSettings.IsVerticalSplit());
  EXPECT_TRUE(core->m_gameFlags & SCoreGameSettings::kTeamGame);
  // The friendly fire type sits in the top two bits of the flags, so a shift by 30 leaves just
  // that value.
  EXPECT_EQ(uint32_t(core->m_gameFlags) >> 30, 2u);
  EXPECT_EQ(core->m_fragLimit, 7);
  // The file asks for 250, which is cut to 99; the field is a single byte.
  EXPECT_EQ(core->m_timeLimit, 99);
  EXPECT_EQ(g_GameSettings.GetMapVariation(), 0);  // map-cycle flag set: the (empty) cycle's entry
  // The start configuration from the file is still held in the level flags, although the getter
  // above answers from the map cycle.
  EXPECT_EQ((g_GameSettings.GetLevelFlags() & LEVELFLAG_MAPVARIATION) >> LEVELFLAG_MAPVARIATION_SHIFT, 3u);
  EXPECT_EQ(core->m_mapCycle[SCoreGameSettings::kMapCycleFlowType], 1);
  EXPECT_EQ(core->m_mapCycle[SCoreGameSettings::kMapCycleFileType], 4);
  EXPECT_EQ(g_GameSettings.m_mpObjectiveType, 2u);
  // NumPlayers above 1 renames the profiles; the slot teams, classes and team skins follow.
  EXPECT_STREQ(g_GameSettings.GetMPPlayerName(0), "Player 1");
  EXPECT_EQ(core->m_numPlayers, 2);
  // The keys count players from one and the slots from zero: Player2ID belongs to index 1 and
  // Player3Class to index 2.
  const int teams[4] = {0, 0, 0, 1};
  const int classes[4] = {0, 1, 1, 3};
  // The first three slots share a team and still have different skins, so the skin does not follow
  // from the team alone.
  const uint32_t skins[4] = {0x256bf40b, 0xa3f7a0cd, 0xd3b29318, 0x28b2770a};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(core->m_slots[i].m_team, teams[i]) << i;
    EXPECT_EQ(int32_t(core->m_slots[i].m_class), classes[i]) << i;
    EXPECT_EQ(uint32_t(core->m_slots[i].m_skin), skins[i]) << i;
  }
  EXPECT_EQ(g_GameSettings.GetCurrentLevelId(), levels.GetCurrentLevel()->GetID());
}

TEST_F(Settings, PlayerNameAppliesEvenWithoutMultiplayer) {
  Write("data/game.cfg", "[5_1]\nbMultiplayer = false\nPlayerName = Zed\nTimeLimit = 9\n");
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  ASSERT_TRUE(levels.Init(2));
  // The level is added as a multiplayer one, but bMultiplayer = false in the file decides, as the
  // checks below show.
  levels.AddLevel("5_1", Level::MULTIPLAYER);
  levels.SelectLevel(0);
  g_GameSettings.Init();
  EXPECT_STREQ(g_GameSettings.GetMPPlayerName(0), "Zed");
  EXPECT_FALSE(g_GameSettings.IsMultiplayer());
  // With multiplayer off the time limit of 9 is skipped, while the player name is still applied.
  EXPECT_EQ(g_GameSettings.Core()->m_timeLimit, 0);
}

TEST_F(Settings, ProfileNamesAndCheats) {
  g_GameSettings.PerformTotalReset();
  g_GameSettings.SetMPPlayerName(1, "ABCDEFGHIJKLMNOPQRST");
  // Cut to 11 characters and a terminator, which fill the 12 bytes ahead of the profile's
  // controller setting at offset 12.
  EXPECT_STREQ(g_GameSettings.GetMPPlayerName(1), "ABCDEFGHIJK");
  g_GameSettings.CopyFileNameIntoSettings("LONGNAME99");
  // This name is cut to 8 characters and takes the whole field, leaving no room for a terminator.
  EXPECT_EQ(std::string(g_GameSettings.GetProfile()->m_name, 8), "LONGNAME");
  g_GameSettings.GetProfile()->m_unlockedCheats = 1u << 4 | 1u << 31;
  EXPECT_TRUE(g_GameSettings.HasCheat(4));
  EXPECT_TRUE(g_GameSettings.HasCheat(31));
  // The mask has 32 bits, and shifting by 32 or by a negative count is undefined in C++, so such
  // numbers must be turned down before any shift.
  EXPECT_FALSE(g_GameSettings.HasCheat(32));
  EXPECT_FALSE(g_GameSettings.HasCheat(-1));
}

TEST_F(Settings, KeymapBindsTheFirstPairOfAnEventOnly) {
  // Each pair is an event and its button, and 0xffff ends the list. Event 13 appears twice to show
  // which pair gets bound.
  KEYMAP map[] = {{13, 0}, {12, 0}, {13, 0}, {99, 7}, {0xffff, 0}};
  be<int16_t> buttons[SPlayerProfile::kNumButtons];
  // Each button value tells its own index, so a bound value shows which entry it came from.
  for (int i = 0; i < SPlayerProfile::kNumButtons; ++i) buttons[i] = int16_t(100 + i);
  CGameSettings::ButtonArrayToKeymap(buttons, map);
  EXPECT_EQ(map[0].button, 103);  // event 13 <- index 3
  EXPECT_EQ(map[1].button, 100);  // event 12 <- index 0
  // The second pair for event 13 keeps its 0, as the first one has already taken the button.
  EXPECT_EQ(map[2].button, 0);
  // Event 99 has no entry in the button array, so its old binding stays.
  EXPECT_EQ(map[3].button, 7);
}

}  // namespace
}  // namespace gamedata_test
