/*
 * Counts gameplay events for each of four players in a level record, adds those counts to the
 * players' overall records, and supplies display names for them. NotifyStatAndRally is the entry
 * point for an event: it updates the level record through a temporary GameplayStatManager and may
 * then queue a rally event. AddAllStatsToOverallValue has to run before ResetAllLevelStats, or the
 * level's counts are lost. A shared NameManager, filled from a resource, gives out NPC names from
 * a start that depends on campaign and mission.
 */
#include "game_logic/gameplaystatmanager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "corelib/sysprint.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playersquad.h"

NameManager* GameplayStatManager::s_nameManager = nullptr;

namespace {

constexpr int kLen = GameplayStatManager::kNameLength;

char s_categoriesName[NUM_STAT_CATEGORIES][kLen];
char s_shotsName[5][kLen];
char s_hitsName[8][kLen];
char s_killsName[31][kLen];
char s_rallyName[8][kLen];
int s_subCatCount[NUM_STAT_CATEGORIES];

struct CategoryDef {
  EGameplayStatCategory category;
  const char* name;
  int count;
};
constexpr CategoryDef kCategories[] = {
    {STAT_SHOTS_FIRED, "Shots Fired", 5},
    {STAT_HITS, "Hits", 8},
    {STAT_KILLS, "Kills", 31},
    {STAT_NEMESIS_ELIMINATED, "Nemesis Eliminated", 0},
    {STAT_SECONDARY_OBJECTIVE, "Secondary Objective Succeeded", 0},
    {STAT_HITS_TAKEN, "Hits Taken", 0},
    {STAT_MELEE_KILL, "Melee Kill", 0},
    {STAT_RALLY_BAR_FILLED, "Rally Bar Filled", 0},
    {STAT_RALLY, "Rally", 8},
    {STAT_ALLY_DEATHS, "Ally Deaths", 0},
    {STAT_PLAYER_SQUAD_DEATHS, "Player Squad Deaths", 0},
    {STAT_PLAYER_DEATHS, "Player Deaths", 0},
    {STAT_DOCUMENT_COLLECTED, "Document Collected", 0},
};
constexpr const char* kShotNames[5] = {"Pistol Shots", "MMG Shots", "Grenade Shots", "Melee Shots", "Other Shots"};
// Seven names for eight hit slots: Startup leaves the last slot as static initialisation made it,
// so asking for its name gives an empty text and not null.
constexpr const char* kHitNames[7] = {"Head Shots",      "Left Arm Shots", "Right Arm Shots", "Left Leg Shots",
                                      "Right Leg Shots", "Groin Shots",    "Torso Shots"};
constexpr const char* kKillNames[31] = {"Melee",
                                        "Webley Mk IV",
                                        "M1911A1 Automatic",
                                        "Pistole P08",
                                        "Toakrev TT-33",
                                        "Karabiner 98",
                                        "Enfield No 1 Mk III",
                                        "Enfield No 4 Mk I",
                                        "Moisan-Nagant Model 1891/30",
                                        "Moison-Nagant Sniper",
                                        "M1D Garand Sniper",
                                        "M1 Garand",
                                        "Thompson M1928A1",
                                        "Sten Mk II",
                                        "MP28",
                                        "MP40",
                                        "PPSh-41",
                                        "Bren Gun Mk1",
                                        "Degtyarev DP Model 1928",
                                        "BAR M1918A2",
                                        "StG 44",
                                        "Maschinengewehr 42",
                                        "Vickers Machine-Gun Mk3 (Naval)",
                                        "M1910",
                                        "Browning M1919A4",
                                        "Lewis Gun",
                                        "50 Cal",
                                        "Stick Grenades",
                                        "M1 Bazooka",
                                        "Boys Antitank Rifle MkI",
                                        "Number of Tanks Killed"};
constexpr const char* kRallyNames[8] = {"Headshots",       "Melee Attacks",   "Double Kills",  "Triple Kills",
                                        "Quadruple Kills", "Quintuple Kills", "Nemesis Kills", "Tank Kills"};

// Pairs a weapon's CRC with the index that MatchWeaponCRCToEnum returns for it.
struct WeaponCrc {
  uint32_t crc;
  int index;
};
constexpr WeaponCrc kWeaponCrcs[] = {
    {0x3d517645, 1},  {0x8d5fca14, 2},  {0x19efcb83, 3},  {0x3a329eaa, 4},  {0xff16fbce, 5},  {0xf13b6367, 6},
    {0xf509b477, 8},  {0xcaa30f19, 9},  {0x04fcde02, 11}, {0x392805e6, 12}, {0x66933768, 13}, {0x9ee3c6aa, 14},
    {0xc662e91e, 15}, {0x10736232, 16}, {0x8abb7b20, 17}, {0x963cc704, 18}, {0x33e47806, 19}, {0x7468b3be, 20},
    {0x31053dc7, 21}, {0x8f73286f, 22}, {0x9c4bb2df, 23}, {0xabb2fe06, 24}, {0x02f76426, 25}, {0x54189559, 26},
    {0xf7d9aa29, 27}, {0xd0f068b4, 28}, {0x1b347a87, 29},
};

// Display-name slots of the categories that have sub-entry names.
char (*NameSlots(EGameplayStatCategory category, int& count))[kLen] {
  switch (category) {
    case STAT_SHOTS_FIRED:
      count = 5;
      return s_shotsName;
    case STAT_HITS:
      count = 8;
      return s_hitsName;
    case STAT_KILLS:
      count = 31;
      return s_killsName;
    case STAT_RALLY:
      count = 8;
      return s_rallyName;
    default:
      // A null result with a count of 0 makes SetDisplayName drop the name and GetDisplayName
      // return null.
      count = 0;
      return nullptr;
  }
}

void CopyName(char* slot, const char* name) {
  std::strncpy(slot, name ? name : "", kLen - 1);
  // strncpy writes no terminator when the name fills the space it is given, so the last byte is
  // set by hand; longer names are cut to kLen - 1 characters.
  slot[kLen - 1] = '\0';
}

// Offsets of the sub-entry counters in the level record and in the overall record.
struct SubLayout {
  EGameplayStatCategory category;
  int count;
  int overallFirst;  // index into SOverallPlayerStats::m_subEntries
};
// Each block starts where the one before it ends: 0 + 5 = 5, 5 + 8 = 13, 13 + 31 = 44, and rally
// ends at 52. Kill sub-entry 2 therefore lands in overall entry 15. Changing one count means
// moving every later start.
constexpr SubLayout kSubLayout[] = {
    {STAT_SHOTS_FIRED, 5, 0}, {STAT_HITS, 8, 5}, {STAT_KILLS, 31, 13}, {STAT_RALLY, 8, 44}};

bool ValidCategory(int category) { return category >= 0 && category < NUM_STAT_CATEGORIES; }

// Sub-entry counters the record holds for a category.
int RecordSubCount(EGameplayStatCategory category) {
  for (const SubLayout& layout : kSubLayout)
    if (layout.category == category) return layout.count;
  return 0;
}

}  // namespace

