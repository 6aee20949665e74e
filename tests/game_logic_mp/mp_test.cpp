/*
 * Tests the rules of a multiplayer round from the first kill to the results. Kills and points go
 * through MPScoring into the round and cycle records of the settings, which the rankings and the
 * winner are then read from. The spawn manager counts lives, brings dead players back in waves
 * and, once a team is out, starts the level ender, which runs a timed closing sequence.
 * Announcements are caught by a sound hook that stores their aliases. Times passed to BeginUpdate
 * are frames, at 59.94 to the second.
 */
#include <algorithm>
#include <vector>

#include "corelib/random.h"
#include "fixture.h"
#include "game_logic/frameloop.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/mpscoring.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerlevelender.h"
#include "game_logic/multiplayernarrator.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "game_logic/multiplayerspawnmanager.h"
#include "player/player.h"
#include "scene/scene.h"
#include "sound/busslots.h"
#include "sound/soundman.h"
#include "testing/testplayer.h"
#include "userinterface/vyx/uimanager.h"

using namespace mp_test;

namespace {

// Global because the sound hook is a lambda without captures and can't reach a fixture member.
std::vector<uint32_t> g_played;

// Base for the scoring and round-end tests. The hook stays installed only while a test runs, and
// the alias list starts empty, so an announcement found by Played belongs to the current test.
class Round : public MPTest {
 protected:
  void SetUp() override {
    MPTest::SetUp();
    GameplayStatManager::Startup();
    g_played.clear();
    MultiPlayerNarrator::SetSoundHook([](uint32_t alias) { g_played.push_back(alias); });
    MPScoring::ResetLeaders();
    // The team kill test leaves this at 1, and scoring ignores kills while it is set.
    g_bMPEndLevel = 0;
    Core()->m_numPlayers = 4;
    // Players 0 and 1 on team 1, 2 and 3 on team 2.
    for (int i = 0; i < 4; ++i) Core()->m_slots[i].m_team = uint8_t(i / 2);
    MultiPlayerLevelEnder::InitClass();
  }
  void TearDown() override {
    MultiPlayerNarrator::SetSoundHook(nullptr);
    MPTest::TearDown();
  }
  static int Rec(int player, int field) { return Core()->m_roundRecords[player][field]; }
  static int Cyc(int player, int field) { return Core()->m_cycleRecords[player][field]; }
  // The combatant's team matches the slots, which store it from zero: players 0 and 1 have slot
  // team 0 and TEAM_1, players 2 and 3 slot team 1 and TEAM_2.
  static MPCombatant P(int i) { return MPCombatant{i, i / 2 == 0 ? TEAM_1 : TEAM_2, true}; }
  static bool Played(uint32_t alias) {
    for (uint32_t a : g_played)
      if (a == alias) return true;
    return false;
  }
};

using R = MPScoring::Record;

// With this objective type a kill moves the player's records and both the team's score and its
// total over the cycle.
TEST_F(Round, TeamGameKillsSuicidesAndTeamKills) {
  SetTeamGame(true);
  g_GameSettings.m_mpObjectiveType = 2;
  MPScoring::AddMPPlayerKilled(P(0), P(2), 3);  // enemy, by grenade
  EXPECT_EQ(Rec(0, R::FRAGS), 1);
  EXPECT_EQ(Rec(0, R::KILLS), 1);
  EXPECT_EQ(Rec(2, R::DEATHS), 1);
  EXPECT_EQ(int(Core()->m_teamScores[0]), 1);
  EXPECT_EQ(int(Core()->m_teamTotals[0]), 1);
  EXPECT_EQ(Cyc(0, R::KILLS), 1);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_KILLS, KILLS_STICK_GRENADES), 1);

  // A suicide costs a frag and a team point, taking team 1 from 1 back to 0, and isn't counted in
  // the kill statistics.
  MPScoring::AddMPPlayerKilled(P(1), P(1), 3);  // grenade suicide
  EXPECT_EQ(Rec(1, R::FRAGS), -1);
  EXPECT_EQ(Rec(1, R::DEATHS), 1);
  EXPECT_EQ(int(Core()->m_teamScores[0]), 0);
  EXPECT_EQ(int(Core()->m_teamTotals[0]), 0);
  EXPECT_EQ(GetLevelStats(1).GetStatValue(STAT_KILLS, -1), 0);

  // A team kill costs the killer a frag and his team a point and gives him no kill, while the
  // victim still gets the death.
  MPScoring::AddMPPlayerKilled(P(2), P(3), 0);  // team kill
  EXPECT_EQ(Rec(2, R::FRAGS), -1);
  EXPECT_EQ(Rec(2, R::KILLS), 0);
  EXPECT_EQ(Rec(3, R::DEATHS), 1);
  EXPECT_EQ(Cyc(2, R::FRAGS), -1);
  EXPECT_EQ(int(Core()->m_teamScores[1]), -1);

  // Once the round is ending, kills no longer count: player 0 stays at one.
  g_bMPEndLevel = 1;
  MPScoring::AddMPPlayerKilled(P(0), P(2), 0);
  EXPECT_EQ(Rec(0, R::KILLS), 1);
}

