/*
 * Connects the menu movie with the multiplayer set-up. Two tables pair names with static handlers:
 * commands change the player slots, the game settings and the static choices kept here, and
 * requests read them back. The order of commands matters: players, game type and map choices come
 * first, PreloadLevel turns them into a map cycle, and MPstartLevel then clears the match records
 * and raises the level switch. Initialize must run before custom maps can be chosen, because it
 * allocates the array that holds them. Numbers from the movie mostly count from 1 and are
 * range-checked or shifted to count from 0 before they are stored.
 */
#include "userinterface/vyx/mpuihandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "game_logic/mapcycle.h"
#include "game_logic/mpscoring.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "loading/xml/gameparser.h"
#include "system/alloc.h"
#include "system/stringtable.h"
#include "uimovie/vyx.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/mpuihandler_local.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/uimanagercommands_local.h"
#include "userinterface/vyx/vyxmanager_local.h"

int32_t CMPUIHandler::m_iGameType = 1;
int32_t CMPUIHandler::m_iTOW = 0;
int32_t CMPUIHandler::m_iObjective = 1;
int32_t CMPUIHandler::m_iPauseCtrlID = 0;
bool CMPUIHandler::m_bIsMPShell = false;
// Raised when a mini profile name, a controller configuration or controller options really change.
// Picking another profile for a player does not raise it.
bool CMPUIHandler::m_bAreMiniProfilesDirty = false;
bool CMPUIHandler::m_bShowFinalStatsOnly = false;
bool CMPUIHandler::m_bShowWinner = false;
int32_t CMPUIHandler::m_iWinner = 0;
bool CMPUIHandler::m_bStatsSortingChangedData = false;
bool CMPUIHandler::m_bRoundDescriptionDone = false;
bool CMPUIHandler::m_bRoundDescriptionShown = false;
CMPUIHandler::DeathMatch CMPUIHandler::m_deathMatch;

// Each table pointer goes with the count below it. Both are passed together to Take and Free, so
// neither should be changed alone.
UITowCycle* CMPUIHandler::m_pTowCycles = nullptr;
unsigned CMPUIHandler::m_nbTowCycles = 0;
UIObjectivesCycle* CMPUIHandler::m_pAxisAlliesCycles = nullptr;
unsigned CMPUIHandler::m_nbAxisAlliesCycles = 0;
UIObjectivesCycle* CMPUIHandler::m_pLightEncountersCycles = nullptr;
unsigned CMPUIHandler::m_nbLightEncountersCycles = 0;
UICustomObjectiveType* CMPUIHandler::m_pCustomAxisAllies = nullptr;
unsigned CMPUIHandler::m_nbCustomAxisAllies = 0;
UICustomObjectiveType* CMPUIHandler::m_pCustomLightEncounters = nullptr;
unsigned CMPUIHandler::m_nbCustomLightEncounters = 0;
// An array of kNumCustomMaps choices that exists from Initialize to Shutdown. It is null outside
// that time, which is why its users test it first.
CMPUIHandler::CustomMap* CMPUIHandler::m_pCustomMaps = nullptr;

const uint32_t g_uCRC_VYX_FSCOMMAND_SetPlayerProfile = Qel::CRC32::CalcString("VYX_FSCOMMAND_SetPlayerProfile");
const uint32_t g_uCRC_VYX_LOADVAR_GetObjectiveDefaultScoreToWin =
    Qel::CRC32::CalcString("VYX_LOADVAR_GetObjectiveDefaultScoreToWin");

