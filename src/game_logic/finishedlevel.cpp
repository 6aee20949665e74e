// The end-of-level records: the current level's performance, the profile's mission records,
// grades, campaign medals, the overall record and the start bonus items.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "game_logic/game.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"

namespace {

constexpr int kNumWeapons = 31;
constexpr int kMaxGrade = 3;

// Statistics categories and sub-entries that feed the record's counters.
enum : int { CAT_HITS = 1, CAT_KILLS = 2, CAT_NEMESIS = 3, CAT_HITS_TAKEN = 5, CAT_MELEE_KILL = 6 };
enum : int { CAT_PLAYER_DEATHS = 12, CAT_DOCUMENT = 13 };

bool InFinishedGrid(int n) { return n >= 0 && n < 5; }

// Counters keep 16 bits; sums are taken in unsigned arithmetic, as the stored totals may be anything.
void Add16(be<uint16_t>& counter, uint32_t value) { counter = uint16_t(counter + value); }

// Grade of a level from its objectives score over the number of objectives it has. With no
// objectives the quotient is infinite (or undefined for a score of 0) and passes every step: the
// top grade. A count not given (-1) makes the quotient 0 or less: grade 0.
int GradeFor(int score, int objectives) {
  if (objectives == 0) return kMaxGrade;
  // With 5 objectives a score of 3 gives 0.6 and grade 1, 4 gives 0.8 and grade 2, and 5 gives
  // grade 3.
  const float ratio = float(score) / float(objectives);
  if (ratio < 0.4f) return 0;
  if (ratio < 0.7f) return 1;
  if (ratio < 1.0f) return 2;
  return kMaxGrade;
}

int32_t ClampToInt32(int64_t value) {
  // The bounds are applied in 64 bits, before the cast, so a sum of 3,000,000,000 ends as
  // 2,147,483,647 instead of turning negative.
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void AddCounters(SFinishedLevelData& r, const SLevelStatsRecord& s) {
  using F = SFinishedLevelData;
  // The rally entries do not land side by side: entries 0 and 1 go to offsets 0 and 1 from
  // RALLY_HEADSHOTS, entries 2 to 7 to offsets 3 to 8, so this loop passes over offset 2.
  for (int i = 0; i < 8; ++i) Add16(r.m_counters[F::RALLY_HEADSHOTS + (i < 2 ? i : i + 1)], s.m_rally[i]);
  Add16(r.m_counters[F::KILLS], s.m_totals[CAT_KILLS]);
  Add16(r.m_counters[F::HITS_TAKEN], s.m_totals[CAT_HITS_TAKEN]);
  Add16(r.m_counters[F::HEAD_SHOTS], s.m_hits[0]);
  Add16(r.m_counters[F::TORSO_SHOTS], s.m_hits[6]);
  Add16(r.m_counters[F::ARM_SHOTS], uint32_t(s.m_hits[1]) + uint32_t(s.m_hits[2]));
  Add16(r.m_counters[F::LEG_SHOTS], uint32_t(s.m_hits[3]) + uint32_t(s.m_hits[4]));
  Add16(r.m_playerDeaths, s.m_totals[CAT_PLAYER_DEATHS]);
  Add16(r.m_meleeKills, s.m_totals[CAT_MELEE_KILL]);
}

}  // namespace

// Rebuilds the record of the level just played. Numbers outside 0..4 return before the reset, so
// the previous record stays. The order matters further down: the flags feed the score, and the
// score feeds the grade.
void CGameSettings::AccumulateFinishedLevelData(int campaign, int mission) {
  if (!InFinishedGrid(campaign) || !InFinishedGrid(mission)) return;
  SCoreGameSettings* core = Core();
  SFinishedLevelData& r = core->m_currentLevel;
  r.TotalReset();
  const SLevelEndResults results = s_levelEndResults ? s_levelEndResults() : SLevelEndResults{};
  r.m_campaign = campaign;
  r.m_mission = mission;
  r.m_completed = GetMissionSuccess() ? SFinishedLevelData::kCompleted : 0;
  r.m_difficulty = GetDifficulty();
  r.m_squadAlive = uint16_t(results.squadSoldiersAlive);
  const SLevelStatsRecord& stats = core->m_levelStats[0];
  AddCounters(r, stats);
  // The number indexes m_kills below, so one outside 0..30 becomes weapon 0.
  const int weapon =
      results.favouriteWeapon >= 0 && results.favouriteWeapon < kNumWeapons ? results.favouriteWeapon : 0;
  r.m_favouriteWeapon = weapon;
  r.m_favouriteWeaponUses = stats.m_kills[weapon];
  r.m_accuracy = results.accuracy;
  r.m_gameTime = results.gameTime;
  r.m_totalPlayTime = float(core->m_saveData.m_playerStats[0].m_playTime);
  uint16_t flags = 0;
  if (stats.m_totals[CAT_DOCUMENT] & 1) flags |= SFinishedLevelData::kDocumentCollected;
  if (stats.m_totals[CAT_NEMESIS] & 1) flags |= SFinishedLevelData::kNemesisEliminated;
  r.m_flags = flags;
  // Document and nemesis add a point each: 3 objectives plus the document make 4, which on a level
  // with 5 objectives is grade 2.
  const int score = results.completedObjectives + ((flags & SFinishedLevelData::kDocumentCollected) ? 1 : 0) +
                    ((flags & SFinishedLevelData::kNemesisEliminated) ? 1 : 0);
  r.m_objectivesScore = score;
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  r.m_grade = GradeFor(score, level ? level->m_objectiveCount : -1);
}

int CGameSettings::GetIndexIntoFinishedLevelData(int campaign, int mission) const {
  // GetCurrentCampaignMission gives -1 for a level outside the grid; it is turned away here so
  // that it cannot match a record holding -1.
  if (campaign == -1 || mission == -1) return -1;
  const SPlayerProfile* profile = GetProfile();
  for (int i = 0; i < SPlayerProfile::kNumMissionRecords; ++i) {
    const SFinishedLevelData& r = profile->m_finishedLevels[i];
    if (r.m_campaign == campaign && r.m_mission == mission) return i;
  }
  return -1;
}

SFinishedLevelData* CGameSettings::GetFinishedLevelDataFromProfile(int campaign, int mission) const {
  const int index = GetIndexIntoFinishedLevelData(campaign, mission);
  // A pair that is not found yields the first record, not null. A caller that must know the
  // difference uses GetIndexIntoFinishedLevelData.
  return &GetProfile()->m_finishedLevels[index < 0 ? 0 : index];
}

bool CGameSettings::BeatPreviousPerformanceForMission() {
  const SFinishedLevelData& current = Core()->m_currentLevel;
  const SFinishedLevelData* best = GetFinishedLevelDataFromProfile(current.m_campaign, current.m_mission);
  if (!best->IsCompleted()) return true;
  if (best->m_grade < current.m_grade) return true;
  // The surviving squad decides between equal grades: 3 alive beats 2, while an equal count is no
  // improvement.
  return best->m_grade == current.m_grade && uint16_t(best->m_squadAlive) < uint16_t(current.m_squadAlive);
}

// Judges the campaign of the current level from the profile's records, so a new performance counts
// once it is stored there. The medal is cleared first and set to 3 when the campaign's records are
// completed with the top grade; one lower grade leaves it at 0.
void CGameSettings::AwardCampaignMedals() {
  const int campaign = Core()->m_currentLevel.m_campaign;
  if (!InFinishedGrid(campaign)) return;
  SPlayerProfile* profile = GetProfile();
  profile->m_campaignMedals[campaign] = 0;
  int missions = 0;
  int perfect = 0;
  for (int i = 0; i < SPlayerProfile::kNumMissionRecords; ++i) {
    const SFinishedLevelData& r = profile->m_finishedLevels[i];
    if (r.m_campaign != campaign) continue;
    ++missions;
    if (r.IsCompleted() && r.m_grade == kMaxGrade) ++perfect;
  }
  if (missions == perfect) profile->m_campaignMedals[campaign] = 3;
}

// Works in two ways: counters, deaths, squad, melee kills and play time are added to the overall
// record, while favourite weapon, score, accuracy and game time are worked out afresh from the
// stored missions. Calling it twice for one level would count the first group twice.
void CGameSettings::AddLevelPerformanceDataToOverallPerformanceData() {
  const SFinishedLevelData& current = Core()->m_currentLevel;
  SPlayerProfile* profile = GetProfile();
  SFinishedLevelData& overall = profile->m_finishedLevels[SPlayerProfile::kOverallRecord];
  for (int i = 0; i < SFinishedLevelData::NUM_COUNTERS; ++i) Add16(overall.m_counters[i], current.m_counters[i]);
  Add16(overall.m_playerDeaths, current.m_playerDeaths);
  Add16(overall.m_squadAlive, current.m_squadAlive);
  Add16(overall.m_meleeKills, current.m_meleeKills);
  overall.m_totalPlayTime = overall.m_totalPlayTime + current.m_gameTime;
  overall.m_difficulty = int32_t(current.m_difficulty);

  // Sums of the stored records are taken in 64 bits and kept in the fields' range, as the
  // records may hold anything.
  int completed = 0;
  int64_t uses[kNumWeapons] = {};
  float accuracy = 0.0f;
  float gameTime = 0.0f;
  int64_t score = 0;
  for (int i = 0; i < SPlayerProfile::kNumMissionRecords; ++i) {
    const SFinishedLevelData& r = profile->m_finishedLevels[i];
    if (!r.IsCompleted()) continue;
    ++completed;
    const int weapon = r.m_favouriteWeapon;
    if (weapon >= 0 && weapon < kNumWeapons) uses[weapon] += r.m_favouriteWeaponUses;
    accuracy += r.m_accuracy;
    gameTime += r.m_gameTime;
    score += r.m_objectivesScore;
  }
  int favourite = 0;
  for (int w = 1; w < kNumWeapons; ++w) {
    // The strict comparison gives a tie to the lower weapon number, and weapon 0 when there were
    // no uses.
    if (uses[w] > uses[favourite]) favourite = w;
  }
  overall.m_objectivesScore = ClampToInt32(score);
  overall.m_favouriteWeapon = favourite;
  overall.m_favouriteWeaponUses = ClampToInt32(uses[favourite]);
  // Mean over the completed missions, so 0.5 and 0.7 give 0.6; the test avoids a division by 0.
  overall.m_accuracy = completed ? accuracy / float(completed) : 0.0f;
  overall.m_gameTime = completed ? gameTime / float(completed) : 0.0f;
}

void CGameSettings::CompileCompletedObjectivesInfo() {
  SCoreGameSettings* core = Core();
  std::memset(core->m_completedObjectives, 0, sizeof core->m_completedObjectives);
  const SLevelEndResults results = s_levelEndResults ? s_levelEndResults() : SLevelEndResults{};
  const int count = results.objectives ? results.numObjectives : 0;
  // At most 10 entries are taken, and the clearing above leaves the rest zero.
  for (int i = 0; i < count && i < 10; ++i) {
    SCompletedObjective& to = core->m_completedObjectives[i];
    const SCompletedObjective& from = results.objectives[i];
    to.m_type = from.m_type;
    to.m_status = from.m_status;
    to.m_subDone = from.m_subDone;
    to.m_subTotal = from.m_subTotal;
    // The last byte is kept back for the terminator, so a text that fills the source field still
    // ends.
    std::memcpy(to.m_text, from.m_text, sizeof to.m_text - 1);
    to.m_text[sizeof to.m_text - 1] = 0;
  }
}

int CGameSettings::GetNumStartBonusItemsForCurrentLevel(BonusItem kind) const {
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  if (level && level->m_type == Level::MULTIPLAYER) return 0;
  const SFinishedLevelData* record = nullptr;
  // In the shell the level just played supplies the bonus; in a level it is the mission record one
  // before its own.
  if (CurrentLevelIsShell()) {
    record = &Core()->m_currentLevel;
  } else {
    int campaign = -1;
    int mission = -1;
    Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
    const int index = GetIndexIntoFinishedLevelData(campaign, mission);
    // -1 means no record and 0 the first one, which has nothing before it. Taking index - 1 needs
    // the records to be in playing order.
    if (index <= 0) return 0;
    record = &GetProfile()->m_finishedLevels[index - 1];
  }
  if (!record->IsCompleted()) return 0;
  switch (kind) {
    case BONUS_MEDKIT:
      // Two squad members alive with grade 2 give 3 medkits; with grade 3 they give 2, and
      // BONUS_REVIVE then gives 1.
      return record->m_squadAlive + (record->m_grade == 2 ? 1 : 0);
    case BONUS_REVIVE:
      return record->m_grade == kMaxGrade ? 1 : 0;
    case BONUS_SQUAD:
      return record->m_squadAlive;
  }
  return 0;
}

// The four players' level records live in the settings record; the statistics code owns their layout.
void CGameSettings::ResetStats() { ResetAllLevelStats(); }
void CGameSettings::AddStatsToOverallValue() { AddAllStatsToOverallValue(); }
