#pragma once
// What the movies' command handlers share: their tables of named commands and requests, the
// registration of a table with the command bridge and its removal, and the settings block they
// read and change.

#include <span>

#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace uihandlers {

struct Command {
  const char* name;
  VyxFSCommandHandler handler;
  // Left registered by Unregister: the option screens use it while no UI is up.
  bool keptAcrossShutdowns = false;
};

struct Request {
  const char* name;
  VyxLoadVariablesHandler handler;
};

inline int NameCrc(const char* name) { return int(Qel::CRC32::CalcString(name)); }

inline void Register(std::span<const Command> commands, std::span<const Request> requests) {
  for (const Command& c : commands) CVyxManager::RegisterFSCommandHandler(NameCrc(c.name), c.handler);
  for (const Request& r : requests) CVyxManager::RegisterLoadVariablesHandler(NameCrc(r.name), r.handler);
}

inline void Unregister(std::span<const Command> commands, std::span<const Request> requests) {
  for (const Command& c : commands)
    if (!c.keptAcrossShutdowns) CVyxManager::UnregisterFSCommandHandler(NameCrc(c.name));
  for (const Request& r : requests) CVyxManager::UnregisterLoadVariablesHandler(NameCrc(r.name));
}

inline SCoreGameSettings& Core() { return *g_GameSettings.Core(); }

// Profile option flag: a difficulty has been chosen.
constexpr uint16_t kDifficultyChosen = 0x2000;

inline bool InFrontEnd() { return Game::s_Game.GetGameFlow().m_inShell != 0; }
inline void RaiseLevelSwitch() { Game::s_Game.GetGameFlow().m_changeLevel = 1; }

}  // namespace uihandlers