// Player 0 gains a point for the kill and loses it by the suicide, ending at 0 points with one
// kill and two deaths. Players 0 and 1 carry the same team here, yet the kill counts as any other:
// without the team flag the team is not looked at.
TEST_F(Round, FreeForAllKillsAndSuicidesWithKillPoints) {
  SetTeamGame(false);
  g_GameSettings.m_mpObjectiveType = 1;
  MPScoring::AddMPPlayerKilled(P(0), P(1), 0);
  MPScoring::AddMPPlayerKilled(P(0), P(0), 0);
  MPScoring::AddMPPlayerKilled(P(2), P(0), 0);
  EXPECT_EQ(Rec(0, R::FRAGS), 0);
  EXPECT_EQ(Rec(0, R::KILLS), 1);
  EXPECT_EQ(Rec(0, R::DEATHS), 2);
  EXPECT_EQ(Rec(0, R::POINTS), 0);
  EXPECT_EQ(Cyc(0, R::POINTS), 0);
  EXPECT_EQ(Rec(2, R::POINTS), 1);
  EXPECT_EQ(Cyc(2, R::POINTS), 1);
  // Without kill points no points change.
  g_GameSettings.m_mpObjectiveType = 3;
  MPScoring::AddMPPlayerKilled(P(3), P(1), 0);
  EXPECT_EQ(Rec(3, R::POINTS), 0);
  EXPECT_EQ(Rec(3, R::KILLS), 1);
}

// Ranks leave no gaps after a tie: 7, 7 and 3 points give 1, 1 and 2, not 3.
TEST_F(Round, FreeForAllRanksShareTiesAndTeamRanksFollowTheLeader) {
  SetTeamGame(false);
  Core()->m_numPlayers = 3;
  const int points[3] = {7, 7, 3};
  for (int i = 0; i < 3; ++i) Core()->m_roundRecords[i][R::POINTS] = points[i];
  MPScoring::UpdateRankings();
  EXPECT_EQ(MPScoring::GetRank(0), 1);
  EXPECT_EQ(MPScoring::GetRank(1), 1);
  EXPECT_EQ(MPScoring::GetRank(2), 2);

  // Players take the rank of their team. Player 0 still has the 7 points set above but ranks
  // second, because team 2 leads 2 to 0; at 2 to 2 both teams rank first.
  SetTeamGame(true);
  Core()->m_numPlayers = 4;
  Core()->m_teamScores[1] = 2;
  MPScoring::UpdateRankings();
  EXPECT_EQ(MPScoring::GetRank(0), 2);
  EXPECT_EQ(MPScoring::GetRank(3), 1);
  Core()->m_teamScores[0] = 2;
  MPScoring::UpdateRankings();
  EXPECT_EQ(MPScoring::GetRank(0), 1);
  EXPECT_EQ(MPScoring::GetRank(3), 1);
}