namespace {

using namespace mpui;

// ---- Map cycle.

void LoadObjectiveCycle(const UIObjectivesCycle* table, unsigned count) {
  // The menu's objective selects the entry. When there is none, the map cycle stays empty, since
  // PreloadLevel has cleared it before calling here.
  const UIObjectivesCycle* cycle = Cycle(table, count, Handler::m_iObjective);
  if (!cycle) {
    SysPrintMsg("CMPUIHandler: no objective cycle %d of %u\n", Handler::m_iObjective, count);
    return;
  }
  // The file name sits in a fixed-size array, so its size is passed along to get a properly ended
  // string. That string is a temporary and lives until LoadCycle returns.
  MapCycle::Get().LoadCycle(MapCycle::FLOW_MEDLEY, Terminated(cycle->m_file, sizeof cycle->m_file).c_str());
}

// Turns the custom choices into cycle entries in menu order, passing over those that name no
// usable map, so gaps between choices do no harm. Callers must have checked that m_pCustomMaps is
// not null.
void AddCustomLevels(bool axisAllies) {
  for (int i = 0; i < Handler::kNumCustomMaps; ++i) {
    const Handler::CustomMap& choice = Handler::m_pCustomMaps[i];
    const UICustomObjectiveType* objective = CustomObjective(axisAllies, choice.m_objective);
    // The slot is checked before it indexes m_levels below. A choice whose objective is not found
    // in the table for this side is dropped too.
    if (!objective || choice.m_mapSlot < 0 || choice.m_mapSlot >= kNumCustomMapSlots) continue;
    const char* map = objective->m_levels[choice.m_mapSlot];
    if (!map[0]) continue;
    MapCycle::Get().AddLevel(Terminated(map, sizeof objective->m_levels[0]).c_str(), uint8_t(objective->m_variation),
                             choice.m_scoreToWin);
  }
}

// Clears the per-player records and both team totals, so that a new or restarted cycle does not
// add to the results of the last one. The inner loop needs the reference, or it would clear
// copies.
void ZeroMatchRecords() {
  for (auto& record : Core().m_cycleRecords)
    for (be<int32_t>& value : record) value = 0;
  Core().m_teamTotals[0] = 0;
  Core().m_teamTotals[1] = 0;
}

// ---- Registration.

using uihandlers::Command;
using uihandlers::NameCrc;
// The strings must match what the movie sends, letter for letter. Shutdown passes these same
// tables to Unregister, so a name added here is also withdrawn there.
const Command kCommands[] = {
    {"VYX_FSCOMMAND_AddPlayer", Handler::AddPlayer},
    {"VYX_FSCOMMAND_RemovePlayer", Handler::RemovePlayer},
    {"VYX_FSCOMMAND_RemoveAllPlayers", Handler::RemoveAllPlayers},
    {"VYX_FSCOMMAND_SetPlayerProfile", Handler::SetPlayerProfile},
    {"VYX_FSCOMMAND_SetPlayerName", Handler::SetPlayerName},
    {"VYX_FSCOMMAND_SetPlayerCtrlConfig", Handler::SetPlayerCtrlConfig},
    {"VYX_FSCOMMAND_SetPlayerCtrlOptions", Handler::SetPlayerCtrlOptions},
    {"VYX_FSCOMMAND_SetPlayerTeam", Handler::SetPlayerTeam},
    {"VYX_FSCOMMAND_SetPlayerClass", Handler::SetPlayerClass},
    {"VYX_FSCOMMAND_SetPlayerSkin", Handler::SetPlayerSkin},
    {"VYX_FSCOMMAND_SetGameType", Handler::SetGameType},
    {"VYX_FSCOMMAND_SetTOW", Handler::SetTOW},
    {"VYX_FSCOMMAND_SetObjective", Handler::SetObjective},
    {"VYX_FSCOMMAND_SetCustomLevel", Handler::SetCustomLevel},
    {"VYX_FSCOMMAND_SetTeamBasedGame", Handler::SetTeamBasedGame},
    {"VYX_FSCOMMAND_SetFriendlyFire", Handler::SetFriendlyFire},
    {"VYX_FSCOMMAND_SetMaxTime", Handler::SetMaxTime},
    {"VYX_FSCOMMAND_SetMaxRespawns", Handler::SetMaxRespawns},
    {"VYX_FSCOMMAND_SetDeathMatchLevel", Handler::SetDeathMatchLevel},
    {"VYX_FSCOMMAND_PreloadLevel", Handler::PreloadLevel},
    {"VYX_FSCOMMAND_MPstartLevel", Handler::MPstartLevel},
    {"VYX_FSCOMMAND_RestartMapCycle", Handler::RestartMapCycle},
    {"VYX_FSCOMMAND_StatsProceed", Handler::StatsProceed},
    {"VYX_FSCOMMAND_FinalStatsProceed", Handler::FinalStatsProceed},
    {"VYX_FSCOMMAND_RoundDescriptionProceed", Handler::RoundDescriptionProceed},
    {"VYX_FSCOMMAND_LockMPControllers", Handler::LockMPControllers},
    {"VYX_FSCOMMAND_UnlockMPControllers", Handler::UnlockMPControllers},
};

using uihandlers::Request;
const Request kRequests[] = {
    {"VYX_LOADVAR_GetNumPlayers", Handler::GetNumPlayers},
    {"VYX_LOADVAR_GetPlayerCtrlID", Handler::GetPlayerCtrlID},
    {"VYX_LOADVAR_GetPlayerScreenID", Handler::GetPlayerScreenID},
    {"VYX_LOADVAR_GetPlayerIDFromCtrlID", Handler::GetPlayerIDFromCtrlID},
    {"VYX_LOADVAR_GetPlayerIDFromScreenID", Handler::GetPlayerIDFromScreenID},
    {"VYX_LOADVAR_GetPauseCtrlID", Handler::GetPauseCtrlID},
    {"VYX_LOADVAR_GetPlayerProfile", Handler::GetPlayerProfile},
    {"VYX_LOADVAR_GetMiniProfileList", Handler::GetMiniProfileList},
    {"VYX_LOADVAR_IsMiniProfileAvailable", Handler::IsMiniProfileAvailable},
    {"VYX_LOADVAR_AreMiniProfilesDirty", Handler::AreMiniProfilesDirty},
    {"VYX_LOADVAR_GetPlayerName", Handler::GetPlayerName},
    {"VYX_LOADVAR_GetCtrlConfigs", Handler::GetCtrlConfigs},
    {"VYX_LOADVAR_GetPlayerCtrlConfig", Handler::GetPlayerCtrlConfig},
    {"VYX_LOADVAR_GetPlayerCtrlOptions", Handler::GetPlayerCtrlOptions},
    {"VYX_LOADVAR_GetPlayerTeam", Handler::GetPlayerTeam},
    {"VYX_LOADVAR_GetPlayerClass", Handler::GetPlayerClass},
    {"VYX_LOADVAR_GetClassList", Handler::GetClassList},
    {"VYX_LOADVAR_GetSkinList", Handler::GetSkinList},
    {"VYX_LOADVAR_GetPlayerSkin", Handler::GetPlayerSkin},
    {"VYX_LOADVAR_GetObjectiveSpinnerObjectiveID", Handler::GetObjectiveSpinnerObjectiveID},
    {"VYX_LOADVAR_GetMapSpinnerMapID", Handler::GetMapSpinnerMapID},
    {"VYX_LOADVAR_GetIsObjectiveSupportingScoreToWin", Handler::GetIsObjectiveSupportingScoreToWin},
    {"VYX_LOADVAR_GetObjectiveDefaultScoreToWin", Handler::GetObjectiveDefaultScoreToWin},
    {"VYX_LOADVAR_GetWinningTeam", Handler::GetWinningTeam},
    {"VYX_LOADVAR_GetGameType", Handler::GetGameType},
    {"VYX_LOADVAR_GetTOW", Handler::GetTOW},
    {"VYX_LOADVAR_GetObjective", Handler::GetObjective},
    {"VYX_LOADVAR_GetTOWs", Handler::GetTOWs},
    {"VYX_LOADVAR_GetTOWDescription", Handler::GetTOWDescription},
    {"VYX_LOADVAR_GetObjectivesList", Handler::GetObjectivesList},
    {"VYX_LOADVAR_GetObjectiveDescription", Handler::GetObjectiveDescription},
    {"VYX_LOADVAR_GetCustomObjectivesList", Handler::GetCustomObjectivesList},
    {"VYX_LOADVAR_GetMapsForCustomObjectiveList", Handler::GetMapsForCustomObjectiveList},
    {"VYX_LOADVAR_GetIsTeamBasedGame", Handler::GetIsTeamBasedGame},
    {"VYX_LOADVAR_GetFriendlyFire", Handler::GetFriendlyFire},
    {"VYX_LOADVAR_GetMaxTime", Handler::GetMaxTime},
    {"VYX_LOADVAR_GetMaxRespawns", Handler::GetMaxRespawns},
    {"VYX_LOADVAR_GetTowMapsImageIDs", Handler::GetTowMapsImageIDs},
    {"VYX_LOADVAR_GetTowMapsImageNames", Handler::GetTowMapsImageNames},
    {"VYX_LOADVAR_GetTowNextTransitionID", Handler::GetTowNextTransitionID},
    {"VYX_LOADVAR_GetTowRoundsCounter", Handler::GetTowRoundsCounter},
    {"VYX_LOADVAR_GetRoundDescription", Handler::GetRoundDescription},
    {"VYX_LOADVAR_GetWinner", Handler::GetWinner},
    {"VYX_LOADVAR_GetStats", Handler::GetStats},
    {"VYX_LOADVAR_GetFinalStats", Handler::GetFinalStats},
};
// 27 commands and 45 requests. Adding or removing an entry stops the build until this number is
// changed as well.
static_assert(std::size(kCommands) + std::size(kRequests) == 72);

}  // namespace

