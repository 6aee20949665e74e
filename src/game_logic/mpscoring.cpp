/*
 * Turns kills and points into the multiplayer scores kept in the core game settings. A kill
 * changes the round and cycle records and, under objective 1 in a free-for-all or 2 in a team
 * game, also goes through AddMPPlayerPoints. That changes the score, has UpdateMPPlayerPoints
 * announce milestones and lead changes, then recomputes the ranks and puts them on the HUDs. Ranks
 * and remembered leaders are static state outside the records, so ResetStats leaves them alone and
 * ResetLeaders must be called as well.
 */
#include "game_logic/mpscoring.h"

#include <algorithm>

#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/multiplayernarrator.h"
#include "gamerecords/gamesettings.h"
#include "player/player.h"
#include "scene/scene.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudranking.h"

int MPScoring::s_ranks[4] = {};
int MPScoring::s_leadingTeam = -1;
int MPScoring::s_leadingPlayer = -1;

namespace {

SCoreGameSettings* Core() { return g_GameSettings.Core(); }
// The mask keeps any index inside the four records: -1 lands on record 3, so a caller that must
// reject a bad index has to test it first.
be<int32_t>& Round(int player, int field) { return Core()->m_roundRecords[player & 3][field]; }
be<int32_t>& Cycle(int player, int field) { return Core()->m_cycleRecords[player & 3][field]; }
void Add(be<int32_t>& v, int n) { v = int32_t(v) + n; }
int TeamIndex(ETeam team) { return team == TEAM_2 ? 1 : 0; }
int NumPlayers() { return std::min<int>(Core()->m_numPlayers, 4); }

// Each player's HUD shows its rank.
void ShowRanks(const int ranks[4]) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    Player* player = CScene::GetAvatarPlayer(i);
    CCamera* camera = player ? player->GetCamera() : nullptr;
    hud::HudRanking* ranking = camera && camera->GetHUD() ? camera->GetHUD()->GetRankingDisplay() : nullptr;
    if (ranking) ranking->SetRanking(unsigned(ranks[player->GetPlayerIndex() & 3]));
  }
}

}  // namespace

void MPScoring::ResetStats() {
  Core()->m_teamScores[0] = 0;
  Core()->m_teamScores[1] = 0;
  for (auto& record : Core()->m_roundRecords)
    for (auto& v : record) v = 0;
}

void MPScoring::ResetLeaders() {
  s_leadingTeam = -1;
  s_leadingPlayer = -1;
}

void MPScoring::AddMPPlayerKilled(const MPCombatant& killer, const MPCombatant& victim, int damageType) {
  if (g_bMPEndLevel) return;
  const int k = killer.player;
  const int v = victim.player;
  // Both sides must be real players. Without this test the mask in Round would charge a kill by
  // player -1 to record 3.
  if (k < 0 || k > 3 || v < 0 || v > 3) return;
  const uint32_t objective = g_GameSettings.m_mpObjectiveType;
  bool teamKill = false;
  if (MPUtilities::IsTeamGame()) {
    // Suicide in a team game lands here too, since both sides share a team: the player loses a
    // frag and gains a death.
    if (killer.team == victim.team) {
      teamKill = true;
      Add(Round(k, FRAGS), -1);
      Add(Round(v, DEATHS), 1);
      if (objective == 2) {
        AddMPPlayerPoints(killer, -1);
        // Objective 2 feeds the cycle's team total at once. MultiPlayerLevelEnder::FirstUpdate
        // skips objectives 1 and 2 when it adds round scores, so nothing counts twice.
        Add(Core()->m_teamTotals[TeamIndex(killer.team)], -1);
      }
      Add(Cycle(k, FRAGS), -1);
      Add(Cycle(v, DEATHS), 1);
    } else {
      Add(Round(k, FRAGS), 1);
      if (objective == 2) {
        AddMPPlayerPoints(killer, 1);
        Add(Core()->m_teamTotals[TeamIndex(killer.team)], 1);
      }
      Add(Round(k, KILLS), 1);
      Add(Round(v, DEATHS), 1);
      Add(Cycle(k, FRAGS), 1);
      Add(Cycle(k, KILLS), 1);
      Add(Cycle(v, DEATHS), 1);
    }
  } else if (k == v) {
    Add(Round(k, FRAGS), -1);
    Add(Round(k, DEATHS), 1);
    if (objective == 1) {
      AddMPPlayerPoints(killer, -1);
      Add(Cycle(k, POINTS), -1);
    }
    Add(Cycle(k, FRAGS), -1);
    Add(Cycle(k, DEATHS), 1);
  } else {
    Add(Round(k, FRAGS), 1);
    Add(Round(k, KILLS), 1);
    Add(Round(v, DEATHS), 1);
    if (objective == 1) {
      AddMPPlayerPoints(killer, 1);
      Add(Cycle(k, POINTS), 1);
    }
    Add(Cycle(k, FRAGS), 1);
    Add(Cycle(k, KILLS), 1);
    Add(Cycle(v, DEATHS), 1);
  }
  if (killer.isMPPlayer && k != v && !teamKill && damageType == kGrenadeDamage)
    GetLevelStats(k).Notify(STAT_KILLS, KILLS_STICK_GRENADES, 1);
}