TEST_F(Round, PointsAnnounceTheDistanceToTheLimitAndTheLead) {
  SetTeamGame(true);
  g_GameSettings.m_scoreLimit = 20;
  // Written straight into the score, so no announcement comes from it. The lead is announced on
  // the next point although team 1 is already ahead, since SetUp has reset the remembered leaders.
  Core()->m_teamScores[0] = 9;
  MPScoring::AddMPPlayerPoints(P(0), 1);  // team 1 reaches 10
  EXPECT_TRUE(Played(MultiPlayerNarrator::TeamAlias(NarratorMsg::TEAM_10_TO_LIMIT, TEAM_1)));
  EXPECT_TRUE(Played(MultiPlayerNarrator::TeamAlias(NarratorMsg::TEAM_LEAD, TEAM_1)));
  EXPECT_TRUE(Played(MultiPlayerNarrator::TeamAlias(NarratorMsg::TEAM_SCORED, TEAM_1)));
  g_played.clear();
  Core()->m_teamScores[1] = 10;
  MPScoring::AddMPPlayerPoints(P(2), 1);  // team 2 at 11 passes team 1
  EXPECT_TRUE(Played(MultiPlayerNarrator::TeamAlias(NarratorMsg::TEAM_LEAD, TEAM_2)));
  g_played.clear();
  // From 19 the point reaches the limit of 20, where the distance, lead and score messages are all
  // left out.
  Core()->m_teamScores[0] = 19;
  MPScoring::AddMPPlayerPoints(P(0), 1);  // at the limit: nothing but the rankings
  EXPECT_TRUE(g_played.empty());
}

// Each case lists points, kills, objective type and expected winner, with -1 for a draw. With
// points 5, 7, 7 and kills 0, 1, 2, type 0 lets the kills decide for player 2, while type 1 leaves
// the tie a draw. A clear lead, 9 against 7, wins without looking at kills.
TEST_F(Round, RoundWinnerWithTiesAndKillsAsTieBreaker) {
  SetTeamGame(false);
  Core()->m_numPlayers = 3;
  struct Case {
    int points[3], kills[3], objective, winner;
  } cases[] = {
      {{5, 7, 7}, {0, 1, 1}, 0, -1}, {{5, 7, 7}, {0, 1, 2}, 0, 2},  {{5, 7, 7}, {0, 1, 2}, 1, -1},
      {{9, 7, 7}, {0, 1, 2}, 1, 0},  {{0, 0, 0}, {0, 0, 0}, 0, -1},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      Core()->m_roundRecords[i][R::POINTS] = c.points[i];
      Core()->m_roundRecords[i][R::KILLS] = c.kills[i];
    }
    g_GameSettings.m_mpObjectiveType = uint32_t(c.objective);
    // Starting values that no case expects, so the checks also show that both results are written,
    // even when there is no winner.
    ETeam team = TEAM_2;
    int player = 9;
    MPUtilities::GetRoundWinner(&team, &player);
    EXPECT_EQ(team, TEAM_NONE);
    EXPECT_EQ(player, c.winner) << c.points[0] << c.points[1] << c.points[2] << " " << c.objective;
  }
  SetTeamGame(true);
  g_GameSettings.m_mpObjectiveType = 2;
  Core()->m_teamScores[0] = 3;
  Core()->m_teamScores[1] = 4;
  ETeam team = TEAM_NONE;
  // Null is allowed for a result the caller doesn't want.
  MPUtilities::GetRoundWinner(&team, nullptr);
  EXPECT_EQ(team, TEAM_2);
}

// Type 0 hurts only the victim, 1 splits 40 into 20 and 20, 2 sends it all back to the attacker
// and 3 cancels it. Both results start at -1, so one left unwritten would show.
TEST_F(Round, FriendlyFireSplitsDamageByType) {
  struct Case {
    int type;
    float victim, attacker;
  } cases[] = {{0, 40, 0}, {1, 20, 20}, {2, 0, 40}, {3, 0, 0}};
  for (const Case& c : cases) {
    float v = -1, a = -1;
    MPUtilities::SplitFriendlyFire(40.0f, c.type, v, a);
    EXPECT_FLOAT_EQ(v, c.victim) << c.type;
    EXPECT_FLOAT_EQ(a, c.attacker) << c.type;
  }
}