// ---- Life cycle and tables.

void CMPUIHandler::Initialize() {
  uihandlers::Register(kCommands, kRequests);
  // The array is kept if it already exists, but its choices are emptied either way, so a second
  // call also starts without custom maps.
  if (!m_pCustomMaps) m_pCustomMaps = new CustomMap[kNumCustomMaps];
  EmptyCustomMaps();
  if (Xml::MultiPlayerUIHandler::GetInstance()) Xml::FileReader(kMultiplayerUIFile);
}

void CMPUIHandler::Shutdown() {
  // The names are withdrawn before the tables and the choices are freed, so the movie can no
  // longer reach a handler that would read them. The null pointer lets a later Initialize allocate
  // the array again.
  Xml::MultiPlayerUIHandler::ReleaseInstance();
  uihandlers::Unregister(kCommands, kRequests);
  Cleanup();
  delete[] m_pCustomMaps;
  m_pCustomMaps = nullptr;
}

void CMPUIHandler::SetTOWCyclesData(UITowCycle* table, unsigned count) {
  Take(m_pTowCycles, m_nbTowCycles, table, count);
}

void CMPUIHandler::SetAxisAlliesCyclesData(UIObjectivesCycle* table, unsigned count) {
  Take(m_pAxisAlliesCycles, m_nbAxisAlliesCycles, table, count);
}