void SGameplayStats::Reset() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// --- NameManager -----------------------------------------------------------------------------

NameManager::NameManager() { Velmora::ResourceManager::Register(*this, Velmora::ResourceManager::Id("NameTableType")); }

void NameManager::ProcessField(const Velmora::ResourceManager::Id&, int, const Velmora::ResourceManager::Field& field) {
  if (field.GetID() != kNameField) {
    SysPrintMsg("NameManager::ProcessField() - Unexpected field 0x%08x\n", field.GetID());
    return;
  }
  // The field's value 1 becomes m_first, the sort key, and value 0 becomes m_second.
  if (!AddNewNPCID(field.GetCRC(1), field.GetCRC(0)))
    SysPrintMsg("NameManager::ProcessField() - more than %d names, ignored\n", kMaxEntries);
}

// Sorting waits until here so that it covers the names added by ProcessField. A mission still at
// -1 counts as mission 0 in SortAndSetStart.
void NameManager::EndResource(const Velmora::ResourceManager::Id&, int) {
  int campaign = -1;
  int mission = -1;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
  SortAndSetStart(campaign, mission);
}

// Entries are reordered in place, so a pointer obtained earlier from Find or GetNewNPCID may
// afterwards refer to a different name.
void NameManager::SortAndSetStart(int campaign, int mission) {
  std::sort(m_entries, m_entries + m_count,
            [](const NPCID& a, const NPCID& b) { return uint32_t(a.m_first) < uint32_t(b.m_first); });
  // Each mission starts three names after the previous one, and campaign 1 starts twelve further
  // on: mission 2 of campaign 1 gives 2 * 3 + 12 = 18. The start may lie beyond the loaded names;
  // GetNewNPCID copes with that.
  const int start = std::max(0, mission) * 3 + (campaign == 1 ? 12 : 0);
  m_start = uint16_t(start);
}