TEST_F(Round, ObjectivesCompleteAtTheirNumber) {
  MultiPlayerObjectivesMgr::InitClass();
  MultiPlayerObjectivesMgr* mgr = MultiPlayerObjectivesMgr::GetInstance(TEAM_1);
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(MultiPlayerObjectivesMgr::GetInstance(TEAM_NONE), nullptr);
  for (uint32_t id = 1; id <= 3; ++id) mgr->AddObjective(id);
  // Two of the three objectives are enough. The flag starts true and must be written false by the
  // first completion.
  mgr->SetNumObjectivesToComplete(2);
  bool all = true;
  mgr->ObjectiveComplete(2, all);
  EXPECT_FALSE(all);
  mgr->ObjectiveComplete(3, all);
  EXPECT_TRUE(all);
  MultiPlayerObjectivesMgr* other = MultiPlayerObjectivesMgr::GetInstance(TEAM_2);
  // A team holds 15 objectives and the sixteenth is dropped. With no number set, all of those held
  // must be completed.
  for (uint32_t id = 1; id <= 16; ++id) other->AddObjective(id);
  EXPECT_EQ(other->GetNumObjectives(), 15);
  EXPECT_EQ(other->GetNumToComplete(), 15);
  MultiPlayerObjectivesMgr::ShutdownClass();
}

// Players 0 and 1 on team 1, 2 and 3 on team 2, as avatars of the scene.
class SpawnPlayer : public tools::TestPlayer {
 public:
  // Only notes the player's index, so a test sees who came back and in which order.
  void Respawn() override { respawned->push_back(GetPlayerIndex()); }
  std::vector<int>* respawned = nullptr;
};

class Spawn : public Round {
 protected:
  // The scene is emptied before the manager is created: InitClass puts the manager into the scene,
  // and a later Reset would take it out again.
  void SetUp() override {
    Round::SetUp();
    SetTeamGame(true);
    CScene::Reset();
    respawned.clear();
    for (int i = 0; i < 4; ++i) {
      players[i].SetPlayerIndex(i);
      players[i].SetTeam(i / 2 == 0 ? TEAM_1 : TEAM_2);
      players[i].respawned = &respawned;
      CScene::AddAvatar(&players[i]);
    }
    MultiPlayerSpawnManager::InitClass();
    mgr = MultiPlayerSpawnManager::GetInstance();
  }
  // The scene is emptied while the players still exist, as it was given pointers to these fixture
  // members.
  void TearDown() override {
    MultiPlayerSpawnManager::ShutdownClass();
    CScene::Reset();
    Round::TearDown();
  }
  void Die(int i) { mgr->OnPlayerDied(&players[i]); }
  std::vector<int> respawned;
  SpawnPlayer players[4];
  MultiPlayerSpawnManager* mgr = nullptr;
};

TEST_F(Spawn, DeadPlayersComeBackTogetherInAWave) {
  ASSERT_TRUE(CScene::IsNodeInScene(*mgr));
  // A wave of two seconds is 2 x 59.94 = 119.88 frames. Player 2 dies 60 frames in and still joins
  // the same wave: 119 frames are not enough, 120 are. Each death takes one of its own team's five
  // lives.
  mgr->Initialize(true, 2.0f, 5, -1, -1);
  Die(0);
  mgr->BeginUpdate(60.0f);
  Die(2);
  EXPECT_TRUE(mgr->WillRespawn(&players[0]));
  EXPECT_FALSE(mgr->WillRespawn(&players[1]));
  EXPECT_EQ(mgr->GetTeamData(TEAM_1).GetLives(), 4);
  EXPECT_EQ(mgr->GetTeamData(TEAM_2).GetLives(), 4);
  EXPECT_EQ(players[2].GetDeaths(), 1);
  mgr->BeginUpdate(59.0f);
  EXPECT_TRUE(respawned.empty());
  mgr->BeginUpdate(1.0f);  // 119.88 frames reached
  EXPECT_EQ(respawned, (std::vector<int>{0, 2}));
  EXPECT_FALSE(mgr->WillRespawn(&players[0]));
}