void CMPUIHandler::SetLightEncountersCyclesData(UIObjectivesCycle* table, unsigned count) {
  Take(m_pLightEncountersCycles, m_nbLightEncountersCycles, table, count);
}

void CMPUIHandler::SetCustomAxisAlliesData(UICustomObjectiveType* table, unsigned count) {
  Take(m_pCustomAxisAllies, m_nbCustomAxisAllies, table, count);
}

void CMPUIHandler::SetCustomLightEncountersData(UICustomObjectiveType* table, unsigned count) {
  Take(m_pCustomLightEncounters, m_nbCustomLightEncounters, table, count);
}

void CMPUIHandler::DeleteTOWCyclesData() { Free(m_pTowCycles, m_nbTowCycles); }
void CMPUIHandler::DeleteAxisAlliesCyclesData() { Free(m_pAxisAlliesCycles, m_nbAxisAlliesCycles); }
void CMPUIHandler::DeleteLightEncountersCyclesData() { Free(m_pLightEncountersCycles, m_nbLightEncountersCycles); }
void CMPUIHandler::DeleteCustomAxisAlliesData() { Free(m_pCustomAxisAllies, m_nbCustomAxisAllies); }
void CMPUIHandler::DeleteCustomLightEncountersData() { Free(m_pCustomLightEncounters, m_nbCustomLightEncounters); }

// Frees the five tables only. The player's custom map choices are not among them; Shutdown deletes
// those itself.
void CMPUIHandler::Cleanup() {
  DeleteTOWCyclesData();
  DeleteAxisAlliesCyclesData();
  DeleteLightEncountersCyclesData();
  DeleteCustomAxisAlliesData();
  DeleteCustomLightEncountersData();
}

// Gives the mini profiles their default names from the string table: profile 2 takes the text
// stored under "MP_Player_Name_2". Where the table has no such text, the profile keeps the name it
// had.
void CMPUIHandler::InitMiniProfileNames(SPlayerProfile& profile) {
  for (int i = 0; i < kNumMiniProfiles; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "MP_Player_Name_%d", i);
    const char* text = System::StringTable::Find(NameCrc(key));
    if (text) CopyBounded(profile.m_mpProfiles[i].m_name, text, kMiniProfileNameChars);
  }
}