// Duplicates are accepted; Find then returns only the first match, so only that one can be marked.
// The slot is zeroed because Clear leaves old contents, including a squad mark, in place.
bool NameManager::AddNewNPCID(uint32_t first, uint32_t second) {
  if (m_count >= kMaxEntries) return false;
  NPCID& e = m_entries[m_count++];
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  e.m_first = first;
  e.m_second = second;
  e.m_available = 1;
  return true;
}

NPCID* NameManager::Find(uint32_t first, uint32_t second) {
  for (int i = 0; i < m_count; ++i)
    if (m_entries[i].m_first == first && m_entries[i].m_second == second) return &m_entries[i];
  return nullptr;
}

void NameManager::SetIsSquadMember(uint32_t first, uint32_t second) {
  if (NPCID* e = Find(first, second)) e->m_squadMember = 1;
}

void NameManager::SetAvailable(uint32_t first, uint32_t second) {
  if (NPCID* e = Find(first, second)) e->m_available = 1;
}

// Hands out entries in order from m_start. With 20 names and a start of 18, calls return entries
// 18 and 19, then 19 again each time, since m_handedOut no longer rises. With only 10 names the
// same start gives entry 9 at once. The result points into m_entries and is null only when no
// names are loaded.
const NPCID* NameManager::GetNewNPCID(unsigned int) {
  const int index = m_start + m_handedOut;
  if (index < m_count) {
    ++m_handedOut;
    return &m_entries[index];
  }
  // The last name repeats; with nothing at or below the index there is no name to give.
  const int below = std::min(index, int(m_count)) - 1;
  return below >= 0 ? &m_entries[below] : nullptr;
}

// Only the counters are reset; a count of 0 is enough to hide the old entries.
void NameManager::Clear() {
  m_count = 0;
  m_start = 0;
  m_handedOut = 0;
}

// --- GameplayStatManager ---------------------------------------------------------------------

void GameplayStatManager::InitClass() {
  // A failed allocation leaves the pointer null, which is why its users here test it first. A
  // second call keeps the existing manager, whose constructor has already registered it as a
  // resource handler, and just writes the names again.
  if (!s_nameManager) s_nameManager = new (std::nothrow) NameManager();
  // The names are fixed texts: set up once with the name manager.
  Startup();
}

void GameplayStatManager::Startup() {
  for (const CategoryDef& def : kCategories) SetupCategory(def.category, def.name, def.count);
  for (int i = 0; i < 5; ++i) SetDisplayName(STAT_SHOTS_FIRED, i, kShotNames[i]);
  for (int i = 0; i < 7; ++i) SetDisplayName(STAT_HITS, i, kHitNames[i]);
  for (int i = 0; i < 31; ++i) SetDisplayName(STAT_KILLS, i, kKillNames[i]);
  for (int i = 0; i < 8; ++i) SetDisplayName(STAT_RALLY, i, kRallyNames[i]);
}

void GameplayStatManager::Shutdown() {
  // The manager is emptied but not deleted, because it stays registered with the resource manager
  // and can be filled again for the next level.
  if (s_nameManager) s_nameManager->Clear();
}

void GameplayStatManager::SetupCategory(EGameplayStatCategory category, const char* name, int count) {
  if (!ValidCategory(category)) return;
  CopyName(s_categoriesName[category], name);
  s_subCatCount[category] = count;
}

void GameplayStatManager::SetDisplayName(EGameplayStatCategory category, int sub, const char* name) {
  int count = 0;
  char(*slots)[kLen] = NameSlots(category, count);
  if (slots && sub >= 0 && sub < count) CopyName(slots[sub], name);
}

// A negative sub asks for the category's own name. The text lives in static storage, so the caller
// must not free it.
const char* GameplayStatManager::GetDisplayName(EGameplayStatCategory category, int sub) {
  if (!ValidCategory(category)) return nullptr;
  if (sub < 0) return s_categoriesName[category];
  int count = 0;
  char(*slots)[kLen] = NameSlots(category, count);
  return slots && sub < count ? slots[sub] : nullptr;
}

int GameplayStatManager::GetSubCategoryCount(EGameplayStatCategory category) {
  return ValidCategory(category) ? s_subCatCount[category] : 0;
}

// A CRC missing from the table gives 1, the same index as the table's first entry, so callers
// cannot tell the two apart.
int GameplayStatManager::MatchWeaponCRCToEnum(uint32_t crc) {
  for (const WeaponCrc& w : kWeaponCrcs)
    if (w.crc == crc) return w.index;
  return 1;
}

float GameplayStatManager::GetGameTimeStat() { return GetGameTime(); }

