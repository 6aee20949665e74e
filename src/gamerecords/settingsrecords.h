#pragma once
// The stored settings records: the core settings in the persistent block (they outlive the
// program across the hand-over with the boot loader) and the player profile inside them, which
// the save layer writes to the memory card byte for byte. Every field is big-endian at its
// stored offset; the static_asserts below pin the layout.

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"

// Analog and pad options of one player (12 bytes).
struct SControllerOptions {
  be<float> m_sensitivity;   // 0.3 after a reset
  be<float> m_sensitivity2;  // 0.5 after a reset
  uint8_t m_invertLook;      // non-zero inverts one turn axis
  uint8_t m_option;
  uint8_t m_vibration;  // 0 blocks the pad's vibration
  uint8_t m_unused;

  void Reset();
};
static_assert(sizeof(SControllerOptions) == 12);

// A multiplayer profile (28 bytes).
struct SMPProfile {
  char m_name[12];  // at most 11 characters and a terminator
  uint8_t m_controllerConfig;
  uint8_t m_unused[3];
  SControllerOptions m_options;
};
static_assert(sizeof(SMPProfile) == 28 && offsetof(SMPProfile, m_options) == 16);

// One level's performance (80 bytes): the 25 campaign missions, the overall record and the
// record of the level being played.
struct SFinishedLevelData {
  static constexpr uint16_t kCompleted = 0x8000;  // top bit of the word at 12
  static constexpr uint16_t kDocumentCollected = 0x8000;
  static constexpr uint16_t kNemesisEliminated = 0x4000;
  // The sixteen-bit counters from offset 14 to 40, in stored order.
  enum Counter : int {
    RALLY_HEADSHOTS,
    RALLY_MELEE,
    KILLS,
    DOUBLE_KILLS,
    TRIPLE_KILLS,
    QUADRUPLE_KILLS,
    QUINTUPLE_KILLS,
    NEMESIS_KILLS,
    TANK_KILLS,
    HITS_TAKEN,
    HEAD_SHOTS,
    TORSO_SHOTS,
    ARM_SHOTS,
    LEG_SHOTS,
    NUM_COUNTERS
  };

  be<int32_t> m_campaign;
  be<int32_t> m_mission;
  be<int32_t> m_difficulty;
  be<uint16_t> m_completed;  // kCompleted; the other bits unused
  be<uint16_t> m_counters[NUM_COUNTERS];
  be<uint16_t> m_unused42;
  be<int32_t> m_favouriteWeapon;  // 0-30
  be<int32_t> m_favouriteWeaponUses;
  be<uint16_t> m_playerDeaths;
  be<uint16_t> m_squadAlive;
  be<uint16_t> m_meleeKills;
  be<uint16_t> m_flags;  // kDocumentCollected, kNemesisEliminated
  be<int32_t> m_objectivesScore;
  be<int32_t> m_grade;  // 0-3
  be<float> m_accuracy;
  be<float> m_gameTime;
  be<float> m_totalPlayTime;

  bool IsCompleted() const { return (m_completed & kCompleted) != 0; }
  void TotalReset();
};
static_assert(sizeof(SFinishedLevelData) == 80);
static_assert(offsetof(SFinishedLevelData, m_counters) == 14 && offsetof(SFinishedLevelData, m_favouriteWeapon) == 44);
static_assert(offsetof(SFinishedLevelData, m_playerDeaths) == 52 && offsetof(SFinishedLevelData, m_flags) == 58);
static_assert(offsetof(SFinishedLevelData, m_objectivesScore) == 60 &&
              offsetof(SFinishedLevelData, m_totalPlayTime) == 76);

// The player profile (3,932 bytes).
struct SPlayerProfile {
  static constexpr uint32_t kNoSlot = 0xbad;
  static constexpr uint16_t kSubtitles = 0x8000;
  static constexpr uint16_t kDisplayOptions = 0x1800;  // both set after a reset; 0x0800 also the HUD
  static constexpr uint16_t kClearedOnReset = 0x6000;
  static constexpr int kNumButtons = 18;
  static constexpr int kNumMissionRecords = 25;
  static constexpr int kOverallRecord = 25;  // the 26th record
  static constexpr int kNumCampaigns = 5;