// Comparison in the style of qsort that puts the higher key first: keys 5 and 3 give -1. Equal
// keys are decided by kills, so 7 against 9 kills gives 1 and the second entry leads. For
// objective types 1 and 2 kills are not looked at and equal keys stay a tie.
int CMPUIHandler::StatsSort(const void* a, const void* b) {
  const StatsEntry& left = *static_cast<const StatsEntry*>(a);
  const StatsEntry& right = *static_cast<const StatsEntry*>(b);
  int order = 0;
  if (left.key != right.key) {
    order = left.key > right.key ? -1 : 1;
  } else if (g_GameSettings.m_mpObjectiveType != 1 && g_GameSettings.m_mpObjectiveType != 2 &&
             left.kills != right.kills) {
    order = left.kills > right.kills ? -1 : 1;
  }
  // Raised for a pair that differs, whether or not it was already in order. It is not cleared
  // here, so its state carries over from one sort to the next.
  if (order != 0) m_bStatsSortingChangedData = true;
  return order;
}

const char* CMPUIHandler::LevelSizeLabel(const char* levelName) {
  // The labels start at level number kFirstSizedLevel, which has index 0. A level numbered below
  // it or past the end of the list gets an empty label.
  const int index = LevelNumber(levelName) - kFirstSizedLevel;
  return index >= 0 && index < int(std::size(kLevelSizes)) ? kLevelSizes[index] : "";
}

// ---- Player commands.

void CMPUIHandler::AddPlayer(URLDecoder& items) {
  // Players fill the slots without gaps, so the present count is also the index of the next free
  // slot.
  const int slot = Core().m_numPlayers;
  if (slot >= kNumPlayers) {
    SysPrintMsg("CMPUIHandler: the %d player slots are full\n", kNumPlayers);
    return;
  }
  SPlayerSlot& added = Slot(slot);
  added.m_pad = uint8_t(items.ItemOr(0, 0));
  added.m_screen = uint8_t(items.ItemOr(1, 0));
  // A profile is read only when exactly three items came; with fewer or more the player starts
  // without one.
  const int profile = items.m_iNumItems == 3 ? items.ItemOr(2, kNoProfile) : kNoProfile;
  // The range is checked before the cast to a byte, which would otherwise turn 257 into 1 and pick
  // a wrong profile.
  added.m_profile = uint8_t(profile >= 0 && profile <= kNoProfile ? profile : kNoProfile);
  // Teams alternate as players join: even slots get team 0 and odd slots team 1, until
  // SetPlayerTeam says otherwise.
  added.m_team = uint8_t(slot & 1);
  Core().m_numPlayers = uint8_t(slot + 1);
  m_bIsMPShell = true;
  g_inputMgr.CheckControllers(false);
}

void CMPUIHandler::RemovePlayer(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  const int count = NumPlayers();
  if (player < 0 || player >= count) return;
  const int last = count - 1;
  // The last player moves into the freed slot so that the slots stay without gaps. With four
  // players, removing player 1 copies slot 3 into slot 1 and leaves a count of 3. A player's
  // number can therefore change, and team, class and skin stay with the slot.
  if (player != last) {
    Slot(player).m_pad = Slot(last).m_pad;
    Slot(player).m_screen = Slot(last).m_screen;
    Slot(player).m_profile = Slot(last).m_profile;
  }
  Core().m_numPlayers = uint8_t(last);
  if (last == 0) m_bIsMPShell = false;
}

void CMPUIHandler::RemoveAllPlayers(URLDecoder&) {
  Core().m_numPlayers = 0;
  m_bIsMPShell = false;
}

void CMPUIHandler::SetPlayerProfile(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  const int profile = items.ItemOr(1, -1);
  // kNoProfile itself is accepted, which is how a player's profile is taken away again.
  if (!ValidPlayer(player) || profile < 0 || profile > kNoProfile) return;
  Slot(player).m_profile = uint8_t(profile);
}

void CMPUIHandler::SetPlayerName(URLDecoder& items) {
  // The first item is the number of a mini profile, not of a player, so it is checked with
  // ValidProfile.
  const int profile = items.ItemOr(0, -1);
  const char* name = nullptr;
  items.GetItem(&name, 1);
  if (!ValidProfile(profile) || !name) return;
  char* stored = MiniProfile(profile).m_name;
  // An unchanged name returns here, so confirming the same text does not mark the profiles as
  // dirty.
  if (std::strncmp(stored, name, sizeof(SMPProfile::m_name)) == 0) return;
  CopyBounded(MiniProfile(profile).m_name, name, kMiniProfileNameChars);
  m_bAreMiniProfilesDirty = true;
}

