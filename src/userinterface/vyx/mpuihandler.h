#pragma once
// The split-screen multiplayer screens: players joining with their pads, their profiles, names,
// controller settings, teams, classes and skins; the game type, tour of war, objective and
// custom-game choices with their limits; loading the map cycle and starting the match; in the
// match the round description, the statistics and the winner. It also keeps the map-cycle
// tables that the multiplayer UI XML hands over. Everything is static; the UI manager starts and
// stops it in the front end and in multiplayer games.
//
// Slot, profile, choice, map and table indexes sent by the movies are checked: one outside its
// range changes nothing, and a request answers its name without a value.

#include <cstdint>

#include "game_logic/multiplayeruihandler.h"
#include "userinterface/vyx/urlcodec.h"

struct SPlayerProfile;

// Tour-of-war and objective cycles: name, description (the second text) and map-cycle file.
using UITowCycle = SMPCycleRecord;
using UIObjectivesCycle = SMPCycleRecord;
// A custom objective type: name, description, objective kind and up to 16 maps "2_n".
using UICustomObjectiveType = SMPCustomObjectiveRecord;

class CMPUIHandler {
 public:
  static constexpr int kNumCustomMaps = 5;
  static constexpr int kNumPlayers = 4;
  static constexpr int kNumMiniProfiles = 8;
  static constexpr int kNoProfile = 8;

  // A custom-game choice; kEmpty in both indexes and -1 as score when not chosen.
  struct CustomMap {
    static constexpr int32_t kEmpty = 255;
    int32_t m_mapSlot = kEmpty;    // 0-15
    int32_t m_objective = kEmpty;  // custom objective index
    int32_t m_scoreToWin = -1;
  };
  struct DeathMatch {
    char m_name[64] = {};
    int32_t m_number = 0;
  };

  // Registers the commands and requests, empties the custom-game choices (made on first use)
  // and reads "data/shared/ui/fe/mp_fe.xml" into the tables.
  static void Initialize();
  // Releases the XML reader, unregisters everything and frees the tables and the choices.
  static void Shutdown();

  // The map-cycle tables (records allocated with ZNK_alloc). A null table or a zero count
  // changes nothing; otherwise the table becomes the handler's, and a table it held before is
  // freed.
  static void SetTOWCyclesData(UITowCycle* table, unsigned count);
  static void SetAxisAlliesCyclesData(UIObjectivesCycle* table, unsigned count);
  static void SetLightEncountersCyclesData(UIObjectivesCycle* table, unsigned count);
  static void SetCustomAxisAlliesData(UICustomObjectiveType* table, unsigned count);
  static void SetCustomLightEncountersData(UICustomObjectiveType* table, unsigned count);
  static UITowCycle* GetTOWCyclesData() { return m_pTowCycles; }
  static UIObjectivesCycle* GetAxisAlliesCyclesData() { return m_pAxisAlliesCycles; }
  static UIObjectivesCycle* GetLightEncountersCyclesData() { return m_pLightEncountersCycles; }
  static UICustomObjectiveType* GetCustomAxisAlliesData() { return m_pCustomAxisAllies; }
  static UICustomObjectiveType* GetCustomLightEncountersData() { return m_pCustomLightEncounters; }
  // Each frees its table and zeroes its pointer and count.
  static void DeleteTOWCyclesData();
  static void DeleteAxisAlliesCyclesData();
  static void DeleteLightEncountersCyclesData();
  static void DeleteCustomAxisAlliesData();
  static void DeleteCustomLightEncountersData();
  // All five.
  static void Cleanup();

  // The profile's eight mini-profile names from the string table's "MP_Player_Name_0" .. 7, at
  // most 11 characters; a missing text leaves the name.
  static void InitMiniProfileNames(SPlayerProfile& profile);
  // Orders statistics entries {key, kills, player} for qsort: higher key first; on equal keys,
  // higher kills first unless the level's objective type is 1 or 2.
  static int StatsSort(const void* a, const void* b);
  // The size label of custom level "2_n" (n 51-66); "" for any other name.
  static const char* LevelSizeLabel(const char* levelName);

  // Commands.
  static void AddPlayer(URLDecoder& items);
  static void RemovePlayer(URLDecoder& items);
  static void RemoveAllPlayers(URLDecoder& items);
  static void SetPlayerProfile(URLDecoder& items);
  static void SetPlayerName(URLDecoder& items);
  static void SetPlayerCtrlConfig(URLDecoder& items);
  static void SetPlayerCtrlOptions(URLDecoder& items);
  static void SetPlayerTeam(URLDecoder& items);
  static void SetPlayerClass(URLDecoder& items);
  static void SetPlayerSkin(URLDecoder& items);
  static void SetGameType(URLDecoder& items);
  static void SetTOW(URLDecoder& items);
  static void SetObjective(URLDecoder& items);
  static void SetCustomLevel(URLDecoder& items);
  static void SetTeamBasedGame(URLDecoder& items);
  static void SetFriendlyFire(URLDecoder& items);
  static void SetMaxTime(URLDecoder& items);
  static void SetMaxRespawns(URLDecoder& items);
  static void SetDeathMatchLevel(URLDecoder& items);
  static void PreloadLevel(URLDecoder& items);
  static void MPstartLevel(URLDecoder& items);
  static void RestartMapCycle(URLDecoder& items);
  static void StatsProceed(URLDecoder& items);
  static void FinalStatsProceed(URLDecoder& items);
  static void RoundDescriptionProceed(URLDecoder& items);
  static void LockMPControllers(URLDecoder& items);
  static void UnlockMPControllers(URLDecoder& items);

