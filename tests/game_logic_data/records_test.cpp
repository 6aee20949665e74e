// End-of-level records: accumulation, grades, records beaten, medals and start bonus items.
#include <limits>

#include "fixture.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "loader/qrvloader.h"

namespace gamedata_test {
namespace {

// Plays the end of a mission against g_GameSettings and reads the results back from the stored
// records. SetUp lays out one campaign of two missions, as levels and as the profile's first two
// records, with the first mission selected. The tests then fill the statistics, the current record
// or the profile's records, call one settings method and compare. Profile() and Current() lead to
// the live records, so a reference taken before a call shows what that call changed. The level-end
// results come from a plain function that reads s_completed, which has to be set before each
// accumulation.
class Records : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Creating the loader clears the record of a block that is not valid, so it has to come before
    // anything is written to the settings.
    QrvLoader::Instance();
    g_GameSettings.PerformTotalReset();
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    ASSERT_TRUE(levels.Init(4));
    m_level = levels.AddLevel("1_1", Level::SINGLEPLAYER);
    m_level->m_campaignIndex = 0;
    m_level->m_missionIndex = 0;
    Level* second = levels.AddLevel("1_2", Level::SINGLEPLAYER);
    second->m_campaignIndex = 0;
    second->m_missionIndex = 1;
    Game::s_Game.GetCampaign().Init();
    levels.SelectLevel(m_level->GetID());
    // The profile's mission records as the UI lays them out.
    for (int m = 0; m < 2; ++m) {
      // The lookups match a record by its campaign and mission numbers, not by its position, so
      // both records need their numbers before a test can find them.
      Profile()->m_finishedLevels[m].m_campaign = 0;
      Profile()->m_finishedLevels[m].m_mission = m;
    }
  }
  void TearDown() override {
    // The source is set through a static call and would stay in place for the next test if it were
    // not taken out here.
    CGameSettings::SetLevelEndResultSource(nullptr);
    DataTest::TearDown();
  }
  static SPlayerProfile* Profile() { return g_GameSettings.GetProfile(); }
  static SFinishedLevelData& Current() { return *g_GameSettings.GetLevelStatsSP(); }

  Level* m_level = nullptr;
};

// The source function takes no arguments, so a test passes its objective count through this
// variable.
int s_completed = 0;
SLevelEndResults Results() {
  SLevelEndResults r;
  r.completedObjectives = s_completed;
  r.squadSoldiersAlive = 2;
  // Must match the index filled in m_kills below, since the uses of the favourite weapon are
  // looked up under this number.
  r.favouriteWeapon = 11;
  r.accuracy = 0.5f;
  r.gameTime = 300.0f;
  return r;
}