void CMPUIHandler::SetPlayerCtrlConfig(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  const int configuration = items.ItemOr(1, 0);
  if (!ValidPlayer(player) || g_GameSettings.GetMPControllerConfig(player) == configuration) return;
  g_GameSettings.SetMPControllerConfig(player, configuration);
  m_bAreMiniProfilesDirty = true;
  // During a level the new configuration must reach the input manager at once. In the front end it
  // is only stored in the settings.
  if (!InFrontEnd()) g_inputMgr.SetGameControllerConfiguration(configuration, player);
}

void CMPUIHandler::SetPlayerCtrlOptions(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  if (!ValidPlayer(player)) return;
  // A copy, not a reference, so it still holds the earlier values for the comparison below. The
  // new options start from it, and fields not set here keep their values.
  const SControllerOptions old = *g_GameSettings.GetMPControllerOptions(player);
  SControllerOptions options = old;
  const int vibration = items.ItemOr(2, 0);
  float sensitivity = 0.0f, sensitivity2 = 0.0f;
  items.GetItem(sensitivity, 3);
  items.GetItem(sensitivity2, 4);
  options.m_invertLook = items.ItemOr(1, 0) > 0;
  options.m_vibration = vibration > 0;
  // The movie sends sensitivities as percentages: 50 is stored as 0.5.
  options.m_sensitivity = sensitivity * 0.01f;
  options.m_sensitivity2 = sensitivity2 * 0.01f;
  // The input manager takes a block flag, the opposite of the vibration option. It is set before
  // the comparison, so it takes effect even when the options turn out to be unchanged.
  g_inputMgr.SetMasterBlockVibrations(vibration < 1, player);
  const bool same = options.m_invertLook == old.m_invertLook && options.m_vibration == old.m_vibration &&
                    std::fabs(float(options.m_sensitivity) - float(old.m_sensitivity)) <= 0.01f;
  if (same) return;
  g_GameSettings.SetMPControllerOptions(player, options);
  m_bAreMiniProfilesDirty = true;
}

void CMPUIHandler::SetPlayerTeam(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  // The menu's teams 1 and 2 are stored as 0 and 1. A 0 or a missing item becomes 255 in the byte.
  if (ValidPlayer(player)) Slot(player).m_team = uint8_t(items.ItemOr(1, 0) - 1);
}

void CMPUIHandler::SetPlayerClass(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  if (ValidPlayer(player)) Slot(player).m_class = items.ItemOr(1, 0) - 1;
}

void CMPUIHandler::SetPlayerSkin(URLDecoder& items) {
  const int player = items.ItemOr(0, -1);
  if (!ValidPlayer(player)) return;
  const int skin = items.ItemOr(1, 1);
  // Skins count from 1 to 4 in the menu, and a number outside that range falls back to the first
  // one.
  const int index = skin >= 1 && skin <= 4 ? skin - 1 : 0;
  // The skin is looked up by the team the player has now, so the team must be set first; a later
  // team change leaves the skin as it is. Skin 3 on team 1 reads kSkins[1][2], and a team other
  // than 1 uses row 0.
  Slot(player).m_skin = kSkins[Slot(player).m_team == 1 ? 1 : 0][index];
}

// ---- Game commands.

void CMPUIHandler::SetGameType(URLDecoder& items) { m_iGameType = items.ItemOr(0, m_iGameType); }
// The present value is the fallback, so a command without a usable number changes nothing.
void CMPUIHandler::SetTOW(URLDecoder& items) { m_iTOW = items.ItemOr(0, m_iTOW); }
void CMPUIHandler::SetObjective(URLDecoder& items) { m_iObjective = items.ItemOr(0, m_iObjective); }