  // Requests.
  static URLEncoder GetNumPlayers(URLDecoder& request);
  static URLEncoder GetPlayerCtrlID(URLDecoder& request);
  static URLEncoder GetPlayerScreenID(URLDecoder& request);
  static URLEncoder GetPlayerIDFromCtrlID(URLDecoder& request);
  static URLEncoder GetPlayerIDFromScreenID(URLDecoder& request);
  static URLEncoder GetPauseCtrlID(URLDecoder& request);
  static URLEncoder GetPlayerProfile(URLDecoder& request);
  static URLEncoder GetMiniProfileList(URLDecoder& request);
  static URLEncoder IsMiniProfileAvailable(URLDecoder& request);
  static URLEncoder AreMiniProfilesDirty(URLDecoder& request);
  static URLEncoder GetPlayerName(URLDecoder& request);
  static URLEncoder GetCtrlConfigs(URLDecoder& request);
  static URLEncoder GetPlayerCtrlConfig(URLDecoder& request);
  static URLEncoder GetPlayerCtrlOptions(URLDecoder& request);
  static URLEncoder GetPlayerTeam(URLDecoder& request);
  static URLEncoder GetPlayerClass(URLDecoder& request);
  static URLEncoder GetClassList(URLDecoder& request);
  static URLEncoder GetSkinList(URLDecoder& request);
  static URLEncoder GetPlayerSkin(URLDecoder& request);
  static URLEncoder GetObjectiveSpinnerObjectiveID(URLDecoder& request);
  static URLEncoder GetMapSpinnerMapID(URLDecoder& request);
  static URLEncoder GetIsObjectiveSupportingScoreToWin(URLDecoder& request);
  static URLEncoder GetObjectiveDefaultScoreToWin(URLDecoder& request);
  static URLEncoder GetWinningTeam(URLDecoder& request);
  static URLEncoder GetGameType(URLDecoder& request);
  static URLEncoder GetTOW(URLDecoder& request);
  static URLEncoder GetObjective(URLDecoder& request);
  static URLEncoder GetTOWs(URLDecoder& request);
  static URLEncoder GetTOWDescription(URLDecoder& request);
  static URLEncoder GetObjectivesList(URLDecoder& request);
  static URLEncoder GetObjectiveDescription(URLDecoder& request);
  static URLEncoder GetCustomObjectivesList(URLDecoder& request);
  static URLEncoder GetMapsForCustomObjectiveList(URLDecoder& request);
  static URLEncoder GetIsTeamBasedGame(URLDecoder& request);
  static URLEncoder GetFriendlyFire(URLDecoder& request);
  static URLEncoder GetMaxTime(URLDecoder& request);
  static URLEncoder GetMaxRespawns(URLDecoder& request);
  static URLEncoder GetTowMapsImageIDs(URLDecoder& request);
  static URLEncoder GetTowMapsImageNames(URLDecoder& request);
  static URLEncoder GetTowNextTransitionID(URLDecoder& request);
  static URLEncoder GetTowRoundsCounter(URLDecoder& request);
  static URLEncoder GetRoundDescription(URLDecoder& request);
  static URLEncoder GetWinner(URLDecoder& request);
  static URLEncoder GetStats(URLDecoder& request);
  static URLEncoder GetFinalStats(URLDecoder& request);

  static int32_t m_iGameType;  // 1 deathmatch .. 6 custom light encounters
  static int32_t m_iTOW;
  static int32_t m_iObjective;  // 1-based
  static int32_t m_iPauseCtrlID;
  // True in the multiplayer front end: the controller assignment keeps the player slots' pads.
  static bool m_bIsMPShell;
  // The multiplayer profiles shown in the front end need reading again.
  static bool m_bAreMiniProfilesDirty;
  // The end of a round shows only the final statistics (a map cycle of one map).
  static bool m_bShowFinalStatsOnly;
  static bool m_bShowWinner;
  static int32_t m_iWinner;
  static bool m_bStatsSortingChangedData;
  static bool m_bRoundDescriptionDone;
  static bool m_bRoundDescriptionShown;
  static DeathMatch m_deathMatch;

  static UITowCycle* m_pTowCycles;
  static unsigned m_nbTowCycles;
  static UIObjectivesCycle* m_pAxisAlliesCycles;
  static unsigned m_nbAxisAlliesCycles;
  static UIObjectivesCycle* m_pLightEncountersCycles;
  static unsigned m_nbLightEncountersCycles;
  static UICustomObjectiveType* m_pCustomAxisAllies;
  static unsigned m_nbCustomAxisAllies;
  static UICustomObjectiveType* m_pCustomLightEncounters;
  static unsigned m_nbCustomLightEncounters;
  // The five custom-game choices; null before the first Initialize and after Shutdown.
  static CustomMap* m_pCustomMaps;
};

// CRC-32 keys of two names, computed at start-up.
extern const uint32_t g_uCRC_VYX_FSCOMMAND_SetPlayerProfile;
extern const uint32_t g_uCRC_VYX_LOADVAR_GetObjectiveDefaultScoreToWin;
