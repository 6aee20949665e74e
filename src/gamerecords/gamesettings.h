#pragma once
// The settings that outlive a level. The core record (settingsrecords.h) lives in the persistent
// block, so it survives the program being restarted through the boot loader; the object keeps
// what lasts only while the program runs: the SKU, the serialisation mode, the level-start copy
// of the save data and the version of the game data. The object and the records' resets are
// defined in game_logic, which they call.

#include <cstdint>

#include "gamerecords/settingsrecords.h"

struct KEYMAP;
class CMatrix;

// Offsets inside the core settings record, for code that addresses it by word.
inline constexpr uint32_t SETTINGS_LANGUAGE = offsetof(SCoreGameSettings, m_language);
inline constexpr uint32_t SETTINGS_PROFILE = offsetof(SCoreGameSettings, m_profile);
inline constexpr uint32_t SETTINGS_DIFFICULTY = offsetof(SCoreGameSettings, m_difficulty);
inline constexpr uint32_t SETTINGS_SAVEDATA = offsetof(SCoreGameSettings, m_saveData);
inline constexpr uint32_t SETTINGS_SLOTS = offsetof(SCoreGameSettings, m_slots);
inline constexpr uint32_t SETTINGS_NUMPLAYERS = offsetof(SCoreGameSettings, m_numPlayers);
inline constexpr uint32_t SETTINGS_TIMELIMIT = offsetof(SCoreGameSettings, m_timeLimit);
inline constexpr uint32_t SETTINGS_FLAGS = offsetof(SCoreGameSettings, m_gameFlags);
inline constexpr uint32_t SETTINGS_LOCKEDPAD = offsetof(SCoreGameSettings, m_lockedPad);
inline constexpr uint32_t SETTINGS_NEWRECORD = offsetof(SCoreGameSettings, m_newRecord);
// Offsets inside the profile.
inline constexpr uint32_t PROFILE_SLOT = offsetof(SPlayerProfile, m_slot);
inline constexpr uint32_t PROFILE_DIFFICULTY = offsetof(SPlayerProfile, m_difficulty);
inline constexpr uint32_t PROFILE_EFFECTSVOLUME = offsetof(SPlayerProfile, m_effectsVolume);
inline constexpr uint32_t PROFILE_MUSICVOLUME = offsetof(SPlayerProfile, m_musicVolume);
inline constexpr uint32_t PROFILE_MOVIEVOLUME = offsetof(SPlayerProfile, m_movieVolume);
inline constexpr uint32_t PROFILE_UNLOCKEDCHEATS = offsetof(SPlayerProfile, m_unlockedCheats);
inline constexpr uint32_t PROFILE_ACTIVECHEATS = offsetof(SPlayerProfile, m_activeCheats);
// Offsets inside the save data.
inline constexpr uint32_t SAVEDATA_FLAGS = offsetof(SSaveData, m_flags);
inline constexpr uint32_t SAVEDATA_LEVELID = offsetof(SSaveData, m_levelId);
inline constexpr uint32_t SAVEDATA_SIZE = sizeof(SSaveData);
// Bits of the save data's level flags word.
inline constexpr uint32_t LEVELFLAG_SAVEPOINT_SHIFT = SSaveData::kSavePointShift;
inline constexpr uint32_t LEVELFLAG_MISSION_SUCCESS = SSaveData::kLevelWon;
inline constexpr uint32_t LEVELFLAG_MAPVARIATION_SHIFT = SSaveData::kMapVariationShift;
inline constexpr uint32_t LEVELFLAG_MAPVARIATION = SSaveData::kMapVariation;
inline constexpr uint32_t LEVELFLAG_WINNINGTEAM_SHIFT = SSaveData::kWinningTeamShift;
inline constexpr uint32_t LEVELFLAG_WINNINGTEAM = SSaveData::kWinningTeam;
// Bits of the game flags word.
inline constexpr uint32_t GAMEFLAG_VERTICALSPLIT = SCoreGameSettings::kVerticalSplit;
inline constexpr uint32_t GAMEFLAG_MULTIPLAYER = SCoreGameSettings::kMultiplayer;
inline constexpr uint32_t GAMEFLAG_MAPCYCLE = SCoreGameSettings::kUseMapCycle;

enum ELanguages : int32_t {
  LANGUAGE_NONE = -1,
  LANGUAGE_US = 0,
  LANGUAGE_UK = 1,
  LANGUAGE_SPANISH = 2,
  LANGUAGE_ITALIAN = 3,
  LANGUAGE_GERMAN = 4,
  LANGUAGE_FRENCH = 5,
  LANGUAGE_DUTCH = 6,
  LANGUAGE_SWEDISH = 7,
  LANGUAGE_DANISH = 8,
  LANGUAGE_KOREAN = 9,
  LANGUAGE_TAIWANESE = 10,
  LANGUAGE_CHINESE = 11,
  LANGUAGE_JAPANESE = 12,
  NUM_LANGUAGES
};