// Takes the choice, the map, the objective entry and the score to win. The items 2, 3, 4, 10 fill
// m_pCustomMaps[1] with map slot 2, objective 2 and score 10, which AddCustomLevels reads later.
void CMPUIHandler::SetCustomLevel(URLDecoder& items) {
  if (items.m_iNumItems != 4 || !m_pCustomMaps) return;
  const int choice = items.ItemOr(0, 0);
  const int map = items.ItemOr(1, 0);
  const int entry = items.ItemOr(2, 0);
  if (choice < 1 || choice > kNumCustomMaps) return;
  CustomMap& chosen = m_pCustomMaps[choice - 1];
  // Entry 1 of the objective spinner means no objective and resets the choice, so real objectives
  // start at entry 2. It is handled before the map check because the map number does not matter
  // then.
  if (entry == 1) {
    chosen = CustomMap();
    return;
  }
  if (map < 1 || map > kNumCustomMapSlots || entry < 2) return;
  chosen.m_mapSlot = map - 1;
  chosen.m_objective = entry - 2;
  chosen.m_scoreToWin = items.ItemOr(3, -1);
}

void CMPUIHandler::SetTeamBasedGame(URLDecoder& items) {
  SetGameFlag(SCoreGameSettings::kTeamGame, items.ItemOr(0, 0) == 1);
}

void CMPUIHandler::SetFriendlyFire(URLDecoder& items) {
  const int choice = items.ItemOr(0, 0);
  // Choice 1 gives mode 0 and choice 3 gives mode 2; choice 2 and everything else, a missing item
  // included, give mode 3.
  const uint32_t mode = choice == 1 ? 0 : choice == 3 ? 2 : 3;
  Core().m_gameFlags =
      (Core().m_gameFlags & ~SCoreGameSettings::kFriendlyFire) | (mode << SCoreGameSettings::kFriendlyFireShift);
}

void CMPUIHandler::SetMaxTime(URLDecoder& items) {
  const int choice = items.ItemOr(0, 0);
  // Choice 1 is the first entry of the list. A number outside it leaves the present time limit
  // alone.
  if (choice >= 1 && choice <= int(std::size(kTimeLimits))) Core().m_timeLimit = kTimeLimits[choice - 1];
}

void CMPUIHandler::SetMaxRespawns(URLDecoder& items) {
  // The menu counts in steps of five: 3 becomes 15, and 51 gives 255, the most the byte can hold.
  // A missing item gives -5 and is ignored, as is 52 with its 260.
  const int respawns = items.ItemOr(0, -1) * 5;
  if (respawns >= 0 && respawns <= 255) Core().m_fragLimit = uint8_t(respawns);
}

void CMPUIHandler::SetDeathMatchLevel(URLDecoder& items) {
  const char* name = nullptr;
  items.GetItem(&name, 0);
  CopyBounded(m_deathMatch.m_name, name, sizeof m_deathMatch.m_name - 1);
  // PreloadLevel hands this number to AddLevel in the place where custom levels pass their score
  // to win.
  m_deathMatch.m_number = items.ItemOr(1, 0);
}

// Builds the map cycle from the choices made so far and sets the team flag where the game type
// dictates it. Nothing starts yet; MPstartLevel does that.
void CMPUIHandler::PreloadLevel(URLDecoder&) {
  SetGameFlag(SCoreGameSettings::kUseMapCycle, true);
  MapCycle& cycle = MapCycle::Get();
  // The old cycle goes first, so its levels cannot mix with the new ones, and the winning team of
  // the last match is dropped with it.
  cycle.Clear();
  Core().m_saveData.m_flags = Core().m_saveData.m_flags & ~SSaveData::kWinningTeam;
  switch (m_iGameType) {
    case kGameDeathMatch:
      // Deathmatch is the one type that leaves the team flag as SetTeamBasedGame set it, so that
      // command must come before this one.
      cycle.AddLevel(m_deathMatch.m_name, IsTeamGame() ? kTeamDeathMatch : kDeathMatch, m_deathMatch.m_number);
      break;
    case kGameAxisAlliesCycle:
      SetGameFlag(SCoreGameSettings::kTeamGame, true);
      LoadObjectiveCycle(m_pAxisAlliesCycles, m_nbAxisAlliesCycles);
      break;
    case kGameLightEncountersCycle:
      SetGameFlag(SCoreGameSettings::kTeamGame, true);
      LoadObjectiveCycle(m_pLightEncountersCycles, m_nbLightEncountersCycles);
      break;
    case kGameLightEncountersNoTeams:
      SetGameFlag(SCoreGameSettings::kTeamGame, false);
      LoadObjectiveCycle(m_pLightEncountersCycles, m_nbLightEncountersCycles);
      break;
    case kGameCustomAxisAllies:
      SetGameFlag(SCoreGameSettings::kTeamGame, true);
      if (m_pCustomMaps) AddCustomLevels(true);
      break;
    default:
      // This branch serves custom light encounters and also game types not listed above. Only the
      // former are played by teams; the others add the same custom levels with the team flag off.
      SetGameFlag(SCoreGameSettings::kTeamGame, m_iGameType == kGameCustomLightEncounters);
      if (m_pCustomMaps) AddCustomLevels(false);
      break;
  }
  // Light encounters are always played by teams.
  if (m_iGameType == kGameLightEncountersCycle || m_iGameType == kGameCustomLightEncounters) {
    // The variation comes from the cycle file or the custom table and may be plain deathmatch, so
    // it is corrected after the entries are in. The second limit keeps the loop inside the array
    // whatever the entry count says.
    for (int i = 0; i < cycle.m_numEntries && i < MapCycle::kMaxEntries; ++i)
      if (cycle.m_entries[i].m_variation == kDeathMatch) cycle.m_entries[i].m_variation = kTeamDeathMatch;
  }
}

