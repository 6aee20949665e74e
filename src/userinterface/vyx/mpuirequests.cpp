/*
 * Answers the questions the multiplayer movies ask, turning player slots, mini-profiles, game
 * settings, cycle tables and match records into named replies. Each handler reads its arguments
 * from the decoder, checks them through the shared mpui helpers and returns an encoder holding the
 * reply name followed by its values. Most only read state, but the statistics requests also write
 * it: they pick the winning player and set or clear the flag that GetWinner depends on. A screen
 * therefore has to ask for statistics before it asks for the winner. Numbers sent to the movies
 * are mostly 1-based, while slots and tables count from 0.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game_logic/mpscoring.h"
#include "input/inputmanager.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/mpuihandler_local.h"
#include "userinterface/vyx/uimanagercommands_local.h"

namespace {

using namespace mpui;

// ---- Statistics.

// One entry per player over round or match records, sorted, as the statistics screen lists them.
URLEncoder StatsReply(const char* name, const be<int32_t> (&records)[4][4], const be<int32_t> (&teams)[2]) {
  // NumPlayers is capped at kNumPlayers, so the entries fit this array however large the stored
  // player count is.
  StatsEntry entries[Handler::kNumPlayers] = {};
  const int count = NumPlayers();
  for (int p = 0; p < count; ++p) {
    // The mask keeps the index within the two-element teams array whatever the slot holds.
    const int team = Slot(p).m_team & 1;
    // In a team game the key is the team's score, so teammates tie and stand together. With team
    // scores {3, 5}, the players of team 1 all get key 5 and come before those of team 0. Without
    // teams the key is the player's own points. The kills come from the player's own record in
    // both cases.
    entries[p] = {IsTeamGame() ? int32_t(teams[team]) : int32_t(records[p][MPScoring::POINTS]),
                  int32_t(records[p][MPScoring::KILLS]), p};
  }
  // Cleared before sorting so that a value left by an earlier statistics request cannot carry over
  // into this one.
  Handler::m_bStatsSortingChangedData = false;
  // Stable: entries the comparison finds equal stay in slot order.
  std::stable_sort(entries, entries + count,
                   [](const StatsEntry& a, const StatsEntry& b) { return Handler::StatsSort(&a, &b) < 0; });
  URLEncoder reply = Named(name);
  // The movie receives a flat run of four values per player: team label, name, key and kills. Four
  // players give 16 values, so adding or reordering a value shifts everything the movie reads
  // after it.
  for (int i = 0; i < count; ++i) {
    const int player = entries[i].player;
    reply.AppendValue(IsTeamGame() ? (Slot(player).m_team == 1 ? "$Axis" : "$Allies") : "-----");
    reply.AppendValue(Terminated(g_GameSettings.GetMPPlayerName(player), sizeof(SMPProfile::m_name)).c_str());
    reply.AppendValue(entries[i].key);
    reply.AppendValue(entries[i].kills);
  }
  // The first entry after sorting becomes the winner that GetWinner names in a game without teams.
  // With no players the previous winner stays, because entries[0] would then be only a zeroed
  // placeholder for slot 0.
  if (count > 0) Handler::m_iWinner = entries[0].player;
  return reply;
}

// The name of a map-cycle entry by position, or an empty string when the cycle has no such entry.
// The tour screen asks for fixed positions up to 8, which a shorter cycle does not reach.
std::string EntryName(int entry) {
  const MapCycle& cycle = MapCycle::Get();
  return entry >= 0 && entry < cycle.m_numEntries
             ? Terminated(cycle.m_entries[entry].m_name, sizeof cycle.m_entries[entry].m_name)
             : std::string();
}

}  // namespace

// ---- Player requests.

URLEncoder CMPUIHandler::GetNumPlayers(URLDecoder&) { return IntReply("VYX_LOADVAR_GetNumPlayers", NumPlayers()); }

// The range check covers all four slots, not just the joined players, so a slot beyond the current
// player count still answers with its stored pad.
URLEncoder CMPUIHandler::GetPlayerCtrlID(URLDecoder& request) {
  int player = 0;
  const char* name = "VYX_LOADVAR_GetPlayerCtrlID";
  return RequestPlayer(request, player) ? IntReply(name, Slot(player).m_pad) : Named(name);
}

URLEncoder CMPUIHandler::GetPlayerScreenID(URLDecoder& request) {
  int player = 0;
  const char* name = "VYX_LOADVAR_GetPlayerScreenID";
  return RequestPlayer(request, player) ? IntReply(name, Slot(player).m_screen) : Named(name);
}

// The reverse of GetPlayerCtrlID. Only joined players are searched, the lowest matching slot wins,
// and -1 means that no joined player holds the pad.
URLEncoder CMPUIHandler::GetPlayerIDFromCtrlID(URLDecoder& request) {
  const int pad = request.ItemOr(1, -1);
  int found = -1;
  for (int p = 0; p < NumPlayers() && found < 0; ++p)
    if (Slot(p).m_pad == pad) found = p;
  return IntReply("VYX_LOADVAR_GetPlayerIDFromCtrlID", found);
}

// Same search as for pads, but by screen: the first joined player's slot, or -1.
URLEncoder CMPUIHandler::GetPlayerIDFromScreenID(URLDecoder& request) {
  const int screen = request.ItemOr(1, -1);
  int found = -1;
  for (int p = 0; p < NumPlayers() && found < 0; ++p)
    if (Slot(p).m_screen == screen) found = p;
  return IntReply("VYX_LOADVAR_GetPlayerIDFromScreenID", found);
}

URLEncoder CMPUIHandler::GetPauseCtrlID(URLDecoder&) { return IntReply("VYX_LOADVAR_GetPauseCtrlID", m_iPauseCtrlID); }

URLEncoder CMPUIHandler::GetPlayerProfile(URLDecoder& request) {
  int player = 0;
  const char* name = "VYX_LOADVAR_GetPlayerProfile";
  return RequestPlayer(request, player) ? IntReply(name, Slot(player).m_profile) : Named(name);
}

// Sends all eight names in index order, so a name's position in the reply is its profile index.
// Terminated stops at the size of the field, so a name that fills it without a closing zero is not
// read past its end.
URLEncoder CMPUIHandler::GetMiniProfileList(URLDecoder&) {
  URLEncoder reply = Named("VYX_LOADVAR_GetMiniProfileList");
  for (int i = 0; i < kNumMiniProfiles; ++i)
    reply.AppendValue(Terminated(MiniProfile(i).m_name, sizeof(SMPProfile::m_name)).c_str());
  return reply;
}

// A profile is taken when any joined player's slot refers to it, including the player who is
// asking. The request accepts only 0-7, so a slot holding kNoProfile (8) never makes a profile
// look taken.
URLEncoder CMPUIHandler::IsMiniProfileAvailable(URLDecoder& request) {
  int profile = 0;
  const char* name = "VYX_LOADVAR_IsMiniProfileAvailable";
  if (!RequestProfile(request, profile)) return Named(name);
  bool used = false;
  for (int p = 0; p < NumPlayers(); ++p) used = used || Slot(p).m_profile == profile;
  return IntReply(name, used ? 0 : 1);
}

// Reading the flag does not clear it, so repeated requests keep giving the same answer until other
// code changes it.
URLEncoder CMPUIHandler::AreMiniProfilesDirty(URLDecoder&) {
  return IntReply("VYX_LOADVAR_AreMiniProfilesDirty", m_bAreMiniProfilesDirty ? 1 : 0);
}

// Item 1 is a mini-profile index (0-7), not a player slot. The two controller requests for a
// player below take the same kind of index.
URLEncoder CMPUIHandler::GetPlayerName(URLDecoder& request) {
  int profile = 0;
  const char* name = "VYX_LOADVAR_GetPlayerName";
  if (!RequestProfile(request, profile)) return Named(name);
  return TextReply(name, Terminated(MiniProfile(profile).m_name, sizeof(SMPProfile::m_name)).c_str());
}

URLEncoder CMPUIHandler::GetCtrlConfigs(URLDecoder&) {
  URLEncoder reply = Named("VYX_LOADVAR_GetCtrlConfigs");
  for (int i = 0; i < g_inputMgr.GetNumDefinitions(); ++i) reply.AppendValue(ControllerConfigName(i));
  return reply;
}

URLEncoder CMPUIHandler::GetPlayerCtrlConfig(URLDecoder& request) {
  int profile = 0;
  const char* name = "VYX_LOADVAR_GetPlayerCtrlConfig";
  return RequestProfile(request, profile) ? IntReply(name, MiniProfile(profile).m_controllerConfig) : Named(name);
}

URLEncoder CMPUIHandler::GetPlayerCtrlOptions(URLDecoder& request) {
  int profile = 0;
  URLEncoder reply = Named("VYX_LOADVAR_GetPlayerCtrlOptions");
  if (!RequestProfile(request, profile)) return reply;
  const SControllerOptions& options = MiniProfile(profile).m_options;
  reply.AppendValue(int(options.m_invertLook));
  reply.AppendValue(int(options.m_vibration));
  // Sensitivities go out as whole percentages, 0.75 as 75. Rounding matters because a product that
  // lands just under 75 would be cut to 74 by a plain conversion to int.
  reply.AppendValue(int(std::lround(options.m_sensitivity * 100.0f)));
  reply.AppendValue(int(std::lround(options.m_sensitivity2 * 100.0f)));
  return reply;
}

// The stored team is 0 or 1 and the movie gets 1 for Allies or 2 for Axis, the same numbers that
// GetWinningTeam uses for the side that won.
URLEncoder CMPUIHandler::GetPlayerTeam(URLDecoder& request) {
  int player = 0;
  const char* name = "VYX_LOADVAR_GetPlayerTeam";
  return RequestPlayer(request, player) ? IntReply(name, Slot(player).m_team + 1) : Named(name);
}

// Adding 1 turns the stored class into its position in the GetClassList reply: stored 0 answers 1,
// the infantry entry.
URLEncoder CMPUIHandler::GetPlayerClass(URLDecoder& request) {
  int player = 0;
  const char* name = "VYX_LOADVAR_GetPlayerClass";
  return RequestPlayer(request, player) ? IntReply(name, Slot(player).m_class + 1) : Named(name);
}

URLEncoder CMPUIHandler::GetClassList(URLDecoder&) {
  URLEncoder reply = Named("VYX_LOADVAR_GetClassList");
  for (const char* name : kClassNames) reply.AppendValue(name);
  return reply;
}

URLEncoder CMPUIHandler::GetSkinList(URLDecoder& request) {
  URLEncoder reply = Named("VYX_LOADVAR_GetSkinList");
  // Team 1 selects the first row of skin names; any other number, or a missing item, selects the
  // second.
  const int team = request.ItemOr(1, 0) == 1 ? 0 : 1;
  for (const char* key : kSkinNames[team]) {
    // TextOrLabel may return a pointer into this string when the string table has no text, so it
    // has to stay alive until AppendValue has run.
    std::string label;
    reply.AppendValue(TextOrLabel(key, label));
  }
  return reply;
}

URLEncoder CMPUIHandler::GetPlayerSkin(URLDecoder& request) {
  int player = 0;
  URLEncoder reply = Named("VYX_LOADVAR_GetPlayerSkin");
  if (!RequestPlayer(request, player)) return reply;
  char text[16];
  // The skin is a 32-bit key, sent as unsigned text. Keys such as 0xd3b29318 exceed the int range
  // and would come out negative through the integer form of AppendValue.
  std::snprintf(text, sizeof text, "%u", unsigned(Slot(player).m_skin));
  reply.AppendValue(text);
  return reply;
}

// ---- Objective and map requests.

URLEncoder CMPUIHandler::GetObjectiveSpinnerObjectiveID(URLDecoder& request) {
  const char* name = "VYX_LOADVAR_GetObjectiveSpinnerObjectiveID";
  // Entry 1 is the please-select line and answers 1; a missing item counts as 0 and answers the
  // same.
  if (request.ItemOr(1, 0) < 2) return IntReply(name, 1);
  const UICustomObjectiveType* objective = SpinnerObjective(request, SpinnerTablesAreAxisAllies());
  // Entry 2 is record 0 of the table. The reply is the objective kind plus 2, so kind 0 answers 2
  // and cannot be confused with the please-select answer 1.
  return objective ? IntReply(name, objective->m_variation + 2) : Named(name);
}

URLEncoder CMPUIHandler::GetMapSpinnerMapID(URLDecoder& request) {
  const char* name = "VYX_LOADVAR_GetMapSpinnerMapID";
  if (request.ItemOr(1, 0) < 2) return IntReply(name, 1);
  const UICustomObjectiveType* objective = SpinnerObjective(request, SpinnerTablesAreAxisAllies());
  const int map = request.ItemOr(2, 0);
  // Item 2 is a 1-based map slot, checked against 1-16 before it indexes the objective's levels.
  if (!objective || map < 1 || map > kNumCustomMapSlots) return Named(name);
  const std::string level = Terminated(objective->m_levels[map - 1], sizeof objective->m_levels[0]);
  // Level "2_51" answers 2, the first number after the please-select answer 1. GetTowMapsImageIDs
  // subtracts 50 instead and so gives 1 for the same level.
  return IntReply(name, LevelNumber(level.c_str()) - 49);
}

URLEncoder CMPUIHandler::GetIsObjectiveSupportingScoreToWin(URLDecoder& request) {
  const char* name = "VYX_LOADVAR_GetIsObjectiveSupportingScoreToWin";
  const UICustomObjectiveType* objective = SpinnerObjective(request, SpinnerTablesAreAxisAllies());
  if (!objective) return Named(name);
  // Kinds 0, 2 and 3 have no score to win and answer 0; every other kind answers 1. The
  // please-select entry finds no record and has already been answered without a value.
  const bool without = std::find(std::begin(kKindsWithoutScore), std::end(kKindsWithoutScore),
                                 objective->m_variation) != std::end(kKindsWithoutScore);
  return IntReply(name, without ? 0 : 1);
}

URLEncoder CMPUIHandler::GetObjectiveDefaultScoreToWin(URLDecoder& request) {
  const char* name = "VYX_LOADVAR_GetObjectiveDefaultScoreToWin";
  const UICustomObjectiveType* objective = SpinnerObjective(request, ListTablesAreAxisAllies());
  if (!objective) return Named(name);
  // Stays 0 for a kind that kDefaultScores does not list; kind 8, for example, answers 10.
  int score = 0;
  for (const ScoreToWin& entry : kDefaultScores)
    if (entry.kind == objective->m_variation) score = entry.score;
  return IntReply(name, score);
}

URLEncoder CMPUIHandler::GetWinningTeam(URLDecoder&) { return IntReply("VYX_LOADVAR_GetWinningTeam", TourState()); }

URLEncoder CMPUIHandler::GetGameType(URLDecoder&) { return IntReply("mpGameType", m_iGameType); }
URLEncoder CMPUIHandler::GetTOW(URLDecoder&) { return IntReply("mpTOW", m_iTOW); }
URLEncoder CMPUIHandler::GetObjective(URLDecoder&) { return IntReply("mpObjective", m_iObjective); }

// Position i in this list is tour i + 1, the 1-based number that m_iTOW holds and
// GetTOWDescription looks up.
URLEncoder CMPUIHandler::GetTOWs(URLDecoder&) {
  URLEncoder reply = Named("MP_TOWs");
  for (unsigned i = 0; m_pTowCycles && i < m_nbTowCycles; ++i)
    reply.AppendValue(Terminated(m_pTowCycles[i].m_description, sizeof m_pTowCycles[i].m_description).c_str());
  return reply;
}

// The description of the chosen tour of war (1-based), as the objective cycles give theirs.
URLEncoder CMPUIHandler::GetTOWDescription(URLDecoder&) {
  // Cycle returns null for a number outside 1 to the count, so a choice of 0 gives the reply name
  // alone.
  const UITowCycle* tour = Cycle(m_pTowCycles, m_nbTowCycles, m_iTOW);
  return tour ? TextReply("mpTOWDescription", Terminated(tour->m_image, sizeof tour->m_image).c_str())
              : Named("mpTOWDescription");
}

URLEncoder CMPUIHandler::GetObjectivesList(URLDecoder&) {
  const bool axisAllies = ListTablesAreAxisAllies();
  const UIObjectivesCycle* table = axisAllies ? m_pAxisAlliesCycles : m_pLightEncountersCycles;
  const unsigned count = axisAllies ? m_nbAxisAlliesCycles : m_nbLightEncountersCycles;
  URLEncoder reply = Named("mpObjectivesList");
  for (unsigned i = 0; table && i < count; ++i)
    reply.AppendValue(Terminated(table[i].m_description, sizeof table[i].m_description).c_str());
  return reply;
}

URLEncoder CMPUIHandler::GetObjectiveDescription(URLDecoder&) {
  const UIObjectivesCycle* cycle = Cycle(m_pAxisAlliesCycles, m_nbAxisAlliesCycles, m_iObjective);
  return cycle ? TextReply("mpObjectiveDescription", Terminated(cycle->m_image, sizeof cycle->m_image).c_str())
               : Named("mpObjectiveDescription");
}

URLEncoder CMPUIHandler::GetCustomObjectivesList(URLDecoder&) {
  const CustomTable table = CustomObjectives(ListTablesAreAxisAllies());
  URLEncoder reply = Named("mpCustomObjectivesList");
  // This line is entry 1, which moves record i to entry i + 2. SpinnerObjective subtracts 2 to get
  // back to the record, so the two must change together.
  reply.AppendValue("$MP_PleaseSelect");
  for (unsigned i = 0; table.records && i < table.count; ++i)
    reply.AppendValue(Terminated(table.records[i].m_description, sizeof table.records[i].m_description).c_str());
  return reply;
}

URLEncoder CMPUIHandler::GetMapsForCustomObjectiveList(URLDecoder& request) {
  URLEncoder reply = Named("mpMapsForCustomObjective");
  if (request.ItemOr(1, 0) == 1) {
    reply.AppendValue("$MP_Please_Select_Objective");
    return reply;
  }
  // A missing or out-of-range entry gives null, and the loop then adds nothing.
  const UICustomObjectiveType* objective = SpinnerObjective(request, ListTablesAreAxisAllies());
  for (int i = 0; objective && i < kNumCustomMapSlots; ++i) {
    const std::string map = Terminated(objective->m_levels[i], sizeof objective->m_levels[i]);
    // Unused map slots are skipped, so the reply may hold fewer than 16 lines.
    if (map.empty()) continue;
    // Two labels separated by a space: level "2_52" gives "$MP_Level_2_52_Name " followed by its
    // size label, which is empty for a level outside 51-66.
    const std::string text = "$MP_Level_" + map + "_Name " + LevelSizeLabel(map.c_str());
    reply.AppendValue(text.c_str());
  }
  return reply;
}

URLEncoder CMPUIHandler::GetIsTeamBasedGame(URLDecoder&) { return IntReply("mpIsTeamBasedGame", IsTeamGame() ? 1 : 0); }

URLEncoder CMPUIHandler::GetFriendlyFire(URLDecoder&) {
  // The shift is not followed by a mask, so the comparisons below work only while no other flag
  // lies above the friendly-fire bits. Mode 0 answers 1, mode 2 answers 3 and any other value
  // answers 2.
  const uint32_t mode = Core().m_gameFlags >> SCoreGameSettings::kFriendlyFireShift;
  return IntReply("mpFriendlyFire", mode == 0 ? 1 : mode == 2 ? 3 : 2);
}

URLEncoder CMPUIHandler::GetMaxTime(URLDecoder&) {
  const uint8_t* found = std::find(std::begin(kTimeLimits), std::end(kTimeLimits), Core().m_timeLimit);
  // The answer is the position in kTimeLimits plus 1: 45 minutes is at index 6 and answers 7.
  return IntReply("mpMaxTime", found != std::end(kTimeLimits) ? int(found - kTimeLimits) + 1 : kUnlistedTimeChoice);
}

URLEncoder CMPUIHandler::GetMaxRespawns(URLDecoder&) {
  // Choices go in steps of five and the division rounds down: 10 and 12 both answer 2. Limits
  // below 5 would give 0 and are raised to the first choice.
  const int choice = Core().m_fragLimit / 5;
  return IntReply("mpMaxRespawns", choice == 0 ? 1 : choice);
}

// ---- Tour-of-war and round requests.

URLEncoder CMPUIHandler::GetTowMapsImageIDs(URLDecoder&) {
  URLEncoder reply = Named("VYX_LOADVAR_GetTowMapsImageIDs");
  // Level "2_53" answers 3. A missing entry still adds a value, -50, so the five positions keep
  // lining up with the pictures.
  for (int entry : kTowPictureEntries) reply.AppendValue(LevelNumber(EntryName(entry).c_str()) - 50);
  return reply;
}

URLEncoder CMPUIHandler::GetTowMapsImageNames(URLDecoder&) {
  URLEncoder reply = Named("VYX_LOADVAR_GetTowMapsImageNames");
  for (int entry : kTowPictureEntries) reply.AppendValue(("$MP_Level_" + EntryName(entry) + "_Name").c_str());
  return reply;
}

URLEncoder CMPUIHandler::GetTowNextTransitionID(URLDecoder&) {
  const char* name = "VYX_LOADVAR_GetTowNextTransitionID";
  const int state = TourState();
  const GameSettings::MapCycleEntry* current = MapCycle::Get().GetCurrentEntry();
  // Without a winning side or a current entry there is no branch to follow, and the reply is the
  // text "0".
  if ((state != 1 && state != 2) || !current) return TextReply(name, "0");
  // Each cycle entry names two successors, one for each side that can win, so the round's result
  // decides which transition is shown.
  return IntReply(name, state == 1 ? current->m_nextTeam1 : current->m_nextTeam2);
}

URLEncoder CMPUIHandler::GetTowRoundsCounter(URLDecoder&) {
  // With 2 rounds played the text is "Round 3 of 7"; once a side has won the round it becomes
  // "Round 4 of 7".
  char text[48];
  std::snprintf(text, sizeof text, "Round %d of %d", MapCycle::Get().m_roundsPlayed + (TourState() != 0 ? 2 : 1),
                kTourOfWarRounds);
  return TextReply("VYX_LOADVAR_GetTowRoundsCounter", text);
}

URLEncoder CMPUIHandler::GetRoundDescription(URLDecoder&) {
  URLEncoder reply = Named("VYX_LOADVAR_GetRoundDescription");
  const GameSettings::MapCycleEntry* current = MapCycle::Get().GetCurrentEntry();
  if (!current) return reply;
  // The three values are string-table labels in a fixed order: the map's name, then the
  // objective's name and its description, both built from the entry's objective kind.
  const std::string level = Terminated(current->m_name, sizeof current->m_name);
  reply.AppendValue(("$MP_Level_" + level + "_Name").c_str());
  const std::string kind = std::to_string(current->m_variation);
  reply.AppendValue(("$MP_Objective_" + kind + "_Name").c_str());
  reply.AppendValue(("$MP_Objective_" + kind + "_Description").c_str());
  return reply;
}

URLEncoder CMPUIHandler::GetWinner(URLDecoder&) {
  const char* name = "VYX_LOADVAR_GetWinner";
  if (!m_bShowWinner) return Named(name);
  // The draw has to be tested before the teams, because the team answer names the Allies for every
  // state other than 2.
  if (g_GameSettings.m_roundDrawn) return TextReply(name, "$MP_Tied");
  if (IsTeamGame()) return TextReply(name, TourState() == 2 ? "$MP_Axis_Wins" : "$MP_Allies_Wins");
  // m_iWinner comes from the last sorted statistics; a value that is not a slot gives no winner
  // text.
  if (!ValidPlayer(m_iWinner)) return Named(name);
  std::string label;
  const std::string text = Terminated(g_GameSettings.GetMPPlayerName(m_iWinner), sizeof(SMPProfile::m_name)) + " " +
                           TextOrLabel("MP_Wins", label);
  return TextReply(name, text.c_str());
}

URLEncoder CMPUIHandler::GetStats(URLDecoder& request) {
  // From here on GetWinner gives an answer; GetFinalStats may turn it off again.
  m_bShowWinner = true;
  // For a single-map cycle the round statistics are skipped: StatsProceed runs at once and the
  // reply has no values. The flag is cleared only afterwards, so StatsProceed still sees it set,
  // and the next request lists statistics normally. No sorting happens on this path, so m_iWinner
  // is left as it was.
  if (m_bShowFinalStatsOnly) {
    StatsProceed(request);
    m_bShowFinalStatsOnly = false;
    return Named("VYX_LOADVAR_GetStats");
  }
  return StatsReply("VYX_LOADVAR_GetStats", Core().m_roundRecords, Core().m_teamScores);
}

URLEncoder CMPUIHandler::GetFinalStats(URLDecoder&) {
  // Between maps of a cycle there is no match winner yet; a single map keeps what the round said.
  if (MapCycle::Get().m_numEntries > 1) m_bShowWinner = false;
  // Uses the records and team totals of the whole cycle, where GetStats uses those of the round,
  // and so replaces m_iWinner with the leader over the cycle.
  return StatsReply("VYX_LOADVAR_GetFinalStats", Core().m_cycleRecords, Core().m_teamTotals);
}
