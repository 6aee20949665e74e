/*
 * Turns announcer messages into sound aliases and plays them. A broadcast checks its arguments,
 * hashes a name built from them and passes the result to PlaySound, then returns true. The alias
 * functions use 0 to say that no such message exists, and the broadcasts turn that into a debug
 * line and false. The one piece of shared state is the sound hook, which takes the place of the
 * global sound call while it is set.
 */
#include "game_logic/multiplayernarrator.h"

#include <cstdio>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"

void (*MultiPlayerNarrator::s_pfnPlay)(uint32_t) = nullptr;

namespace {

// Aliases are the CRC-32 of their names in the sound data: "mp_nar_<kind>_<message>_<who>".
uint32_t AliasOf(const char* kind, int msg, int who) {
  char name[48];
  std::snprintf(name, sizeof name, "mp_nar_%s_%d_%d", kind, msg, who);
  return Qel::CRC32::CalcString(name);
}

// General messages that have an alias.
constexpr int kGeneralMsgs[] = {0, 2, 3, 4, 5, 7, 8, 9};

bool Unknown() {
  SysPrintMsg("Oops!  MultiPlayerNarrator tried to broadcast a message that doesn't exist.\n");
  return false;
}

}  // namespace

uint32_t MultiPlayerNarrator::TeamAlias(int msg, ETeam team) {
  if (msg < 0 || msg >= NarratorMsg::NUM_TEAM_MSGS) return 0;
  // Any team other than TEAM_1 gets team 2's line: message 16 for TEAM_2 hashes
  // "mp_nar_team_16_2".
  return AliasOf("team", msg, team == TEAM_1 ? 1 : 2);
}

uint32_t MultiPlayerNarrator::PlayerAlias(int msg, int player) {
  if (msg < 0 || msg >= NarratorMsg::NUM_PLAYER_MSGS || player < 0 || player > 3) return 0;
  return AliasOf("player", msg, player);
}

uint32_t MultiPlayerNarrator::GeneralAlias(int msg) {
  // The numbers have gaps, so a range check would not do: 1 and 6 give 0, as 10 does.
  for (int m : kGeneralMsgs)
    if (m == msg) return AliasOf("general", msg, 0);
  return 0;
}

void MultiPlayerNarrator::PlaySound(uint32_t alias) {
  if (s_pfnPlay)
    s_pfnPlay(alias);
  else
    MPUtilities::PlayGlobalSound(int(alias));
}

bool MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::ETeamMsg msg, ETeam team) {
  const uint32_t alias = TeamAlias(msg, team);
  if (alias == 0) return Unknown();
  PlaySound(alias);
  return true;
}

bool MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::EPlayerMsg msg, int player) {
  const uint32_t alias = PlayerAlias(msg, player);
  if (alias == 0) return Unknown();
  PlaySound(alias);
  return true;
}

bool MultiPlayerNarrator::BroadcastBlitzkriegSpecificMessage(NarratorMsg::EBlitzkriegMsg msg, int location,
                                                             ETeam team) {
  if (msg != NarratorMsg::BLITZKRIEG_HILL || location < 0 || location >= kNumHillLocations) return Unknown();
  // The location takes the message's place in the name: location 3 for team 1 hashes
  // "mp_nar_hill_3_1".
  PlaySound(AliasOf("hill", location, team == TEAM_1 ? 1 : 2));
  return true;
}

bool MultiPlayerNarrator::BroadcastGeneralMessage(int msg) {
  const uint32_t alias = GeneralAlias(msg);
  if (alias == 0) return Unknown();
  PlaySound(alias);
  return true;
}
