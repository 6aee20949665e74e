#pragma once
// Multiplayer round scoring over the persistent settings' team scores and the players' round
// and cycle records: kills, points, announcements and rankings.

#include <cstdint>

#include "game_logic/mputilities.h"

// One side of a kill.
struct MPCombatant {
  int player = -1;  // player index 0-3
  ETeam team = TEAM_NONE;
  bool isMPPlayer = true;
};

class MPScoring {
 public:
  enum Record : int { KILLS = 0, DEATHS = 1, FRAGS = 2, POINTS = 3 };
  static constexpr int kGrenadeDamage = 3;

  // Zeroes both team scores and the four round records.
  static void ResetStats();
  // Forgets the last leading team and player (a new objective).
  static void ResetLeaders();
  // The side that last took the lead, -1 for none.
  static int GetLeadingTeam() { return s_leadingTeam; }
  static int GetLeadingPlayer() { return s_leadingPlayer; }
  static void AddMPPlayerKilled(const MPCombatant& killer, const MPCombatant& victim, int damageType);
  static void AddMPPlayerPoints(const MPCombatant& avatar, int points);
  static void UpdateMPPlayerPoints(const MPCombatant& avatar, int limit);
  static void UpdateRankings();
  // The rank shown on each player's HUD after the last UpdateRankings.
  static int GetRank(int player) { return player >= 0 && player < 4 ? s_ranks[player] : 0; }

 private:
  static int s_ranks[4];
  static int s_leadingTeam;
  static int s_leadingPlayer;
};