// Each language's folder name.
extern const char* const g_LanguageDir[NUM_LANGUAGES];

enum ESKUType : int32_t {
  SKU_US = 0,
  SKU_MULTI = 1,
  SKU_FRE = 2,
  SKU_GER = 3,
  SKU_SPA = 4,
  SKU_KR = 5,
  SKU_TW = 6,
  SKU_JP = 7,
  SKU_ITA = 8,
};

// The sound mode as the UI shows it: 0 mono, 1 stereo, 2 surround.
enum ESoundMode : int32_t { SOUNDMODE_MONO = 0, SOUNDMODE_STEREO = 1, SOUNDMODE_SURROUND = 2 };

// Items a mission may grant at the start of the next one.
enum BonusItem : int32_t { BONUS_MEDKIT = 0, BONUS_REVIVE = 1, BONUS_SQUAD = 2 };

// What the end-of-level records take from the player and the statistics besides the counters of
// the single player's level record. The player and statistics modules set the source; without
// one every value is 0.
struct SLevelEndResults {
  int squadSoldiersAlive = 0;
  int completedObjectives = 0;
  int favouriteWeapon = 0;  // kill sub-entry index 0-30
  float accuracy = 0.0f;
  float gameTime = 0.0f;
  int numObjectives = 0;  // the player objectives, for the completed-objectives summary
  const SCompletedObjective* objectives = nullptr;
};
using LevelEndResultSource = SLevelEndResults (*)();

class CGameSettings {
 public:
  class CVersionInfo {
   public:
    // Reads "data/version.xml".
    void Init();
    int GetVersionAsInt() const { return m_major * 1000 + m_minor; }
    uint16_t m_major = 0;
    uint16_t m_minor = 0;
  };

  // Serialisation modes: 0 idle, 1 writing, 2 reading, 3 writing (not counted as "out").
  enum SerializeMode : uint32_t { SERIALIZE_IDLE = 0, SERIALIZE_OUT = 1, SERIALIZE_IN = 2, SERIALIZE_WRITE = 3 };

  CGameSettings();

  // Start-up, and again after every single-player level.
  void Init();
  void PerformTotalReset();
  // Without a save point: clears the level-won flag and the save point and, outside the shell,
  // the four players' level statistics. With one: nothing.
  void PerformLevelReset();
  void SetLanguage(ELanguages language) { Core()->m_language = language; }
  ELanguages GetLanguage() const { return ELanguages(int32_t(Core()->m_language)); }
  // The current difficulty; unset reads as 1.
  int GetDifficulty() const;
  void SetDifficulty(int difficulty) { Core()->m_difficulty = difficulty; }
  void SetProfileDifficulty(int difficulty) { GetProfile()->m_difficulty = difficulty; }
  int GetProfileDifficulty() const { return GetProfile()->m_difficulty; }
  int GetMapVariation() const;
  SPlayerProfile* GetProfile() const { return &Core()->m_profile; }
  void CopyFileNameIntoSettings(const char* name);
  // Marks the persistent block valid, so that the next start of the program keeps it.
  void SaveData();
  void LoadData() {}
  void InvalidateSlotBackup() { m_slotBackupValid = 0; }
  bool CurrentLevelIsShell() const;
  ESKUType GetSKUType() const { return m_skuType; }

  // Multiplayer profiles, through a player slot's profile index.
  void SetMPPlayerName(int slot, const char* name);
  const char* GetMPPlayerName(int slot) const;
  void SetMPControllerConfig(int slot, int config);
  int GetMPControllerConfig(int slot) const;
  void SetMPControllerOptions(int slot, const SControllerOptions& options);
  const SControllerOptions* GetMPControllerOptions(int slot) const;
  const SControllerOptions* PeekControllerOptions(int pad) const;
  void InitControllerFromOptions();
  static void SetUpButtonConfig(int configuration, be<int16_t>* buttons);
  static void ButtonArrayToKeymap(const be<int16_t>* buttons, KEYMAP* keymap);
  static void BindKeyToEvent(KEYMAP* keymap, uint16_t event, uint16_t button);

  ESoundMode GetSoundModeValue() const;
  void SetSoundModeValue(ESoundMode mode);
  static void SetNGCMainSoundModeValue(ESoundMode mode);

