#pragma once
// Gameplay statistics: the counts of one player's shots, hits, kills and other deeds over a
// level, kept in a stored record of the persistent settings (SLevelStatsRecord), with the
// category definitions and display names, the career totals (SOverallPlayerStats) and the
// level's table of soldier names handed to spawned soldiers (NameManager).

#include <cstdint>

#include "gamerecords/settingsrecords.h"
#include "loading/resourcemanager/resourcemanager.h"

class Player;

enum EGameplayStatCategory : int {
  STAT_SHOTS_FIRED = 0,
  STAT_HITS = 1,
  STAT_KILLS = 2,
  STAT_NEMESIS_ELIMINATED = 3,
  STAT_SECONDARY_OBJECTIVE = 4,
  STAT_HITS_TAKEN = 5,
  STAT_MELEE_KILL = 6,
  STAT_RALLY_BAR_FILLED = 7,
  STAT_RALLY = 8,
  STAT_ALLY_DEATHS = 9,
  STAT_UNUSED_10 = 10,
  STAT_PLAYER_SQUAD_DEATHS = 11,
  STAT_PLAYER_DEATHS = 12,
  STAT_DOCUMENT_COLLECTED = 13,
  NUM_STAT_CATEGORIES = 14
};

// Sub-entries the bonus objectives and the multiplayer rules name.
enum : int {
  SHOTS_MELEE = 3,
  HITS_HEAD = 0,
  HITS_LEFT_ARM = 1,
  HITS_RIGHT_ARM = 2,
  HITS_LEFT_LEG = 3,
  HITS_GROIN = 5,
  KILLS_MELEE = 0,
  KILLS_STICK_GRENADES = 27,
  KILLS_TANKS = 30,
};

// One soldier's name entry (24 bytes as the profile's casualty list stores it).
struct NPCID {
  be<uint32_t> m_first;   // string id of the name; the sort key
  be<uint32_t> m_second;  // string id of the rank
  be<uint32_t> m_unused[2];
  be<uint32_t> m_squadMember;
  be<uint32_t> m_available;  // 1 once loaded
};
static_assert(sizeof(NPCID) == 24);

// The profile's casualty list: the level's name entries with their flags (1,440 bytes).
struct SGameplayStats {
  NPCID m_entries[60];
  void Reset();
};
static_assert(sizeof(SGameplayStats) == 1440);

// The level's soldier names, filled from the resource type "NameTableType".
class NameManager : public Velmora::ResourceManager::Handler {
 public:
  static constexpr int kMaxEntries = 60;
  static constexpr uint32_t kNameField = 0xfe11d138;  // rank id, then name id

  NameManager();
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  void EndResource(const Velmora::ResourceManager::Id& type, int id) override;

  // False when the table is full.
  bool AddNewNPCID(uint32_t first, uint32_t second);
  // Null when no entry has both keys.
  NPCID* Find(uint32_t first, uint32_t second);
  void SetIsSquadMember(uint32_t first, uint32_t second);
  void SetAvailable(uint32_t first, uint32_t second);
  // The next name of the level; once they are used up the last one repeats. Null when no
  // entry lies at or below the level's names: the caller then uses its default name and rank.
  const NPCID* GetNewNPCID(unsigned int unused = 0);
  // Sorts by name key and sets the level's start index (mission x 3, plus 12 in campaign 1).
  void SortAndSetStart(int campaign, int mission);
  void Clear();

  const NPCID& GetEntry(int i) const { return m_entries[i]; }
  int GetCount() const { return m_count; }
  int GetStartIndex() const { return m_start; }
  int GetHandedOut() const { return m_handedOut; }
  void ResetHandedOut() { m_handedOut = 0; }

 private:
  NPCID m_entries[kMaxEntries] = {};
  uint16_t m_count = 0;
  uint16_t m_start = 0;
  uint8_t m_handedOut = 0;
};

// A view of one player's level record; the record itself lives in the persistent settings.
class GameplayStatManager {
 public:
  static constexpr int kNameLength = 32;
  static constexpr int kNumKillWeapons = 30;  // kill sub-entries 0-29; 30 counts tanks

  explicit GameplayStatManager(SLevelStatsRecord& record) : m_record(&record) {}

  static void InitClass();
  static void Startup();
  static void Shutdown();
  static NameManager* GetNameManager() { return s_nameManager; }

  static void SetupCategory(EGameplayStatCategory category, const char* name, int count);
  // Categories 0, 1, 2 and 8 only; others are ignored.
  static void SetDisplayName(EGameplayStatCategory category, int sub, const char* name);
  // The category's name for a negative sub, else the sub-entry's (null without names).
  static const char* GetDisplayName(EGameplayStatCategory category, int sub);
  static int GetSubCategoryCount(EGameplayStatCategory category);
  // Kill sub-entry of a weapon id (CRC of the weapon name); unknown ids give 1.
  static int MatchWeaponCRCToEnum(uint32_t crc);
  static float GetGameTimeStat();

  void Reset();
  // Sub-entries outside the category's count are refused (debug print).
  void Notify(EGameplayStatCategory category, int sub, int amount);
  // The total for a negative sub, else the sub-entry (0 outside the category's count).
  int GetStatValue(EGameplayStatCategory category, int sub) const;
  // Hits over non-melee shots fired; 0 without such shots.
  float GetAccuracy() const;
  // The weapon with the most kills (lowest index on a tie); null when nothing was killed.
  const char* GetFavoredWeapon() const;
  int GetFavoredWeaponIndex() const;  // -1 when nothing was killed
  const char* GetBestHitLocation() const;
  void AddStatsToOverallValue(int player) const;
  // Marks the player's squad in the name table and copies it into the profile.
  static void ListCasualties();

  SLevelStatsRecord& Record() const { return *m_record; }

 private:
  // The sub-entry counters of a category, or null.
  be<int32_t>* SubEntries(EGameplayStatCategory category) const;

  SLevelStatsRecord* m_record;
  static NameManager* s_nameManager;
};

void SOverallPlayerStats_Reset(SOverallPlayerStats& stats);

// The settings' statistics operations (the records are in g_GameSettings).
GameplayStatManager GetLevelStats(int player);
GameplayStatManager GetLevelStatsRecordSP();
void ResetAllLevelStats();
void AddAllStatsToOverallValue();

// The rally event of a deed, or -1 for none.
int RallyEventFor(EGameplayStatCategory category, int sub);
// Counts the deed in the player's record and queues its rally event with the player's rally
// mode (while that is idle; head shots always). A null player counts nothing.
void NotifyStatAndRally(Player* player, EGameplayStatCategory category, int sub, int amount);