  be<uint32_t> m_slot;  // memory-card slot, kNoSlot when none is chosen yet
  char m_name[8];       // not necessarily terminated
  uint8_t m_options0;
  uint8_t m_controllerConfig;  // 0-4
  be<uint16_t> m_optionBits;   // kSubtitles, kDisplayOptions
  be<int32_t> m_difficulty;    // -1 unset
  be<float> m_effectsVolume;
  be<float> m_musicVolume;
  be<float> m_movieVolume;
  uint8_t m_soundMode;  // 2 when the console was mono at the reset
  uint8_t m_unused33[3];
  SControllerOptions m_options;
  be<int16_t> m_customButtons3[kNumButtons];
  be<int16_t> m_customButtons4[kNumButtons];
  SMPProfile m_mpProfiles[8];
  uint8_t m_careerStats[1440];  // SGameplayStats of the statistics
  be<uint32_t> m_unlockedCheats;
  be<uint32_t> m_activeCheats;
  SFinishedLevelData m_finishedLevels[26];
  be<int32_t> m_campaignMedals[kNumCampaigns];  // 0 none, 3 awarded
  uint8_t m_unused3892[32];
  be<int32_t> m_lastCompletedCampaign;  // 1-based, 0 none
  be<int32_t> m_lastCompletedMission;

  void TotalReset();
};
static_assert(sizeof(SPlayerProfile) == 3932);
static_assert(offsetof(SPlayerProfile, m_controllerConfig) == 13 && offsetof(SPlayerProfile, m_soundMode) == 32);
static_assert(offsetof(SPlayerProfile, m_options) == 36 && offsetof(SPlayerProfile, m_customButtons4) == 84);
static_assert(offsetof(SPlayerProfile, m_mpProfiles) == 120 && offsetof(SPlayerProfile, m_careerStats) == 344);
static_assert(offsetof(SPlayerProfile, m_unlockedCheats) == 1784 && offsetof(SPlayerProfile, m_finishedLevels) == 1792);
static_assert(offsetof(SPlayerProfile, m_campaignMedals) == 3872 &&
              offsetof(SPlayerProfile, m_lastCompletedCampaign) == 3924);

// A player's statistics over the level being played (292 bytes; the statistics own the
// meaning). The sub-array pointers are 32-bit slots the statistics fix up.
struct SLevelStatsRecord {
  be<uint16_t> m_totals[14];
  uint8_t m_subArrays[14][4];
  be<int32_t> m_shots[5];
  be<int32_t> m_hits[8];
  be<int32_t> m_kills[31];
  be<int32_t> m_rally[8];
};
static_assert(sizeof(SLevelStatsRecord) == 292 && offsetof(SLevelStatsRecord, m_shots) == 84);

// A player's statistics carried over a level's restarts (196 bytes).
struct SOverallPlayerStats {
  be<uint16_t> m_totals[14];
  uint8_t m_subArrays[14][4];
  be<uint16_t> m_subEntries[52];
  be<float> m_playTime;  // seconds of game time
  uint8_t m_cleared;
  uint8_t m_unused[3];
};
static_assert(sizeof(SOverallPlayerStats) == 196 && offsetof(SOverallPlayerStats, m_playTime) == 188);

// The state a level restart needs (2,932 bytes).
struct SSaveData {
  static constexpr uint32_t kSavePointShift = 26;
  static constexpr uint32_t kSavePoint = 0xfc000000;
  static constexpr uint32_t kLevelWon = 0x02000000;
  static constexpr uint32_t kMapVariationShift = 20;
  static constexpr uint32_t kMapVariation = 0x00f00000;
  static constexpr uint32_t kWinningTeamShift = 18;
  static constexpr uint32_t kWinningTeam = 0x000c0000;
  static constexpr uint32_t kStreamSize = 2048;

  be<uint32_t> m_flags;  // save point, level won, map variation, winning team
  be<uint32_t> m_levelId;
  SOverallPlayerStats m_playerStats[4];
  uint8_t m_bonusObjectives[80];  // SBonusObjectives of the bonus objectives
  uint8_t m_unused872[4];
  uint8_t m_stream[kStreamSize];  // the save-point bit stream
  uint8_t m_unused2924[8];

  // Clears everything but the stream and runs TotalReset.
  void Construct();
  // Level id 0, map variation and winning team 0, then LevelReset.
  void TotalReset();
  // Clears the save point and the level-won flag.
  void LevelReset();
};
static_assert(sizeof(SSaveData) == 2932);
static_assert(offsetof(SSaveData, m_bonusObjectives) == 792 && offsetof(SSaveData, m_stream) == 876);

// A multiplayer player slot (16 bytes).
struct SPlayerSlot {
  uint8_t m_profile;  // multiplayer profile 0-7
  uint8_t m_team;     // 0 or 1
  uint8_t m_unused2[2];
  be<int32_t> m_class;  // 0-3
  be<uint32_t> m_skin;  // CRC of the character skin
  uint8_t m_pad;
  uint8_t m_viewport;
  uint8_t m_screen;
  uint8_t m_unused15;
};
static_assert(sizeof(SPlayerSlot) == 16);