  bool HasCheat(int n) const;
  bool IsCheatActive(int n) const;
  void InitCheatsFromOptions();

  // End of a level.
  void AccumulateFinishedLevelData(int campaign, int mission);
  SFinishedLevelData* GetFinishedLevelDataFromProfile(int campaign, int mission) const;
  int GetIndexIntoFinishedLevelData(int campaign, int mission) const;
  bool BeatPreviousPerformanceForMission();
  void AwardCampaignMedals();
  void AddLevelPerformanceDataToOverallPerformanceData();
  void CompileCompletedObjectivesInfo();
  int GetNumStartBonusItemsForCurrentLevel(BonusItem kind) const;
  void SetCheatsUnlocked();
  SFinishedLevelData* GetLevelStatsSP() const { return &Core()->m_currentLevel; }
  static void SetLevelEndResultSource(LevelEndResultSource source) { s_levelEndResults = source; }
  void ResetStats();
  void AddStatsToOverallValue();

  // Save-point data.
  void StoreSaveData(bool write);
  // The save-point stream in its order (objectives, player count, fog, the level objects' save
  // event), written or read as the serialise mode says.
  void SerializeSavePointStream();
  void RestoreSaveData();
  void RestoreSerializedData() {}
  uint32_t GetCurrentSavePointID() const { return GetLevelFlags() >> LEVELFLAG_SAVEPOINT_SHIFT; }
  void SerializeValue(unsigned int& v, unsigned int bits);
  void SerializeValue(int& v, unsigned int bits);
  void SerializeValue(unsigned char& v);
  void SerializeValue(bool& v);
  void SerializeValue(float& v);
  void SerializeDelta(const CMatrix& reference, CMatrix& value);
  bool SerializingIn() const { return m_serializeMode == SERIALIZE_IN; }
  bool SerializingOut() const { return m_serializeMode == SERIALIZE_OUT; }
  void SetSerializeMode(SerializeMode mode) { m_serializeMode = mode; }
  const SSaveData& GetLevelStartSaveData() const { return m_levelStartSaveData; }

  void SetMPLevelObjectiveType(int type) { m_mpObjectiveType = type; }

  // The core record in the persistent block, and word access by offset.
  SCoreGameSettings* Core() const;
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);
  uint8_t Byte(uint32_t offset) const;
  void SetByte(uint32_t offset, uint8_t value);
  float Float(uint32_t offset) const;
  void SetFloat(uint32_t offset, float value);

  bool IsMultiplayer() const { return Core()->m_gameFlags & GAMEFLAG_MULTIPLAYER; }
  void SetMultiplayer(bool on);
  bool UseMapCycle() const { return Core()->m_gameFlags & GAMEFLAG_MAPCYCLE; }
  bool IsVerticalSplit() const { return Core()->m_gameFlags & GAMEFLAG_VERTICALSPLIT; }
  // The crosshair option: the HUD draws its crosshair only while it is on.
  bool IsCrosshairOn() const { return m_crosshairOn; }
  void SetCrosshairOn(bool on) { m_crosshairOn = on; }
  int GetNumPlayers() const { return Core()->m_numPlayers; }
  // The pad index of a multiplayer player slot.
  int GetSlotPad(int slot) const { return Core()->m_slots[slot & 3].m_pad; }
  uint32_t GetLevelFlags() const { return Core()->m_saveData.m_flags; }
  void SetLevelFlags(uint32_t flags) { Core()->m_saveData.m_flags = flags; }
  bool GetMissionSuccess() const { return GetLevelFlags() & LEVELFLAG_MISSION_SUCCESS; }
  void SetMissionSuccess(bool success);
  uint32_t GetCurrentLevelId() const { return Core()->m_saveData.m_levelId; }
  void SetCurrentLevelId(uint32_t id) { Core()->m_saveData.m_levelId = id; }

  uint32_t m_nextLevelId = 0;  // written by the UI and level switches with a level change
  uint32_t m_previousLevelId = 0;
  ESKUType m_skuType = SKU_US;
  SerializeMode m_serializeMode = SERIALIZE_IDLE;
  SSaveData m_levelStartSaveData;
  uint32_t m_mpObjectiveType = 0;
  bool m_crosshairOn = true;
  int32_t m_scoreLimit = -1;  // none
  uint32_t m_roundDrawn = 0;
  uint32_t m_slotBackupValid = 0;
  SSaveData m_slotBackup;
  CVersionInfo m_version;

 private:
  void ReadMultiplayerConfig();
  void ReadSKU();
  void ChooseLanguageFromSKU();

  static LevelEndResultSource s_levelEndResults;
};

extern CGameSettings g_GameSettings;