void MPScoring::AddMPPlayerPoints(const MPCombatant& avatar, int n) {
  const int p = avatar.player & 3;
  const bool team = MPUtilities::IsTeamGame();
  be<int32_t>& score = team ? Core()->m_teamScores[TeamIndex(avatar.team)] : Round(p, POINTS);
  Add(score, n);
  const int limit = g_GameSettings.m_scoreLimit;
  // With a limit of 50, the point that makes 40 announces ten to go and then the score. The point
  // that makes 50 announces neither, because both paths stop at the limit.
  if (n > 0 && int32_t(score) > 0) UpdateMPPlayerPoints(avatar, limit);
  if (n > 0 && int32_t(score) < limit) {
    if (team)
      MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::TEAM_SCORED, avatar.team);
    else
      MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::PLAYER_SCORED, p);
  }
  UpdateRankings();
}

void MPScoring::UpdateMPPlayerPoints(const MPCombatant& avatar, int limit) {
  const bool team = MPUtilities::IsTeamGame();
  const int p = avatar.player & 3;
  const int s = team ? int32_t(Core()->m_teamScores[TeamIndex(avatar.team)]) : int32_t(Round(p, POINTS));
  if (s == limit) return;
  static constexpr int kToGo[3] = {10, 5, 1};
  // Just an exact distance matches: a jump from 11 to 9 short of the limit skips the ten-to-go
  // message. The index is added to the first message id, so those ids must follow the order of
  // kToGo.
  for (int i = 0; i < 3; ++i) {
    if (limit != s + kToGo[i]) continue;
    if (team)
      MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::ETeamMsg(NarratorMsg::TEAM_10_TO_LIMIT + i),
                                                        avatar.team);
    else
      MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::EPlayerMsg(NarratorMsg::PLAYER_10_TO_LIMIT + i),
                                                          p);
  }
  // The lead changes hands only when the remembered leader is another side with a lower score.
  if (team) {
    const int me = avatar.team;
    if (s_leadingTeam == me) return;
    // A tie does not take the lead: against a remembered team on 5, reaching 5 changes nothing and
    // reaching 6 takes over. With no leader remembered, the comparison is skipped.
    if (s_leadingTeam >= 1 && s_leadingTeam <= 2 && int32_t(Core()->m_teamScores[s_leadingTeam - 1]) >= s) return;
    s_leadingTeam = me;
    MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::TEAM_LEAD, avatar.team);
  } else {
    if (s_leadingPlayer == p) return;
    if (s_leadingPlayer >= 0 && int32_t(Round(s_leadingPlayer, POINTS)) >= s) return;
    s_leadingPlayer = p;
    MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::PLAYER_LEAD, p);
  }
}

void MPScoring::UpdateRankings() {
  const int players = NumPlayers();
  if (MPUtilities::IsTeamGame()) {
    const int32_t s1 = Core()->m_teamScores[0];
    const int32_t s2 = Core()->m_teamScores[1];
    const int leader = s1 > s2 ? 1 : s2 > s1 ? 2 : 0;
    for (int i = 0; i < players; ++i) {
      // Slots number the teams from 0 but leader from 1, where 0 means a draw that ranks everybody
      // first.
      const int team = Core()->m_slots[i].m_team + 1;
      s_ranks[i] = leader == 0 || team == leader ? 1 : 2;
    }
    ShowRanks(s_ranks);
    return;
  }
  // Equal points share a rank; the next lower score gets the next rank.
  for (int i = 0; i < players; ++i) {
    int higher[4];
    int distinct = 0;
    const int32_t mine = Round(i, POINTS);
    for (int j = 0; j < players; ++j) {
      const int32_t other = Round(j, POINTS);
      // Each higher score is collected once, so points of 7, 7, 5 and 3 give ranks 1, 1, 2 and 3.
      // At most three players can be higher, which fits the array.
      if (other > mine && std::find(higher, higher + distinct, other) == higher + distinct) higher[distinct++] = other;
    }
    s_ranks[i] = 1 + distinct;
  }
  ShowRanks(s_ranks);
}