// Null means that the category keeps only a total; callers rely on this to tell the two kinds
// apart.
be<int32_t>* GameplayStatManager::SubEntries(EGameplayStatCategory category) const {
  switch (category) {
    case STAT_SHOTS_FIRED:
      return m_record->m_shots;
    case STAT_HITS:
      return m_record->m_hits;
    case STAT_KILLS:
      return m_record->m_kills;
    case STAT_RALLY:
      return m_record->m_rally;
    default:
      return nullptr;
  }
}

void GameplayStatManager::Reset() {
  // This also wipes the sub-array slots, so they have to be filled again afterwards.
  std::memset(static_cast<void*>(m_record), 0, sizeof *m_record);
  // The record's pointer slots name its own sub-arrays when it lies where 32-bit slots reach
  // (the persistent block does); the counters are always reached by category here.
  for (int c = 0; c < NUM_STAT_CATEGORIES; ++c) {
    Ptr32<be<int32_t>> slot{};
    slot.Set(SubEntries(EGameplayStatCategory(c)));
    std::memcpy(m_record->m_subArrays[c], slot.bytes, 4);
  }
  // The name manager is shared by the four players, so ResetAllLevelStats reaches this once for
  // each record.
  if (s_nameManager) s_nameManager->ResetHandedOut();
}

// For a category with sub-entries, a bad sub drops the whole event, total included, so that the
// total keeps step with its parts. For the other categories sub is ignored.
void GameplayStatManager::Notify(EGameplayStatCategory category, int sub, int amount) {
  if (!ValidCategory(category)) return;
  be<int32_t>* subs = SubEntries(category);
  if (subs) {
    if (sub < 0 || sub >= RecordSubCount(category)) {
      SysPrintMsg("GameplayStatManager::Notify() - sub-entry %d of category %d out of range\n", sub, int(category));
      return;
    }
    subs[sub] = int32_t(subs[sub]) + amount;
  }
  // Totals are kept in 16 bits and wrap: 65,530 plus 10 gives 4. The sub-entries are 32-bit and go
  // on counting.
  m_record->m_totals[category] = uint16_t(m_record->m_totals[category] + amount);
}

// A negative sub returns the total; a sub that the record does not hold returns 0.
int GameplayStatManager::GetStatValue(EGameplayStatCategory category, int sub) const {
  if (!ValidCategory(category)) return 0;
  if (sub < 0) return m_record->m_totals[category];
  be<int32_t>* subs = SubEntries(category);
  return subs && sub < RecordSubCount(category) ? int32_t(subs[sub]) : 0;
}

float GameplayStatManager::GetAccuracy() const {
  // Melee attacks are taken out of the shots but nothing is taken out of the hits: 50 shots with
  // 10 melee and 20 hits give 20 / 40 = 0.5. The result is not capped at 1.
  const int shots = GetStatValue(STAT_SHOTS_FIRED, -1) - GetStatValue(STAT_SHOTS_FIRED, SHOTS_MELEE);
  // With nothing but melee attacks, or no shots at all, the division would be by zero.
  if (shots == 0) return 0.0f;
  return float(GetStatValue(STAT_HITS, -1)) / float(shots);
}

int GameplayStatManager::GetFavoredWeaponIndex() const {
  int best = -1;
  int bestKills = 0;
  for (int i = 0; i < kNumKillWeapons; ++i) {
    const int kills = m_record->m_kills[i];
    // The strict comparison lets the lower index win a tie and leaves -1 when there are no kills.
    if (kills > bestKills) {
      best = i;
      bestKills = kills;
    }
  }
  return best;
}

const char* GameplayStatManager::GetFavoredWeapon() const {
  const int best = GetFavoredWeaponIndex();
  return best < 0 ? nullptr : GetDisplayName(STAT_KILLS, best);
}

const char* GameplayStatManager::GetBestHitLocation() const {
  static constexpr const char* kTitles[8] = {"Discount Barber", "Wingman",       "Wingman",       "Legman",
                                             "Legman",          "Not Very Nice", "Chest Thumper", ""};
  int best = -1;
  int bestHits = 0;
  for (int i = 0; i < 8; ++i) {
    // Ties go to the lower index here too: four head and four torso hits give the head title.
    if (int32_t(m_record->m_hits[i]) > bestHits) {
      best = i;
      bestHits = m_record->m_hits[i];
    }
  }
  return best < 0 ? "" : kTitles[best];
}

