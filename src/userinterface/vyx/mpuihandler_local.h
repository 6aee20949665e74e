#pragma once
// The multiplayer screens' own helpers, shared by the handler's commands and its requests: the
// settings they read and change, the replies, and the custom-objective and cycle tables.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "game_logic/mapcycle.h"
#include "gamerecords/gamesettings.h"
#include "system/stringtable.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uihandlers_local.h"

namespace mpui {

using Handler = CMPUIHandler;
using GameSettings::MapCycle;

constexpr const char* kMultiplayerUIFile = "data/shared/ui/fe/mp_fe.xml";
constexpr int kReplyBytes = 1024;
constexpr int kNumCustomMapSlots = SMPCustomObjectiveRecord::kMaxLevels;
constexpr int kMiniProfileNameChars = 11;
constexpr int kTourOfWarRounds = 7;

// Objective kinds of a deathmatch map in team games and without teams.
constexpr uint8_t kTeamDeathMatch = 11;
constexpr uint8_t kDeathMatch = 12;

enum GameType : int32_t {
  kGameDeathMatch = 1,
  kGameAxisAlliesCycle = 2,
  kGameLightEncountersCycle = 3,
  kGameLightEncountersNoTeams = 4,
  kGameCustomAxisAllies = 5,
  kGameCustomLightEncounters = 6,
};

// The time-limit choices 1-10 in minutes.
constexpr uint8_t kTimeLimits[] = {5, 10, 15, 20, 25, 30, 45, 60, 75, 90};
// The choice a stored limit that is not in the list answers (20 minutes answers it too).
constexpr int kUnlistedTimeChoice = 4;

// Skins 1-4 of each team (character skins of the multiplayer avatars).
constexpr uint32_t kSkins[2][4] = {
    {0x61829b73, 0x256bf40b, 0xd3b29318, 0xeffd269e},
    {0xf06cbfd9, 0xa3f7a0cd, 0x34d37203, 0x28b2770a},
};
const char* const kSkinNames[2][4] = {
    {"MP_SkinNameRussianInfantry", "MP_SkinNameAmericanInfantry", "MP_SkinNameBritishCommando",
     "MP_SkinNameFrenchManon"},
    {"MP_SkinNameKriegsMarine", "MP_SkinNameGermanOfficer", "MP_SkinNameGermanInfantry", "MP_SkinNameGermanFemale"},
};
const char* const kClassNames[] = {"$MP_Infantry", "$MP_Sniper", "$MP_HeavyWeapons", "$MP_Rifleman"};

// The labels of custom levels "2_51" to "2_66".
constexpr int kFirstSizedLevel = 51;
const char* const kLevelSizes[] = {"$MP_Medium", "$MP_Small",  "$MP_Medium", "$MP_Large", "$MP_Small", "$MP_Medium",
                                   "$MP_Large",  "$MP_Medium", "$MP_Medium", "$MP_Small", "$MP_Large", "$MP_Large",
                                   "$MP_Large",  "$MP_Small",  "NOT_USED",   "$MP_Small"};

// The map-cycle entries the tour-of-war screen pictures, in its order.
constexpr int kTowPictureEntries[] = {8, 4, 0, 5, 7};

struct ScoreToWin {
  int kind;
  int score;
};
constexpr ScoreToWin kDefaultScores[] = {{1, 20}, {4, 20}, {5, 5}, {10, 5}, {8, 10}, {11, 10}, {12, 10}};
constexpr int kKindsWithoutScore[] = {0, 2, 3};

// ---- Settings.

using uihandlers::Core;
inline SPlayerSlot& Slot(int player) { return Core().m_slots[player]; }
inline int NumPlayers() { return std::min<int>(Core().m_numPlayers, Handler::kNumPlayers); }
inline bool ValidPlayer(int player) { return player >= 0 && player < Handler::kNumPlayers; }
inline bool ValidProfile(int profile) { return profile >= 0 && profile < Handler::kNumMiniProfiles; }
inline SMPProfile& MiniProfile(int profile) { return Core().m_profile.m_mpProfiles[profile]; }
inline bool IsTeamGame() { return (Core().m_gameFlags & SCoreGameSettings::kTeamGame) != 0; }
using uihandlers::InFrontEnd;
using uihandlers::RaiseLevelSwitch;

inline void SetGameFlag(uint32_t flag, bool on) {
  const uint32_t flags = Core().m_gameFlags;
  Core().m_gameFlags = on ? flags | flag : flags & ~flag;
}

// The tour-of-war state: 0 none, 1 or 2 the side that won the round.
inline int TourState() {
  return int((Core().m_saveData.m_flags & SSaveData::kWinningTeam) >> SSaveData::kWinningTeamShift);
}

inline std::string Terminated(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

template <size_t N>
inline void CopyBounded(char (&to)[N], const char* from, size_t count) {
  std::snprintf(to, std::min(N, count + 1), "%s", from ? from : "");
}

// The number n of a level name "2_n"; 0 for any other name.
inline int LevelNumber(const char* name) { return name && name[0] == '2' && name[1] == '_' ? std::atoi(name + 2) : 0; }

inline const char* TextOrLabel(const char* name, std::string& label) {
  if (const char* text = System::StringTable::Find(int32_t(Qel::CRC32::CalcString(name)))) return text;
  label = std::string("$") + name;
  return label.c_str();
}

// ---- Replies.

inline URLEncoder Named(const char* name) {
  URLEncoder reply(kReplyBytes);
  reply.SetCommand(name);
  return reply;
}

inline URLEncoder IntReply(const char* name, int value) {
  URLEncoder reply = Named(name);
  reply.AppendValue(value);
  return reply;
}

inline URLEncoder TextReply(const char* name, const char* value) {
  URLEncoder reply = Named(name);
  reply.AppendValue(value);
  return reply;
}

// A request's player (item 1) when it names a slot.
inline bool RequestPlayer(URLDecoder& request, int& player) {
  player = request.ItemOr(1, -1);
  return ValidPlayer(player);
}

inline bool RequestProfile(URLDecoder& request, int& profile) {
  profile = request.ItemOr(1, -1);
  return ValidProfile(profile);
}

// ---- Tables.

struct CustomTable {
  const UICustomObjectiveType* records;
  unsigned count;
};
inline CustomTable CustomObjectives(bool axisAllies) {
  return axisAllies ? CustomTable{Handler::m_pCustomAxisAllies, Handler::m_nbCustomAxisAllies}
                    : CustomTable{Handler::m_pCustomLightEncounters, Handler::m_nbCustomLightEncounters};
}

// Custom objective `index` of a table, or null outside it.
inline const UICustomObjectiveType* CustomObjective(bool axisAllies, int index) {
  const CustomTable table = CustomObjectives(axisAllies);
  return table.records && index >= 0 && unsigned(index) < table.count ? &table.records[index] : nullptr;
}

// The custom objective a spinner entry names (entry 1 is the please-select line), or null.
inline const UICustomObjectiveType* SpinnerObjective(URLDecoder& request, bool axisAllies) {
  return CustomObjective(axisAllies, request.ItemOr(1, 0) - 2);
}

inline bool SpinnerTablesAreAxisAllies() {
  return Handler::m_iGameType == kGameAxisAlliesCycle || Handler::m_iGameType == kGameCustomAxisAllies;
}
inline bool ListTablesAreAxisAllies() { return Handler::m_iGameType == kGameAxisAlliesCycle; }

// Cycle `number` (1-based) of a table, or null.
inline const UIObjectivesCycle* Cycle(const UIObjectivesCycle* table, unsigned count, int number) {
  return table && number >= 1 && unsigned(number) <= count ? &table[number - 1] : nullptr;
}

template <class Record>
inline void Take(Record*& held, unsigned& heldCount, Record* table, unsigned count) {
  if (!table || count == 0) return;
  if (held != table) ZNK_free(held);
  held = table;
  heldCount = count;
}

template <class Record>
inline void Free(Record*& held, unsigned& heldCount) {
  ZNK_free(held);
  held = nullptr;
  heldCount = 0;
}

inline void EmptyCustomMaps() {
  for (int i = 0; i < Handler::kNumCustomMaps; ++i) Handler::m_pCustomMaps[i] = Handler::CustomMap();
}

// A statistics line: the sort key, the kills and the player slot.
struct StatsEntry {
  int32_t key;
  int32_t kills;
  int32_t player;
};

}  // namespace mpui