TEST_F(Spawn, ATeamDeadWithNoLivesLosesTheRoundAndUnlimitedPoolsNever) {
  // -1 lives is an unlimited pool, so even a whole team waiting for its wave isn't beaten.
  mgr->Initialize(true, 1.0f, -1, -1, -1);
  for (int i = 0; i < 4; ++i) Die(i);
  EXPECT_FALSE(mgr->IsTeamDeadWithNoLives(TEAM_1));
  EXPECT_FALSE(mgr->IsTeamDeadWithNoLives(TEAM_2));

  // One life per team, camera 5 for players waiting to return and camera 6 for those who are out.
  // Initialize also forgets the four deaths above, or the wave below would bring back more than
  // player 2.
  mgr->Initialize(true, 100.0f, 1, 5, 6);
  Die(2);  // takes team 2's last life
  Die(3);  // none left
  EXPECT_EQ(players[2].GetStaticCamera(), 5);
  EXPECT_EQ(players[3].GetStaticCamera(), 6);
  EXPECT_FALSE(mgr->IsTeamDeadWithNoLives(TEAM_2));  // player 2 still waits for the wave
  mgr->BeginUpdate(100.0f * 59.94f);
  EXPECT_EQ(respawned, (std::vector<int>{2}));
  Die(2);
  EXPECT_TRUE(mgr->IsTeamDeadWithNoLives(TEAM_2));
  // The manager looks for a beaten team in its update, not at the death itself. It then switches
  // itself off and hands the round to the level ender, with the other team as winner.
  mgr->BeginUpdate(1.0f);
  EXPECT_FALSE(mgr->IsActive());
  ASSERT_TRUE(MultiPlayerLevelEnder::IsRunning());
  MultiPlayerLevelEnder& ender = MultiPlayerLevelEnder::Get();
  EXPECT_TRUE(CScene::IsNodeInScene(ender));
  EXPECT_EQ(ender.GetWinningTeam(), TEAM_1);
  // The first update sets up the closing sequence: the end camera replaces cameras 5 and 6 for
  // every player, and the sound bus and the announcement start.
  ender.BeginUpdate(1.0f);
  EXPECT_TRUE(MultiPlayerLevelEnder::IsUsingStaticCam());
  EXPECT_EQ(ender.GetCameraIndex(), 0);
  for (const SpawnPlayer& p : players) EXPECT_EQ(p.GetStaticCamera(), 0);
  EXPECT_TRUE(IsBusActive(MultiPlayerLevelEnder::kBusDefault));
  EXPECT_TRUE(Played(MultiPlayerNarrator::TeamAlias(NarratorMsg::TEAM_WON, TEAM_1)));
  // 1 + 598 = 599 frames, just short of the end at 599.4.
  ender.BeginUpdate(598.0f);
  EXPECT_TRUE(MultiPlayerLevelEnder::IsRunning());
  // Turned on so that the check below shows the end of the sequence turning it off.
  g_bDrawHUD = 1;
  ender.BeginUpdate(1.0f);  // 600 frames past the 599.4 of the sequence
  EXPECT_FALSE(MultiPlayerLevelEnder::IsRunning());
  EXPECT_FALSE(CScene::IsNodeInScene(ender));
  EXPECT_EQ((g_GameSettings.GetLevelFlags() & LEVELFLAG_WINNINGTEAM) >> LEVELFLAG_WINNINGTEAM_SHIFT, 1u);
  EXPECT_TRUE(g_GameSettings.GetMissionSuccess());
  // The views are the players' own again, the HUD is off and the UI shows the results.
  for (const SpawnPlayer& p : players) EXPECT_FALSE(p.IsStaticCameraInUse());
  EXPECT_FALSE(IsBusActive(MultiPlayerLevelEnder::kBusDefault));
  EXPECT_EQ(g_bDrawHUD, 0);
  EXPECT_EQ(CUIManager::m_eGameStateTo, CUIManager::kMPStatistics) << "the UI comes up on the statistics";
  CUIManager::m_pUIManager->Shutdown();
}

