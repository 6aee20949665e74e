/*
 * Turns level commands from the UI movies into settings that steer the game flow: a handler names
 * the next level, or leaves that choice to the map cycle, and then raises the level switch. The
 * two list requests walk the same level list by index, so an item's position in either reply is
 * the index that levelLoadLevel takes back.
 */
#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "game_logic/mapcycle.h"
#include "gamerecords/gamesettings.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uihandlers_local.h"
#include "userinterface/vyx/uilevelhandler_local.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace {

constexpr int kNamesReplyBytes = 2048;
constexpr int kTypesReplyBytes = 1024;

using uihandlers::Command;
const Command kLevelCommands[] = {
    {"levelLoadLevel", CUILevelHandler::LoadLevel},       {"levelLoadExecDemo", CUILevelHandler::LoadExecDemo},
    {"levelLoadQABuild", CUILevelHandler::LoadQABuild},   {"levelQuitLevel", CUILevelHandler::QuitLevel},
    {"levelRestartLevel", CUILevelHandler::RestartLevel}, {"levelResumeLevel", CUILevelHandler::ResumeLevel},
};

using uihandlers::Request;
const Request kLevelRequests[] = {
    {"levelNames", CUILevelHandler::LevelNames},
    {"levelTypes", CUILevelHandler::LevelTypes},
};

LevelInfo& Levels() { return Game::s_Game.GetLevelInfo(); }

using uihandlers::RaiseLevelSwitch;

// Both bits must be set: the map-cycle flag without the multiplayer flag does not count.
bool InMapCycle() {
  const uint32_t flags = uihandlers::Core().m_gameFlags;
  return (flags & SCoreGameSettings::kMultiplayer) && (flags & SCoreGameSettings::kUseMapCycle);
}

}  // namespace

void CUILevelHandler::Initialize() { uihandlers::Register(kLevelCommands, kLevelRequests); }

void CUILevelHandler::Shutdown() { uihandlers::Unregister(kLevelCommands, kLevelRequests); }

// A negative index is turned away before the unsigned cast, which would make -1 into 4294967295.
// An index with no name in the list is refused too, and then neither the next level nor the switch
// flag changes.
void CUILevelHandler::LoadLevel(URLDecoder& arguments) {
  int index = 0;
  arguments.GetItem(index, 0);
  const Level* level =
      index >= 0 && Levels().GetLevelNameByIndex(uint32_t(index)) ? Levels().GetLevelByIndex(uint32_t(index)) : nullptr;
  if (!level) {
    SysPrintMsg("UILevelHandler: Can't switch to lvl idx %d (not present in level list)\n", index);
    return;
  }
  g_GameSettings.m_nextLevelId = level->GetID();
  RaiseLevelSwitch();
}

void CUILevelHandler::LoadExecDemo(URLDecoder&) {}

void CUILevelHandler::LoadQABuild(URLDecoder&) {}

// In a map cycle the next level id is left alone and the cycle is told to quit; otherwise the
// shell becomes the next level.
void CUILevelHandler::QuitLevel(URLDecoder&) {
  if (InMapCycle()) {
    CMPUIHandler::m_bAreMiniProfilesDirty = false;
    GameSettings::MapCycle::Get().SetQuit(true);
    CUIManager::SetGameState(CUIManager::kMPCreateGame);
  } else {
    g_GameSettings.m_nextLevelId = LEVEL_SHELL_ID;
  }
  RaiseLevelSwitch();
}

// Single player marks the level finished and returns without raising the switch; the multiplayer
// paths choose the level first and raise it last.
void CUILevelHandler::RestartLevel(URLDecoder&) {
  if (!g_GameSettings.IsMultiplayer()) {
    Game::s_Game.GetGameFlow().SetLevelFinished(true);
    return;
  }
  if (InMapCycle())
    GameSettings::MapCycle::Get().ReplayCurrentLevel();
  else
    g_GameSettings.m_nextLevelId = g_GameSettings.GetCurrentLevelId();
  RaiseLevelSwitch();
}

void CUILevelHandler::ResumeLevel(URLDecoder&) { g_PauseScreen.m_resumeRequested = 1; }

// A missing level or name still takes its place, so positions stay true: "A", a null name and
// "B,C" give "A,,B-C", three items.
URLEncoder CUILevelHandler::LevelNames(URLDecoder&) {
  // Built whole first: an empty name stays an item of its own where it stands in the list.
  std::string names;
  for (uint32_t i = 0; i < Levels().GetCount(); ++i) {
    const Level* level = Levels().GetLevelByIndex(i);
    const char* shown = level ? level->GetDisplayName() : nullptr;
    if (i) names += ',';
    // A comma in a name would split it into two items.
    for (const char* c = shown ? shown : ""; *c; ++c) names += *c == ',' ? '-' : *c;
  }
  URLEncoder reply(kNamesReplyBytes);
  reply.SetCommand("levelNames");
  reply.AppendValue(names.c_str());
  return reply;
}

URLEncoder CUILevelHandler::LevelTypes(URLDecoder&) {
  URLEncoder reply(kTypesReplyBytes);
  reply.SetCommand("levelTypes");
  for (uint32_t i = 0; i < Levels().GetCount(); ++i) {
    const Level* level = Levels().GetLevelByIndex(i);
    // A null entry sends 0 instead of being skipped, which keeps this list in step with
    // levelNames.
    reply.AppendValue(level ? int(level->GetType()) : 0);
  }
  return reply;
}