void CMPUIHandler::MPstartLevel(URLDecoder&) {
  ZeroMatchRecords();
  g_GameSettings.SetMultiplayer(true);
  m_bIsMPShell = false;
  for (int player = 0; player < NumPlayers(); ++player) {
    // Vibration is blocked only for a player whose options exist and have it switched off. Without
    // options it stays allowed.
    const SControllerOptions* options = g_GameSettings.PeekControllerOptions(player);
    g_inputMgr.SetMasterBlockVibrations(options && options->m_vibration == 0, player);
  }
  RaiseLevelSwitch();
}

void CMPUIHandler::RestartMapCycle(URLDecoder&) {
  MapCycle::Get().RestartInGame();
  RaiseLevelSwitch();
  ZeroMatchRecords();
}

void CMPUIHandler::StatsProceed(URLDecoder&) {
  const MapCycle& cycle = MapCycle::Get();
  // With five entries and four rounds played, the round just finished is the last, so the movie
  // shows the final statistics and the level ends later through FinalStatsProceed. In other rounds
  // the level ends right here.
  if (int(cycle.m_numEntries) - int(cycle.m_roundsPlayed) == 1)
    VyxCallFunction("MP_ShowFinalMatchStats", nullptr, 0, nullptr, 0);
  else
    Game::s_Game.GetGameFlow().SetLevelFinished(true);
}

void CMPUIHandler::FinalStatsProceed(URLDecoder&) { Game::s_Game.GetGameFlow().SetLevelFinished(true); }

void CMPUIHandler::RoundDescriptionProceed(URLDecoder&) {
  // The screen is changed only while the interface is up, but the description is marked as done
  // and the pause ended in either case, so the game cannot stay paused for lack of an interface.
  if (CUIManager::m_pUIManager && CUIManager::m_pUIManager->IsUp()) CUIManager::m_pUIManager->LoadScreen("");
  m_bRoundDescriptionDone = true;
  g_PauseScreen.UnpauseGame(32, 0);
}

void CMPUIHandler::LockMPControllers(URLDecoder&) {
  SetGameFlag(SCoreGameSettings::kClearedByReset, true);
  // Ties each player to the pad stored in the slot. With two players, controllers 0 and 1 get
  // their pads and the rest get 255.
  for (int i = 0; i < kNumPlayers; ++i) g_inputMgr.SetController(i, i < NumPlayers() ? Slot(i).m_pad : 255);
}

void CMPUIHandler::UnlockMPControllers(URLDecoder&) {
  SetGameFlag(SCoreGameSettings::kClearedByReset, false);
  // The devices are checked again before their ports are read, so the slots receive the present
  // ones. The count is capped at kNumPlayers because each device writes to the slot with its own
  // index.
  g_inputMgr.CheckControllers(false);
  const int devices = std::min(g_inputMgr.GetNumDevices(), kNumPlayers);
  for (int i = 0; i < devices; ++i) Slot(i).m_pad = uint8_t(g_inputMgr.GetPortNum(i));
}