TEST_F(Records, AccumulateTakesTheStatisticsAndGrades) {
  CGameSettings::SetLevelEndResultSource(Results);
  SLevelStatsRecord& stats = g_GameSettings.Core()->m_levelStats[0];
  stats.m_totals[2] = 14;  // kills
  stats.m_totals[13] = 1;  // document collected
  stats.m_hits[1] = 2;
  stats.m_hits[2] = 3;    // arms
  stats.m_rally[2] = 4;   // double kills
  stats.m_rally[7] = 1;   // tank kills
  stats.m_kills[11] = 9;  // uses of the favourite weapon
  g_GameSettings.SetMissionSuccess(true);
  g_GameSettings.SetDifficulty(2);
  struct Case {
    int objectives;  // the level's count
    int completed;
    int grade;
  };
  // score = completed + 1 (document): 0.4 and 0.7 are the grade steps; no objectives: the top
  // grade; a count not given (-1): the score over -1 is below every step.
  const Case cases[] = {{10, 2, 0}, {10, 3, 1}, {10, 6, 2}, {10, 9, 3}, {4, 5, 3}, {0, 0, 3}, {-1, 2, 0}};
  // Traced: 3 completed plus the document is 4 of 10, exactly 0.4, so grade 1; 6 gives 7 of 10 and
  // grade 2; 9 gives 10 of 10 and grade 3. 5 of 4 gives 1.5, which still ends at grade 3.
  for (const Case& c : cases) {
    m_level->m_objectiveCount = c.objectives;
    s_completed = c.completed;
    g_GameSettings.AccumulateFinishedLevelData(0, 0);
    EXPECT_EQ(int(Current().m_grade), c.grade) << c.objectives << " " << c.completed;
    EXPECT_EQ(int(Current().m_objectivesScore), c.completed + 1);
  }
  SFinishedLevelData& r = Current();
  EXPECT_TRUE(r.IsCompleted());
  EXPECT_EQ(int(r.m_difficulty), 2);
  // Still 14 after seven accumulations: each call sets the counters from the statistics again
  // instead of adding to them.
  EXPECT_EQ(r.m_counters[SFinishedLevelData::KILLS], 14);
  // Two hit places feed one counter: 2 + 3.
  EXPECT_EQ(r.m_counters[SFinishedLevelData::ARM_SHOTS], 5);
  EXPECT_EQ(r.m_counters[SFinishedLevelData::DOUBLE_KILLS], 4);
  EXPECT_EQ(r.m_counters[SFinishedLevelData::TANK_KILLS], 1);
  EXPECT_EQ(int(r.m_favouriteWeapon), 11);
  EXPECT_EQ(int(r.m_favouriteWeaponUses), 9);
  // Compares the whole word, so a further flag bit would fail here too.
  EXPECT_EQ(uint16_t(r.m_flags), SFinishedLevelData::kDocumentCollected);
  EXPECT_EQ(r.m_squadAlive, 2);
  // Stored totals of any size add up in the counters' 16 bits.
  stats.m_hits[3] = 0x7ffffff0;
  stats.m_hits[4] = 0x7ffffff0;
  g_GameSettings.AccumulateFinishedLevelData(0, 0);
  // The sum of the two is 0xffffffe0, and its low 16 bits are 0xffe0.
  EXPECT_EQ(r.m_counters[SFinishedLevelData::LEG_SHOTS], 0xffe0);
  // Outside the 5 x 5 grid nothing changes.
  g_GameSettings.AccumulateFinishedLevelData(5, 0);
  g_GameSettings.AccumulateFinishedLevelData(0, 5);
  EXPECT_EQ(int(Current().m_campaign), 0);
  EXPECT_EQ(r.m_counters[SFinishedLevelData::KILLS], 14);
}

TEST_F(Records, BeatingARecordAndCampaignMedals) {
  SFinishedLevelData& first = Profile()->m_finishedLevels[0];
  SFinishedLevelData& current = Current();
  current.TotalReset();
  current.m_campaign = 0;
  current.m_mission = 0;
  current.m_grade = 3;
  current.m_squadAlive = 1;
  current.m_completed = SFinishedLevelData::kCompleted;
  EXPECT_TRUE(g_GameSettings.BeatPreviousPerformanceForMission());  // not completed before
  // Copies the whole record into the profile, grade 3 and completion included; the medal steps
  // below rely on that.
  first = current;
  EXPECT_FALSE(g_GameSettings.BeatPreviousPerformanceForMission());  // equal
  current.m_squadAlive = 2;
  // The grade is unchanged, so the squad count alone decides that the record is beaten.
  EXPECT_TRUE(g_GameSettings.BeatPreviousPerformanceForMission());  // more soldiers kept

  // Two recorded missions of campaign 0: one perfect, one graded 2: no medal yet.
  Profile()->m_finishedLevels[1].m_completed = SFinishedLevelData::kCompleted;
  Profile()->m_finishedLevels[1].m_grade = 2;
  g_GameSettings.AwardCampaignMedals();
  EXPECT_EQ(int(Profile()->m_campaignMedals[0]), 0);
  Profile()->m_finishedLevels[1].m_grade = 3;
  g_GameSettings.AwardCampaignMedals();
  // The medal appears once both missions hold grade 3; a single lower grade held it back above.
  EXPECT_EQ(int(Profile()->m_campaignMedals[0]), 3);

  EXPECT_EQ(g_GameSettings.GetIndexIntoFinishedLevelData(0, 1), 1);
  EXPECT_EQ(g_GameSettings.GetIndexIntoFinishedLevelData(3, 3), -1);
  EXPECT_EQ(g_GameSettings.GetIndexIntoFinishedLevelData(-1, 0), -1);
  // A mission without a record yields the first record here, so the pointer does not tell that
  // nothing was found; the index call with its -1 does.
  EXPECT_EQ(g_GameSettings.GetFinishedLevelDataFromProfile(3, 3), &Profile()->m_finishedLevels[0]);
}