// With waves off the player returns within the death call, and a pool of 0 lives doesn't hold him
// back.
TEST_F(Spawn, AnInactiveManagerRespawnsAtOnce) {
  mgr->Initialize(false, 1.0f, 0, -1, -1);
  Die(1);
  EXPECT_EQ(respawned, (std::vector<int>{1}));
}

// The in-place restart empties the scene: the manager goes back in for the next round, as a new
// level's manager, and is stepped with the scene again.
TEST_F(Spawn, ARestartPutsTheManagerBackIntoTheSceneForTheNextRound) {
  mgr->Initialize(true, 1.0f, 1, -1, -1);
  Die(2);
  Die(3);
  CScene::Reset();
  EXPECT_FALSE(CScene::IsNodeInScene(*mgr));
  // Reset also returns the manager to its unconfigured state: inactive, with unlimited lives and
  // no one waiting, so the old round's deaths can't bring players into the new one.
  MultiPlayerSpawnManager::Reset();
  EXPECT_TRUE(CScene::IsNodeInScene(*mgr));
  EXPECT_FALSE(mgr->IsActive());
  EXPECT_EQ(mgr->GetTeamData(TEAM_2).GetLives(), -1);
  EXPECT_FALSE(mgr->WillRespawn(&players[2]));
  MultiPlayerSpawnManager::Reset();  // a second restart adds it once
  // The manager is the root's first child with no sibling after it, so the second Reset hasn't
  // linked it twice.
  EXPECT_EQ(CScene::GetRoot()->m_pFirstChild, mgr);
  EXPECT_EQ(mgr->m_pNextSibling, nullptr);

  // The scene reset removed the avatars as well, so they go back in before the round starts.
  for (SpawnPlayer& p : players) CScene::AddAvatar(&p);
  mgr->Initialize(true, 0.1f, 1, -1, -1);  // the round's object configures it again
  Die(1);
  // Stepped through the scene rather than directly, which works only if the manager is really
  // linked in.
  CScene::Update(6.0f);  // a wave after 5.994 frames
  EXPECT_EQ(respawned, (std::vector<int>{1}));
}

// A round end cut short by a restart leaves without its results, and the next round can end.
TEST_F(Spawn, ARestartCutsARunningRoundEndShortAndTheNextRoundEndsAgain) {
  MultiPlayerLevelEnder::Reset();  // nothing running: nothing happens
  EXPECT_FALSE(MultiPlayerLevelEnder::IsRunning());
  // The length is given in frames: 299.7 is five seconds.
  MultiPlayerLevelEnder::AddToSceneGraph(TEAM_1, -1, 299.7f, true, true);
  MultiPlayerLevelEnder& ender = MultiPlayerLevelEnder::Get();
  ender.BeginUpdate(1.0f);
  ASSERT_TRUE(MultiPlayerLevelEnder::IsUsingStaticCam());
  ASSERT_TRUE(IsBusActive(MultiPlayerLevelEnder::kBusDefault));
  g_bDrawHUD = 1;
  MultiPlayerLevelEnder::Reset();
  EXPECT_FALSE(MultiPlayerLevelEnder::IsRunning());
  EXPECT_FALSE(MultiPlayerLevelEnder::IsUsingStaticCam());
  EXPECT_FALSE(CScene::IsNodeInScene(ender));
  for (const SpawnPlayer& p : players) EXPECT_FALSE(p.IsStaticCameraInUse());
  EXPECT_FALSE(IsBusActive(MultiPlayerLevelEnder::kBusDefault));
  // Unlike a sequence that runs out, a cut one sets no mission success and leaves the HUD as it
  // was, while camera, bus and scene node are still given back.
  EXPECT_FALSE(g_GameSettings.GetMissionSuccess());
  EXPECT_EQ(g_bDrawHUD, 1);

  MultiPlayerLevelEnder::AddToSceneGraph(TEAM_2, -1, 299.7f, true, true);
  EXPECT_TRUE(MultiPlayerLevelEnder::IsRunning());
  EXPECT_TRUE(CScene::IsNodeInScene(ender));
  EXPECT_EQ(ender.GetWinningTeam(), TEAM_2);
}

