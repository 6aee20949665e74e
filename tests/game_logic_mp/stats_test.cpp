/*
 * Checks how gameplay statistics are counted and what is derived from them: accuracy, favoured
 * weapon, titles, rally events, overall totals and bonus flags. Counts enter through Notify, land
 * in a record of big-endian fields, and are read back through GetStatValue or as raw bytes. Some
 * tests use the fixture's own record, others the per-player records, where separately fetched
 * managers see the same counts. A further group covers the table that hands names to soldiers and
 * the casualty list built from it.
 */
#include <cstring>

#include "fixture.h"
#include "game_logic/bonusobjectivemanager_local.h"
#include "game_logic/gameplaystatmanager.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "scene/scene.h"
#include "testing/ledsquad.h"
#include "testing/testplayer.h"

using namespace mp_test;

namespace {

// The manager writes into the record it is given, so a test can inspect the bytes of record after
// a Notify. record must stay declared before stats, because members are initialised in declaration
// order.
class Stats : public MPTest {
 protected:
  void SetUp() override {
    MPTest::SetUp();
    GameplayStatManager::Startup();
    stats.Reset();
  }
  SLevelStatsRecord record{};
  GameplayStatManager stats{record};
};

// An accepted Notify raises both the sub-entry and the category total; a refused one raises
// neither. Kill entries run from 0 to 30, so 31 is refused and the total stays at 2 + 1 = 3. An
// index of -1 is refused when counting, but on reading it asks for the total.
TEST_F(Stats, NotifyCountsTotalsAndSubEntriesAndRefusesSubEntriesOutsideTheCategory) {
  stats.Notify(STAT_KILLS, 15, 2);
  stats.Notify(STAT_KILLS, 27, 1);
  stats.Notify(STAT_HITS_TAKEN, 0, 4);
  stats.Notify(STAT_KILLS, 31, 1);  // no such weapon
  stats.Notify(STAT_HITS, -1, 1);
  EXPECT_EQ(stats.GetStatValue(STAT_KILLS, -1), 3);
  EXPECT_EQ(stats.GetStatValue(STAT_KILLS, 15), 2);
  EXPECT_EQ(stats.GetStatValue(STAT_HITS_TAKEN, -1), 4);
  EXPECT_EQ(stats.GetStatValue(STAT_HITS, -1), 0);
  EXPECT_EQ(stats.GetStatValue(STAT_KILLS, 40), 0);
  // Stored big-endian at the record's offsets: kill 15 at 84 + 4 * (5 + 8 + 15).
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  // Sub-entries take four bytes each, so this one starts at 84 + 112 = 196 and its low byte is at
  // 199.
  EXPECT_EQ(bytes[84 + 4 * 28 + 3], 2);
  // Totals take two bytes each from the start of the record, which puts the low byte at the odd
  // offset.
  EXPECT_EQ(bytes[2 * STAT_KILLS + 1], 3);
}

// Melee is taken out of the divisor: 10 shots, 2 of them melee, with 4 hits give 4 / (10 - 2) =
// 0.5. With melee alone, or no shots, the divisor would be zero and the result is 0, even with 3
// hits counted.
TEST_F(Stats, AccuracyIsHitsOverShotsThatWereNotMelee) {
  struct Case {
    int shots, melee, hits;
    float accuracy;
  } cases[] = {{10, 0, 5, 0.5f}, {10, 2, 4, 0.5f}, {10, 10, 3, 0.0f}, {0, 0, 0, 0.0f}, {4, 0, 4, 1.0f}};
  for (const Case& c : cases) {
    stats.Reset();
    stats.Notify(STAT_SHOTS_FIRED, 0, c.shots - c.melee);
    stats.Notify(STAT_SHOTS_FIRED, SHOTS_MELEE, c.melee);
    stats.Notify(STAT_HITS, 6, c.hits);
    EXPECT_FLOAT_EQ(stats.GetAccuracy(), c.accuracy) << c.shots << " " << c.melee << " " << c.hits;
  }
}

TEST_F(Stats, FavouriteWeaponIsTheMostKillsLowestIndexOnATieAndNeverTanks) {
  EXPECT_EQ(stats.GetFavoredWeapon(), nullptr);
  stats.Notify(STAT_KILLS, KILLS_TANKS, 9);
  EXPECT_EQ(stats.GetFavoredWeapon(), nullptr);
  stats.Notify(STAT_KILLS, 20, 3);  // StG 44
  // Entries 15 and 20 now tie at 3 and the lower index wins, although 20 was counted first.
  stats.Notify(STAT_KILLS, 15, 3);  // MP40
  EXPECT_STREQ(stats.GetFavoredWeapon(), "MP40");
  stats.Notify(STAT_KILLS, 20, 1);
  EXPECT_STREQ(stats.GetFavoredWeapon(), "StG 44");
}

TEST_F(Stats, BestHitLocationTitles) {
  EXPECT_STREQ(stats.GetBestHitLocation(), "");
  stats.Notify(STAT_HITS, 7, 5);
  EXPECT_STREQ(stats.GetBestHitLocation(), "");
  stats.Notify(STAT_HITS, HITS_LEFT_LEG, 6);
  EXPECT_STREQ(stats.GetBestHitLocation(), "Legman");
  // The head draws level with the left leg at 6 hits each and takes the title over from it.
  stats.Notify(STAT_HITS, HITS_HEAD, 6);
  EXPECT_STREQ(stats.GetBestHitLocation(), "Discount Barber");
}

TEST_F(Stats, DisplayNamesAndWeaponIds) {
  EXPECT_STREQ(GameplayStatManager::GetDisplayName(STAT_RALLY_BAR_FILLED, -1), "Rally Bar Filled");
  EXPECT_STREQ(GameplayStatManager::GetDisplayName(STAT_KILLS, 30), "Number of Tanks Killed");
  EXPECT_EQ(GameplayStatManager::GetDisplayName(STAT_HITS_TAKEN, 0), nullptr);
  EXPECT_EQ(GameplayStatManager::GetSubCategoryCount(STAT_KILLS), 31);
  EXPECT_EQ(GameplayStatManager::MatchWeaponCRCToEnum(0xc662e91e), 15);
  EXPECT_EQ(GameplayStatManager::MatchWeaponCRCToEnum(0x12345678), 1);
}

TEST_F(Stats, OverallStatsAddTheLowSixteenBitsOfEachSubEntry) {
  GameplayStatManager sp = GetLevelStats(2);
  sp.Reset();
  // 0x10003 is 65539, of which only the low half, 3, reaches the overall value. Adding the level
  // twice gives 6, because AddStatsToOverallValue accumulates and leaves the level's record as it
  // was.
  sp.Notify(STAT_KILLS, 15, 0x10003);
  sp.Notify(STAT_RALLY, 7, 2);
  sp.AddStatsToOverallValue(2);
  sp.AddStatsToOverallValue(2);
  const SOverallPlayerStats& overall = Core()->m_saveData.m_playerStats[2];
  // Overall sub-entries are numbered in one run across the categories: the 31 kill entries start
  // at 13, so the rally entries start at 13 + 31 = 44.
  EXPECT_EQ(int(overall.m_subEntries[13 + 15]), 6);
  EXPECT_EQ(int(overall.m_subEntries[44 + 7]), 4);
  EXPECT_EQ(int(overall.m_totals[STAT_KILLS]), 6);
}

TEST_F(Stats, RallyEventsOfCountedDeeds) {
  tools::TestPlayer player;
  player.SetPlayerIndex(1);
  RallyModeManager& rally = player.GetRallyModeManager();
  struct Case {
    EGameplayStatCategory category;
    int sub, rallyState, event;
  } cases[] = {{STAT_HITS, 0, 0, 1},
               {STAT_HITS, 6, 0, -1},
               {STAT_KILLS, 0, 0, 6},
               {STAT_KILLS, 30, 0, 15},
               {STAT_KILLS, 5, 0, 2},
               {STAT_KILLS, 5, 1, -1},
               {STAT_HITS, 0, 2, 1},
               {STAT_NEMESIS_ELIMINATED, 0, 0, 3},
               {STAT_SECONDARY_OBJECTIVE, 0, 0, 4},
               {STAT_PLAYER_DEATHS, 0, 0, -1}};
  for (const Case& c : cases) {
    // Each case needs an empty queue, since only slot 0 is examined and an event left by the case
    // before would be taken for this one's. An expected event of -1 means that nothing was queued.
    rally.SetState(RallyModeManager::RALLY_INACTIVE);
    rally.Init(&player);
    // Ready comes from Inactive only, and Active from Ready only.
    if (c.rallyState >= RallyModeManager::RALLY_READY) rally.SetState(RallyModeManager::RALLY_READY);
    if (c.rallyState == RallyModeManager::RALLY_ACTIVE) rally.SetState(RallyModeManager::RALLY_ACTIVE);
    ASSERT_EQ(rally.GetState(), c.rallyState);
    NotifyStatAndRally(&player, c.category, c.sub, 1);
    EXPECT_EQ(rally.GetQueued(0), c.event) << c.category << "/" << c.sub;
  }
  // Four cases are kills, including the one in the ready state that queued no event: the statistic
  // is counted whether or not a rally event follows.
  EXPECT_EQ(GetLevelStats(1).GetStatValue(STAT_KILLS, -1), 4);
  // The queue holds ten events; a null player counts nothing.
  for (int i = 0; i < 12; ++i) NotifyStatAndRally(&player, STAT_HITS, HITS_HEAD, 1);
  EXPECT_EQ(rally.GetNumQueued(), RallyModeManager::kMaxQueued);
  NotifyStatAndRally(nullptr, STAT_KILLS, 5, 1);
  EXPECT_EQ(GetLevelStats(1).GetStatValue(STAT_KILLS, -1), 4);
}

// What soldiers and weapons count in a single-player level goes to the first player's record.
// The settings hand that record out as GetLevelStatsRecordSP() (GetLevelStatsSP is the finished
// level's summary); the counting operations are the same.
TEST_F(Stats, TheSinglePlayersCountsOfShotsAndLossesGoToTheFirstPlayersRecord) {
  GetLevelStats(0).Reset();
  const int weapon = 1;  // a shot's sub-entry is the weapon's class of shot (0 to 4)
  GameplayStatManager sp = GetLevelStatsRecordSP();
  sp.Notify(STAT_SHOTS_FIRED, weapon, 1);
  sp.Notify(STAT_SHOTS_FIRED, weapon, 1);
  sp.Notify(STAT_ALLY_DEATHS, 0, 1);
  sp.Notify(STAT_PLAYER_SQUAD_DEATHS, 0, 1);
  // Fetched anew after the counting, so matching values show that both managers work on one record
  // and not on copies.
  const GameplayStatManager first = GetLevelStats(0);
  EXPECT_EQ(first.GetStatValue(STAT_SHOTS_FIRED, weapon), 2);
  EXPECT_EQ(first.GetStatValue(STAT_ALLY_DEATHS, -1), 1);
  EXPECT_EQ(first.GetStatValue(STAT_PLAYER_SQUAD_DEATHS, -1), 1);
  EXPECT_EQ(GetLevelStats(1).GetStatValue(STAT_SHOTS_FIRED, -1), 0);
}

// --- Names ---

TEST_F(Stats, NameTableHoldsSixtyNamesSortedAndHandsThemOutFromTheLevelsStart) {
  NameManager names;
  // The first ids go in falling, from 1000 down to 941, so the rising order expected below can
  // come only from the sort.
  for (uint32_t i = 0; i < 60; ++i) ASSERT_TRUE(names.AddNewNPCID(1000 - i, i));
  EXPECT_FALSE(names.AddNewNPCID(1, 1));
  names.SortAndSetStart(1, 2);
  EXPECT_EQ(names.GetStartIndex(), 18);
  const NPCID* first = names.GetNewNPCID();
  ASSERT_NE(first, nullptr);
  // Sorted index 0 holds 941, so start index 18 gives 941 + 18 = 959. The pair (997, 3) sits at
  // index 56, has not been handed out and is still available.
  EXPECT_EQ(uint32_t(first->m_first), 1000u - 59u + 18u);
  EXPECT_EQ(names.Find(1000 - 3, 3)->m_available, 1u);
  EXPECT_EQ(names.Find(1000 - 3, 4), nullptr);
}

TEST_F(Stats, UsedUpNamesRepeatTheLastAndAnEmptyTableGivesNone) {
  NameManager names;
  EXPECT_EQ(names.GetNewNPCID(), nullptr);
  names.SortAndSetStart(1, 4);  // start 24, nothing loaded
  EXPECT_EQ(names.GetNewNPCID(), nullptr);
  names.Clear();
  names.AddNewNPCID(5, 50);
  names.AddNewNPCID(7, 70);
  names.SortAndSetStart(0, 0);
  EXPECT_EQ(uint32_t(names.GetNewNPCID()->m_first), 5u);
  EXPECT_EQ(uint32_t(names.GetNewNPCID()->m_first), 7u);
  EXPECT_EQ(uint32_t(names.GetNewNPCID()->m_first), 7u);
  // The third call repeated the last name without counting as a hand-out, so the counter stops at
  // the two names loaded.
  EXPECT_EQ(names.GetHandedOut(), 2);
  // A dead soldier hands its name back: the entry is available again.
  names.Find(5, 50)->m_available = 0;
  names.SetAvailable(5, 50);
  EXPECT_EQ(names.Find(5, 50)->m_available, 1u);
  names.SetAvailable(5, 51);  // no such pair: nothing changes
  // A start past the loaded names gives the last one.
  names.SortAndSetStart(1, 4);
  names.ResetHandedOut();
  EXPECT_EQ(uint32_t(names.GetNewNPCID()->m_first), 7u);
}

TEST_F(Stats, TheCasualtyListMarksWhoIsStillInTheSquadAndCopiesTheNameTable) {
  GameplayStatManager::InitClass();
  NameManager* names = GameplayStatManager::GetNameManager();
  ASSERT_NE(names, nullptr);
  names->Clear();
  names->AddNewNPCID(0x100, 0x71);
  names->AddNewNPCID(0x200, 0x72);
  names->AddNewNPCID(0x300, 0x73);
  names->SortAndSetStart(0, 0);
  // Three soldiers take the level's names in order; the first leaves the squad, the third never
  // joined it.
  tools::LedSquad squad;
  SoldierAI brains[3];
  CSoldierObject soldiers[3] = {CSoldierObject(nullptr), CSoldierObject(nullptr), CSoldierObject(nullptr)};
  for (int i = 0; i < 3; ++i) {
    // Takes the next name from the level's table, so the soldiers get 0x100, 0x200 and 0x300 in
    // loop order.
    soldiers[i].InitNameAndRank();
    if (i < 2) squad.Add(soldiers[i], brains[i]);
  }
  ASSERT_EQ(soldiers[1].GetNameId(), 0x200u);
  tools::LedSquad::Remove(brains[0]);
  squad.Lead();
  EXPECT_EQ(PlayerSquad::Instance()[1], nullptr);
  // The non-zero fill proves that the zero checked in entry 3 was written by ListCasualties and
  // was not there before. The list goes into the profile's career statistics buffer, hence the
  // cast below.
  std::memset(g_GameSettings.GetProfile()->m_careerStats, 0xee, sizeof g_GameSettings.GetProfile()->m_careerStats);
  GameplayStatManager::ListCasualties();
  const auto* list = reinterpret_cast<const SGameplayStats*>(g_GameSettings.GetProfile()->m_careerStats);
  const uint32_t firsts[3] = {0x100, 0x200, 0x300};
  const uint32_t members[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(uint32_t(list->m_entries[i].m_first), firsts[i]) << i;
    EXPECT_EQ(uint32_t(list->m_entries[i].m_squadMember), members[i]) << i;
  }
  EXPECT_EQ(uint32_t(list->m_entries[3].m_first), 0u);  // the rest of the list is empty
  // The squad and the name table outlive this test, so both are emptied before the local soldiers
  // and brains are destroyed.
  PlayerSquad::Shutdown();
  EXPECT_EQ(PlayerSquad::Instance().GetNumSoldiersInSquad(), 0);
  names->Clear();
}

// --- Bonus objectives ---

struct BonusCase {
  const char* what;
  void (*fill)(GameplayStatManager&);
  float healthShortfall;
  // Must be in ascending order, because the flags found are collected upwards and the two vectors
  // are compared element by element.
  std::vector<int> set;
};

void Hits(GameplayStatManager& s, int where, int n) { s.Notify(STAT_HITS, where, n); }

TEST_F(Stats, BonusFlagsFromAStatisticsRecord) {
  // Flag 18 is in each row but the one with a squad death, and flag 6 in each row without a hit.
  // Neighbouring rows mark the limits: a shortfall of 11 sets flag 7 and 10 does not; 15 grenade
  // kills set flag 17 and 14 do not. Hits without shots give accuracy 0, which keeps flags 9 to 11
  // out of the first rows.
  const BonusCase cases[] = {
      {"five head shots", [](GameplayStatManager& s) { Hits(s, HITS_HEAD, 5); }, 0, {0, 2, 18}},
      {"arm and groin", [](GameplayStatManager& s) { Hits(s, HITS_LEFT_ARM, 2), Hits(s, HITS_GROIN, 2); }, 0, {18}},
      {"groin only", [](GameplayStatManager& s) { Hits(s, HITS_GROIN, 3); }, 0, {1, 18}},
      {"left arm only", [](GameplayStatManager& s) { Hits(s, HITS_LEFT_ARM, 3); }, 0, {3, 18}},
      {"left leg only", [](GameplayStatManager& s) { Hits(s, HITS_LEFT_LEG, 3); }, 0, {4, 18}},
      {"right arm only", [](GameplayStatManager& s) { Hits(s, HITS_RIGHT_ARM, 3); }, 0, {5, 18}},
      {"nothing hit, hurt", [](GameplayStatManager&) {}, 11, {6, 7, 18}},
      {"hurt by exactly 10", [](GameplayStatManager&) {}, 10, {6, 18}},
      {"ten tanks", [](GameplayStatManager& s) { s.Notify(STAT_KILLS, KILLS_TANKS, 10); }, 0, {6, 8, 18}},
      {"accuracy 0.75",
       [](GameplayStatManager& s) {
         s.Notify(STAT_SHOTS_FIRED, 0, 4);
         Hits(s, 6, 3);
       },
       0,
       {9, 10, 18}},
      {"accuracy 1",
       [](GameplayStatManager& s) {
         s.Notify(STAT_SHOTS_FIRED, 0, 2);
         Hits(s, 6, 2);
       },
       0,
       {9, 10, 11, 18}},
      {"rallies 5", [](GameplayStatManager& s) { s.Notify(STAT_RALLY_BAR_FILLED, 0, 5); }, 0, {6, 12, 13, 14, 18}},
      {"rallies 3", [](GameplayStatManager& s) { s.Notify(STAT_RALLY_BAR_FILLED, 0, 3); }, 0, {6, 12, 13, 18}},
      {"100 kills", [](GameplayStatManager& s) { s.Notify(STAT_KILLS, 5, 100); }, 0, {6, 15, 16, 18}},
      {"15 grenade kills",
       [](GameplayStatManager& s) { s.Notify(STAT_KILLS, KILLS_STICK_GRENADES, 15); },
       0,
       {6, 17, 18}},
      {"14 grenade kills", [](GameplayStatManager& s) { s.Notify(STAT_KILLS, KILLS_STICK_GRENADES, 14); }, 0, {6, 18}},
      {"a squad death", [](GameplayStatManager& s) { s.Notify(STAT_PLAYER_SQUAD_DEATHS, 0, 1); }, 0, {6}},
  };
  for (const BonusCase& c : cases) {
    stats.Reset();
    c.fill(stats);
    SBonusObjectives flags;
    // Needed for each case, because Evaluate raises flags but does not lower them.
    flags.Reset();
    BonusObjectiveManager::Evaluate(stats, flags, c.healthShortfall);
    std::vector<int> set;
    for (int i = 0; i < SBonusObjectives::kNumFlags; ++i)
      if (flags.m_flags[i] != 0u) set.push_back(i);
    EXPECT_EQ(set, c.set) << c.what;
  }
}

TEST_F(Stats, BonusFlagsAreOnlyEverSetAndLandInTheSaveData) {
  SBonusObjectives* saved = BonusObjectiveManager::GetSaved();
  saved->m_flags[9] = 1;
  saved->m_flags[6] = 0;
  GameplayStatManager sp = GetLevelStatsRecordSP();
  sp.Reset();
  BonusObjectiveManager::EvaluateBonusObjectives(&sp);
  EXPECT_EQ(uint32_t(saved->m_flags[9]), 1u);  // no shots: accuracy flags stay as they were
  EXPECT_EQ(uint32_t(saved->m_flags[6]), 1u);
  // Each flag is a four-byte big-endian value, so the low byte of flag 6 is at offset 27 of the
  // saved block.
  EXPECT_EQ(Core()->m_saveData.m_bonusObjectives[6 * 4 + 3], 1);
}

// Flag 7 reads the scene's player at the level's end: hurt by more than 10 sets it.
TEST_F(Stats, TheHealthShortfallIsTheScenesPlayers) {
  SBonusObjectives* saved = BonusObjectiveManager::GetSaved();
  GameplayStatManager sp = GetLevelStatsRecordSP();
  sp.Reset();
  saved->Reset();
  BonusObjectiveManager::EvaluateBonusObjectives(&sp);  // no player in the scene
  EXPECT_EQ(uint32_t(saved->m_flags[7]), 0u);
  tools::TestPlayer player;
  CScene::AddAvatar(&player);
  // Full health, 10 below the maximum, then just more than 10 below.
  for (float hurt : {0.0f, 10.0f, 0.5f}) {
    // The damage adds up over the rounds: health is 100, then 90, then 89.5. The round that sets
    // the flag has to come last, since later evaluations would not clear it.
    player.ModifyHealth(-hurt);
    BonusObjectiveManager::EvaluateBonusObjectives(&sp);
    EXPECT_EQ(uint32_t(saved->m_flags[7]), player.GetHealth() < 90.0f ? 1u : 0u) << player.GetHealth();
  }
  // The loop's expectation follows whatever health it reads, so this makes sure that the last
  // round really fell below 90.
  EXPECT_EQ(uint32_t(saved->m_flags[7]), 1u);
  // The scene was given the address of a local player and has to let go of it before that object
  // is destroyed.
  CScene::Reset();
}

}  // namespace