// One line of the completed-objectives summary (68 bytes).
struct SCompletedObjective {
  uint8_t m_type;
  uint8_t m_status;
  uint8_t m_subDone;
  uint8_t m_subTotal;
  char m_text[64];
};
static_assert(sizeof(SCompletedObjective) == 68);

// The core settings (9,280 bytes, at the persistent block's offset 12).
struct SCoreGameSettings {
  static constexpr uint32_t kFriendlyFire = 0xC0000000;
  static constexpr uint32_t kFriendlyFireShift = 30;
  static constexpr uint32_t kVerticalSplit = 0x10000000;
  static constexpr uint32_t kMultiplayer = 0x08000000;
  static constexpr uint32_t kTeamGame = 0x04000000;
  static constexpr uint32_t kUseMapCycle = 0x00800000;
  static constexpr uint32_t kClearedByReset = 0x00400000;
  static constexpr uint32_t kDefaultSkin = 0x61829b73;
  static constexpr uint8_t kNoLockedPad = 15;
  // Offsets of the map cycle's bytes that the settings set.
  static constexpr int kMapCycleFlowType = 193;
  static constexpr int kMapCycleFileType = 194;

  be<int32_t> m_language;  // ELanguages, -1 not chosen yet
  SPlayerProfile m_profile;
  be<int32_t> m_difficulty;  // -1 unset
  SLevelStatsRecord m_levelStats[4];
  SFinishedLevelData m_currentLevel;
  be<uint16_t> m_cheatEntry;
  uint8_t m_unused5190[2];
  SSaveData m_saveData;
  SPlayerSlot m_slots[4];
  uint8_t m_numPlayers;
  uint8_t m_unused8189;
  uint8_t m_timeLimit;  // at most 99
  uint8_t m_fragLimit;
  be<uint32_t> m_gameFlags;
  uint8_t m_unused8196[16];
  uint8_t m_mapCycle[204];  // GameSettings::MapCycle
  uint8_t m_unused8416[4];
  be<int32_t> m_teamScores[2];
  be<int32_t> m_teamTotals[2];
  be<int32_t> m_roundRecords[4][4];  // kills, deaths, frags, points
  be<int32_t> m_cycleRecords[4][4];
  uint8_t m_lockedPad;  // kNoLockedPad = none
  uint8_t m_unused8565[3];
  be<uint32_t> m_wideScreen;
  uint8_t m_unused8572[4];
  uint8_t m_memoryCard[4];  // kept by the save layer
  // Set by the interface once a profile was created or loaded.
  be<uint32_t> m_profileActive;
  be<uint32_t> m_autosaveEnabled;
  be<uint32_t> m_autosaveSuspended;
  be<uint32_t> m_autosaveState;
  be<uint32_t> m_newRecord;
  SCompletedObjective m_completedObjectives[10];

  void TotalReset();
  static void ResetStats();
};
static_assert(sizeof(SCoreGameSettings) == 9280);
static_assert(offsetof(SCoreGameSettings, m_profile) == 4 && offsetof(SCoreGameSettings, m_difficulty) == 3936);
static_assert(offsetof(SCoreGameSettings, m_levelStats) == 3940 && offsetof(SCoreGameSettings, m_currentLevel) == 5108);
static_assert(offsetof(SCoreGameSettings, m_cheatEntry) == 5188 && offsetof(SCoreGameSettings, m_saveData) == 5192);
static_assert(offsetof(SCoreGameSettings, m_slots) == 8124 && offsetof(SCoreGameSettings, m_numPlayers) == 8188);
static_assert(offsetof(SCoreGameSettings, m_timeLimit) == 8190 && offsetof(SCoreGameSettings, m_gameFlags) == 8192);
static_assert(offsetof(SCoreGameSettings, m_mapCycle) == 8212 && offsetof(SCoreGameSettings, m_teamScores) == 8420);
static_assert(offsetof(SCoreGameSettings, m_teamTotals) == 8428 && offsetof(SCoreGameSettings, m_roundRecords) == 8436);
static_assert(offsetof(SCoreGameSettings, m_cycleRecords) == 8500 && offsetof(SCoreGameSettings, m_lockedPad) == 8564);
static_assert(offsetof(SCoreGameSettings, m_wideScreen) == 8568 && offsetof(SCoreGameSettings, m_memoryCard) == 8576);
static_assert(offsetof(SCoreGameSettings, m_profileActive) == 8580 &&
              offsetof(SCoreGameSettings, m_autosaveEnabled) == 8584 &&
              offsetof(SCoreGameSettings, m_autosaveSuspended) == 8588);
static_assert(offsetof(SCoreGameSettings, m_autosaveState) == 8592 && offsetof(SCoreGameSettings, m_newRecord) == 8596);
static_assert(offsetof(SCoreGameSettings, m_completedObjectives) == 8600);
