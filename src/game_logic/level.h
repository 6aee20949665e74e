// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

// CRC-32 of the upper-cased name of the front-end shell, "1_99".
constexpr uint32_t LEVEL_SHELL_ID = 0x5fb22ce7;

// One entry of the level table.
class Level {
 public:
  enum LevelType : int32_t { NONE = 0, SINGLEPLAYER = 2, MULTIPLAYER = 3, SHELL = 4 };
  static void InitClass();
  static void Reset();
  // Takes the campaign and mission numbers and the id from a name such as "3_2".
  void SetName(const char* name);
  // The level's data folder, "data\\<campaign>\\<campaign>_<mission>".
  const char* GetDataPath() const { return m_dataPath; }

  char m_name[16] = {};  // the name as added (cut to 15 characters)
  char m_dataPath[40] = {};
  LevelType m_type = NONE;
  uint32_t m_id = 0;
  uint32_t m_nextLevel = 0;
  int32_t m_campaignNumber = 0;
  int32_t m_missionNumber = 0;
  int32_t m_campaignIndex = -1;
  int32_t m_missionIndex = -1;
  int32_t m_objectiveCount = -1;
};
