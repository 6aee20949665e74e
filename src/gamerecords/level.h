#pragma once
// One entry of the level table, and the level data records the level's resource stream fills
// (leveldata.h). Texts are not kept in the entry: each text field holds the id under which the
// text lies in the string tables.

#include <cstdint>
#include <type_traits>

// CRC-32 of the upper-cased name of the front-end shell, "1_99".
constexpr uint32_t LEVEL_SHELL_ID = 0x5fb22ce7;

class Level {
 public:
  enum LevelType : int32_t { NONE = 0, TYPE_1 = 1, SINGLEPLAYER = 2, MULTIPLAYER = 3, SHELL = 4, TYPE_5 = 5 };
  enum MapSize : int32_t { MAPSIZE_UNSET = 0, MAPSIZE_SMALL = 1, MAPSIZE_MEDIUM = 2, MAPSIZE_LARGE = 3 };

  struct LevelSpecificData;
  struct CommonData;

  // The intro and outro movies.
  struct MovieSettings {
    uint32_t m_intro = 0;
    uint32_t m_outro = 0;
    const char* GetIntroMovieName() const;
    const char* GetOuttroMovieName() const;
  };

  // All fields 0 but the campaign index, mission index and objective count (-1).
  Level() = default;

  // Takes the campaign and mission numbers from a name such as "3_2", the id from its
  // upper-cased CRC and the data path "data\<campaign>\<campaign>_<mission>".
  void SetName(const char* name);
  uint32_t GetID() const { return m_id; }
  LevelType GetType() const { return m_type; }

  // The texts of the string-table ids; null when the id is unknown.
  const char* GetDisplayName() const;
  const char* GetDataPath() const;
  const char* GetMPAsyncFile() const;
  const char* GetMPAudioPath() const;
  const char* GetCampaignName() const;
  const char* GetMissionName() const;
  const char* GetPrimaryObjective() const;
  const char* GetNemesisObjective() const;
  const char* GetOSSDocumentObjective() const;

  // The level data records (game_logic's leveldata.cpp, which reads the settings).
  static void InitClass();
  static void ShutdownClass();
  static void Reset();
  static LevelSpecificData* GetLevelData();
  static CommonData* GetCommonData();
  // The drop tables, by side (the name id of "Axis" or "Allied").
  static int GetWeightedDropObject(uint32_t side);
  static uint32_t GetRandomAmmo(uint32_t side, uint32_t typeA, uint32_t typeB);
  static uint32_t GetAmmoCRC(uint32_t side, uint32_t i);

  LevelType m_type = NONE;
  MapSize m_mapSize = MAPSIZE_UNSET;
  uint32_t m_flags = 0;  // Objective0 .. Objective12
  uint32_t m_id = 0;
  uint32_t m_dataPath = 0;
  uint32_t m_nextLevel = 0;
  uint32_t m_optionId = 0;
  uint32_t m_displayName = 0;
  uint32_t m_mpAsyncFile = 0;
  uint32_t m_mpAudioPath = 0;
  float m_corners[4][2] = {};  // x and y of the overhead map's four corner points
  int32_t m_campaignNumber = 0;
  int32_t m_missionNumber = 0;
  uint32_t m_campaignName = 0;
  uint32_t m_missionName = 0;
  int32_t m_campaignIndex = -1;
  int32_t m_missionIndex = -1;
  int32_t m_objectiveCount = -1;
  uint32_t m_primaryObjective = 0;
  uint32_t m_nemesisObjective = 0;
  uint32_t m_documentObjective = 0;
  MovieSettings m_movies;
  // The name as the table's name list keeps it (null when the list could not take it).
  const char* m_name = nullptr;
};

// The level table frees its entries without running destructors.
static_assert(std::is_trivially_destructible_v<Level>);
