// Holds only what start-up and the level and frame loops call so far.
#pragma once
// The settings that outlive a level. The core record lives in the persistent block (big-endian
// fields at fixed offsets); the object keeps what lasts only while the program runs.

#include <cstdint>

// Offsets inside the core settings record.
inline constexpr uint32_t SETTINGS_LANGUAGE = 0;
inline constexpr uint32_t SETTINGS_PROFILE = 4;
inline constexpr uint32_t SETTINGS_DIFFICULTY = 3936;
inline constexpr uint32_t SETTINGS_SAVEDATA = 5192;
inline constexpr uint32_t SETTINGS_SLOTS = 8124;  // four 16-byte multiplayer player slots
inline constexpr uint32_t SETTINGS_NUMPLAYERS = 8188;
inline constexpr uint32_t SETTINGS_TIMELIMIT = 8190;
inline constexpr uint32_t SETTINGS_FLAGS = 8192;
inline constexpr uint32_t SETTINGS_LOCKEDPAD = 8564;
inline constexpr uint32_t SETTINGS_NEWRECORD = 8596;
// Offsets inside the profile.
inline constexpr uint32_t PROFILE_SLOT = 0;
inline constexpr uint32_t PROFILE_DIFFICULTY = 16;
inline constexpr uint32_t PROFILE_EFFECTSVOLUME = 20;
inline constexpr uint32_t PROFILE_MUSICVOLUME = 24;
inline constexpr uint32_t PROFILE_MOVIEVOLUME = 28;
inline constexpr uint32_t PROFILE_UNLOCKEDCHEATS = 1784;
inline constexpr uint32_t PROFILE_ACTIVECHEATS = 1788;
// Offsets inside the save data.
inline constexpr uint32_t SAVEDATA_FLAGS = 0;
inline constexpr uint32_t SAVEDATA_LEVELID = 4;
inline constexpr uint32_t SAVEDATA_SIZE = 2932;
// Bits of the save data's level flags word.
inline constexpr uint32_t LEVELFLAG_SAVEPOINT_SHIFT = 26;
inline constexpr uint32_t LEVELFLAG_MISSION_SUCCESS = 0x02000000;
inline constexpr uint32_t LEVELFLAG_MAPVARIATION_SHIFT = 20;
inline constexpr uint32_t LEVELFLAG_MAPVARIATION = 0x00f00000;
inline constexpr uint32_t LEVELFLAG_WINNINGTEAM_SHIFT = 18;
inline constexpr uint32_t LEVELFLAG_WINNINGTEAM = 0x000c0000;
// Bits of the game flags word.
inline constexpr uint32_t GAMEFLAG_VERTICALSPLIT = 0x10000000;
inline constexpr uint32_t GAMEFLAG_MULTIPLAYER = 0x08000000;
inline constexpr uint32_t GAMEFLAG_MAPCYCLE = 0x00800000;

// What the level loop calls on the core record as a whole.
class SCoreGameSettings {
 public:
  static void ResetStats();
};

class CGameSettings {
 public:
  void Init();
  void PerformLevelReset();
  // Marks the persistent block valid.
  void SaveData();
  void ResetStats();
  void AddStatsToOverallValue();
  // Takes the level-start copy of the save data (first pass only) / puts it back (restart).
  void StoreSaveData(bool slot);
  void RestoreSaveData();
  void RestoreSerializedData();
  uint32_t GetCurrentSavePointID() const;
  void AccumulateFinishedLevelData(int campaign, int mission);
  bool BeatPreviousPerformanceForMission();
  void AddLevelPerformanceDataToOverallPerformanceData();
  void SetCheatsUnlocked();
  void AwardCampaignMedals();
  void InitCheatsFromOptions();
  void SetMPLevelObjectiveType(int type) { m_mpObjectiveType = type; }

  // The core record in the persistent block.
  uint8_t* Core() const;
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);
  uint8_t Byte(uint32_t offset) const;
  void SetByte(uint32_t offset, uint8_t value);
  float Float(uint32_t offset) const;
  void SetFloat(uint32_t offset, float value);

  bool IsMultiplayer() const { return Word(SETTINGS_FLAGS) & GAMEFLAG_MULTIPLAYER; }
  void SetMultiplayer(bool on);
  bool UseMapCycle() const { return Word(SETTINGS_FLAGS) & GAMEFLAG_MAPCYCLE; }
  bool IsVerticalSplit() const { return Word(SETTINGS_FLAGS) & GAMEFLAG_VERTICALSPLIT; }
  int GetNumPlayers() const { return Byte(SETTINGS_NUMPLAYERS); }
  // The pad index of a multiplayer player slot.
  int GetSlotPad(int slot) const { return Byte(SETTINGS_SLOTS + slot * 16 + 12); }
  uint32_t GetLevelFlags() const { return Word(SETTINGS_SAVEDATA + SAVEDATA_FLAGS); }
  void SetLevelFlags(uint32_t flags) { SetWord(SETTINGS_SAVEDATA + SAVEDATA_FLAGS, flags); }
  bool GetMissionSuccess() const { return GetLevelFlags() & LEVELFLAG_MISSION_SUCCESS; }
  void SetMissionSuccess(bool success);
  uint32_t GetCurrentLevelId() const { return Word(SETTINGS_SAVEDATA + SAVEDATA_LEVELID); }
  void SetCurrentLevelId(uint32_t id) { SetWord(SETTINGS_SAVEDATA + SAVEDATA_LEVELID, id); }

  uint32_t m_nextLevelId = 0;  // written by the UI and level switches with a level change
  uint32_t m_previousLevelId = 0;
  uint32_t m_mpObjectiveType = 0;
  uint32_t m_roundDrawn = 0;
  uint8_t m_levelStartSaveData[SAVEDATA_SIZE] = {};
};

extern CGameSettings g_GameSettings;