TEST_F(Records, OverallRecordAndStartBonusItems) {
  for (int m = 0; m < 2; ++m) {
    SFinishedLevelData& r = Profile()->m_finishedLevels[m];
    r.m_completed = SFinishedLevelData::kCompleted;
    r.m_favouriteWeapon = m == 0 ? 4 : 7;
    r.m_favouriteWeaponUses = 10;
    r.m_accuracy = m == 0 ? 0.2f : 0.6f;
    r.m_objectivesScore = 3;
    r.m_grade = 2;
    r.m_squadAlive = 3;
  }
  Current().m_gameTime = 100.0f;
  Current().m_counters[SFinishedLevelData::KILLS] = 6;
  g_GameSettings.AddLevelPerformanceDataToOverallPerformanceData();
  // The second call shows which values add up and which are worked out again. Kills and play time
  // double to 12 and 200, while accuracy stays the mean of 0.2 and 0.6 and the objectives score
  // stays 3 + 3.
  g_GameSettings.AddLevelPerformanceDataToOverallPerformanceData();
  const SFinishedLevelData& overall = Profile()->m_finishedLevels[SPlayerProfile::kOverallRecord];
  EXPECT_EQ(overall.m_counters[SFinishedLevelData::KILLS], 12);
  EXPECT_FLOAT_EQ(overall.m_totalPlayTime, 200.0f);
  EXPECT_EQ(int(overall.m_favouriteWeapon), 4);  // tie: the lower index
  EXPECT_EQ(int(overall.m_favouriteWeaponUses), 10);
  EXPECT_FLOAT_EQ(overall.m_accuracy, 0.4f);
  EXPECT_EQ(int(overall.m_objectivesScore), 6);
  // Damaged records add up in the fields' range.
  for (int m = 0; m < 2; ++m) {
    Profile()->m_finishedLevels[m].m_objectivesScore = -0x70000000;
    Profile()->m_finishedLevels[m].m_favouriteWeapon = 4;
    // Both records name weapon 4, so the uses meet in one sum of 0xe0000000, above the signed
    // range, and the result stops at the maximum. The scores stop at the minimum in the same way.
    Profile()->m_finishedLevels[m].m_favouriteWeaponUses = 0x70000000;
  }
  g_GameSettings.AddLevelPerformanceDataToOverallPerformanceData();
  EXPECT_EQ(int(overall.m_objectivesScore), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(int(overall.m_favouriteWeaponUses), std::numeric_limits<int32_t>::max());

  // The current mission 1_1 has the first record: no preceding record, no bonus.
  EXPECT_EQ(g_GameSettings.GetNumStartBonusItemsForCurrentLevel(BONUS_MEDKIT), 0);
  // Moves on to mission 1, whose preceding record is the first one, with grade 2 and three
  // soldiers kept.
  Game::s_Game.GetLevelInfo().SelectLevel(Game::s_Game.GetLevelInfo().GetLevelByIndex(1)->GetID());
  EXPECT_EQ(g_GameSettings.GetNumStartBonusItemsForCurrentLevel(BONUS_MEDKIT), 4);
  EXPECT_EQ(g_GameSettings.GetNumStartBonusItemsForCurrentLevel(BONUS_REVIVE), 0);
  EXPECT_EQ(g_GameSettings.GetNumStartBonusItemsForCurrentLevel(BONUS_SQUAD), 3);
}

}  // namespace
}  // namespace gamedata_test
