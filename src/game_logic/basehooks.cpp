// The game's answers to what the base libraries ask of it (system/basehooks.h).
#include "system/basehooks.h"

#include "display/screen.h"
#include "game_logic/game.h"
#include "game_logic/gamesettings.h"
#include "game_logic/startup.h"
#include "sound/gamesound.h"

namespace {

const Level* CurrentLevel() { return Game::s_Game.GetLevelInfo().GetCurrentLevel(); }

const char* LevelDataPath() {
  const Level* level = CurrentLevel();
  return level ? level->GetDataPath() : nullptr;
}

bool LevelIsMultiplayer() {
  const Level* level = CurrentLevel();
  return level && level->GetType() == Level::MULTIPLAYER;
}

int Language() { return g_GameSettings.GetLanguage(); }

float SecondsPerTick() { return CScreen::m_sTickPerSecondInv; }

void ServiceWhileWaiting() {
  UpdateVANT();
  SoundSync(0.0f);
}

}  // namespace

void InstallBaseHooks() {
  SBaseHooks hooks;
  hooks.levelDataPath = LevelDataPath;
  hooks.levelIsMultiplayer = LevelIsMultiplayer;
  hooks.language = Language;
  hooks.secondsPerTick = SecondsPerTick;
  hooks.serviceWhileWaiting = ServiceWhileWaiting;
  SetBaseHooks(hooks);
}