// Adds without clearing the level record, so a second call for the same level would count
// everything twice.
void GameplayStatManager::AddStatsToOverallValue(int player) const {
  if (player < 0 || player > 3) return;
  SOverallPlayerStats& overall = g_GameSettings.Core()->m_saveData.m_playerStats[player];
  for (int c = 0; c < NUM_STAT_CATEGORIES; ++c)
    overall.m_totals[c] = uint16_t(overall.m_totals[c] + m_record->m_totals[c]);
  for (const SubLayout& layout : kSubLayout) {
    const be<int32_t>* subs = SubEntries(layout.category);
    for (int i = 0; i < layout.count; ++i) {
      be<uint16_t>& dst = overall.m_subEntries[layout.overallFirst + i];
      // The 32-bit level counter is cut to 16 bits before it is added, so 70,000 contributes
      // 4,464, and the sum wraps in the same way.
      dst = uint16_t(dst + uint16_t(int32_t(subs[i])));
    }
  }
  // The game time is added even when the player's record is empty, so AddAllStatsToOverallValue
  // gives it to all four players.
  overall.m_playTime = float(overall.m_playTime) + GetGameTimeStat();
}

void GameplayStatManager::ListCasualties() {
  // The profile's career statistics area serves as the output record. Its earlier contents are
  // erased, even when there is no name manager and the list stays empty.
  SGameplayStats* out = reinterpret_cast<SGameplayStats*>(g_GameSettings.GetProfile()->m_careerStats);
  out->Reset();
  if (!s_nameManager) return;
  // Those still in the squad at the end are listed as its members.
  const PlayerSquad& squad = PlayerSquad::Instance();
  for (int i = 0; i < squad.GetNumSoldiersInSquad(); ++i) {
    // The marks are set before the entries are listed below, so that the list shows them. A squad
    // slot may be null.
    if (const CSoldierObject* soldier = squad[i])
      s_nameManager->SetIsSquadMember(soldier->GetNameId(), soldier->GetRankId());
  }
  // m_entries has to have room for as many names as NameManager accepts, kMaxEntries.
  for (int i = 0; i < s_nameManager->GetCount(); ++i) out->m_entries[i] = s_nameManager->GetEntry(i);
}

void SOverallPlayerStats_Reset(SOverallPlayerStats& stats) {
  std::memset(static_cast<void*>(&stats), 0, sizeof stats);
  // Career records carry no sub-array addresses of their own on this host: their counters are
  // reached by index, so the slots stay zero.
}

// --- The settings' statistics operations -------------------------------------------------------

GameplayStatManager GetLevelStats(int player) {
  // The mask keeps the index within the four records: 4 becomes 0 and -1 becomes 3. The returned
  // manager works on the record in the settings, so changes made through a temporary one persist.
  return GameplayStatManager(g_GameSettings.Core()->m_levelStats[player & 3]);
}
GameplayStatManager GetLevelStatsRecordSP() { return GetLevelStats(0); }

void ResetAllLevelStats() {
  for (int i = 0; i < 4; ++i) GetLevelStats(i).Reset();
}

void AddAllStatsToOverallValue() {
  for (int i = 0; i < 4; ++i) GetLevelStats(i).AddStatsToOverallValue(i);
}

// Returns the rally event number, or -1 when the event earns none. Only head hits count among
// hits, while every kill gives an event: 6 for melee, 15 for tanks and 2 for the rest.
int RallyEventFor(EGameplayStatCategory category, int sub) {
  switch (category) {
    case STAT_HITS:
      return sub == HITS_HEAD ? 1 : -1;
    case STAT_KILLS:
      return sub == KILLS_MELEE ? 6 : sub == KILLS_TANKS ? 15 : 2;
    case STAT_NEMESIS_ELIMINATED:
      return 3;
    case STAT_SECONDARY_OBJECTIVE:
      return 4;
    default:
      return -1;
  }
}

void NotifyStatAndRally(Player* player, EGameplayStatCategory category, int sub, int amount) {
  if (!player) return;
  // The statistic is recorded first and does not depend on the rally state.
  GetLevelStats(player->GetPlayerIndex()).Notify(category, sub, amount);
  const int event = RallyEventFor(category, sub);
  if (event < 0) return;
  RallyModeManager& rally = player->GetRallyModeManager();
  const bool headShot = category == STAT_HITS && sub == HITS_HEAD;
  // While the rally state is not 0, only head shots are queued; a kill is then counted but adds
  // nothing to the queue. One call queues at most one event, whatever the amount.
  if (rally.GetState() == 0 || headShot) rally.AddToRallyQueue(event);
}
