#pragma once
// The multiplayer announcer: each message is one sound alias, chosen by team, player or hill
// location, played without a position.

#include <cstdint>

#include "game_logic/mputilities.h"

namespace NarratorMsg {
// Team messages 0-21; 9, 10, 11: 10, 5, 1 points to the limit; 16 won the round; 17 took the
// lead; 20 scored.
enum ETeamMsg : int {
  TEAM_10_TO_LIMIT = 9,
  TEAM_5_TO_LIMIT = 10,
  TEAM_1_TO_LIMIT = 11,
  TEAM_WON = 16,
  TEAM_LEAD = 17,
  TEAM_SCORED = 20,
  NUM_TEAM_MSGS = 22
};
// Player messages 0-10; 0 scored; 5, 6, 7: 10, 5, 1 points to the limit; 8 won; 10 took the lead.
enum EPlayerMsg : int {
  PLAYER_SCORED = 0,
  PLAYER_10_TO_LIMIT = 5,
  PLAYER_5_TO_LIMIT = 6,
  PLAYER_1_TO_LIMIT = 7,
  PLAYER_WON = 8,
  PLAYER_LEAD = 10,
  NUM_PLAYER_MSGS = 11
};
enum EBlitzkriegMsg : int { BLITZKRIEG_HILL = 0 };
enum EGeneralMsg : int {};
}  // namespace NarratorMsg

class MultiPlayerNarrator {
 public:
  static constexpr int kNumHillLocations = 5;

  // Null for an unknown message (with the announcer's debug line).
  static bool BroadcastTeamSpecificMessage(NarratorMsg::ETeamMsg msg, ETeam team);
  static bool BroadcastPlayerSpecificMessage(NarratorMsg::EPlayerMsg msg, int player);
  static bool BroadcastBlitzkriegSpecificMessage(NarratorMsg::EBlitzkriegMsg msg, int location, ETeam team);
  static bool BroadcastGeneralMessage(int msg);
  // Plays one alias without a position (MPUtilities::PlayGlobalSound), or hands it to the sound
  // hook when one is set.
  static void PlaySound(uint32_t alias);

  // The alias of a message, 0 when there is none.
  static uint32_t TeamAlias(int msg, ETeam team);
  static uint32_t PlayerAlias(int msg, int player);
  static uint32_t GeneralAlias(int msg);

  static void SetSoundHook(void (*play)(uint32_t alias)) { s_pfnPlay = play; }

 private:
  static void (*s_pfnPlay)(uint32_t alias);
};