// Objective type 3 gives no points for kills, so the scores 4 and 2 reach the cycle totals only
// here. In the kill test the totals rise with each kill instead.
TEST_F(Round, TheRoundEndStartsOnceAndAddsNonKillScoresToTheCycle) {
  SetTeamGame(true);
  g_GameSettings.m_mpObjectiveType = 3;
  Core()->m_teamScores[0] = 4;
  Core()->m_teamScores[1] = 2;
  MultiPlayerLevelEnder::AddToSceneGraph(TEAM_1, -1, 10.0f, false, true);
  // Refused because a sequence is already running: the first winner stands.
  MultiPlayerLevelEnder::AddToSceneGraph(TEAM_2, -1, 10.0f, false, true);
  EXPECT_EQ(MultiPlayerLevelEnder::Get().GetWinningTeam(), TEAM_1);
  MultiPlayerLevelEnder::Get().BeginUpdate(1.0f);
  EXPECT_EQ(int(Core()->m_teamTotals[0]), 4);
  EXPECT_EQ(int(Core()->m_teamTotals[1]), 2);
  EXPECT_EQ(MultiPlayerLevelEnder::Get().GetMessageId(), MultiPlayerLevelEnder::kTextTeam1Won);
  MultiPlayerLevelEnder::Get().BeginUpdate(10.0f);
  EXPECT_FALSE(MultiPlayerLevelEnder::IsRunning());
}

// The free-for-all winner's end camera is drawn from the program's seeded generator: a seed
// replays its choices, and the seeds between them show both cameras.
TEST_F(Round, TheFreeForAllEndCameraFollowsTheSeed) {
  SetTeamGame(false);
  // The seed is set before the sequence starts, as the camera is drawn during it. Each call runs
  // the sequence to its end (1 + 10 frames against a length of 10), because the next start would
  // be refused while one is running.
  auto cameraFor = [](uint32_t seed) {
    MathFunSRandom(seed);
    MultiPlayerLevelEnder::AddToSceneGraph(TEAM_NONE, 1, 10.0f, false, true);
    MultiPlayerLevelEnder& ender = MultiPlayerLevelEnder::Get();
    ender.BeginUpdate(1.0f);
    const int camera = ender.GetCameraIndex();
    ender.BeginUpdate(10.0f);
    EXPECT_FALSE(MultiPlayerLevelEnder::IsRunning());
    return camera;
  };
  std::vector<int> first, again;
  for (uint32_t seed = 1; seed <= 6; ++seed) first.push_back(cameraFor(seed));
  for (uint32_t seed = 1; seed <= 6; ++seed) again.push_back(cameraFor(seed));
  EXPECT_EQ(first, again);
  EXPECT_NE(std::count(first.begin(), first.end(), 0), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), 1), 0);
}

// Each call names something out of range or unassigned; player 4 is one past the four in the
// round. The result tells whether a sound was started, as general message 9 shows.
TEST_F(Round, UnknownAnnouncerMessagesPlayNothing) {
  EXPECT_FALSE(MultiPlayerNarrator::BroadcastGeneralMessage(1));
  EXPECT_FALSE(MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::ETeamMsg(22), TEAM_1));
  EXPECT_FALSE(MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::PLAYER_WON, 4));
  EXPECT_TRUE(g_played.empty());
  EXPECT_TRUE(MultiPlayerNarrator::BroadcastGeneralMessage(9));
  EXPECT_NE(MultiPlayerNarrator::TeamAlias(0, TEAM_1), MultiPlayerNarrator::TeamAlias(0, TEAM_2));
}

}  // namespace
