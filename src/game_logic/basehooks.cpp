// The game's answers to what the base libraries ask of it (system/basehooks.h).
#include "system/basehooks.h"

#include "display/screen.h"
#include "game_logic/game.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/profile.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "sound/gamesound.h"
#include "sound/soundbanks.h"

namespace {

// The level is looked up at each call, so the hooks below follow a level change without being
// installed again.
const Level* CurrentLevel() { return Game::s_Game.GetLevelInfo().GetCurrentLevel(); }

const char* LevelDataPath() {
  // The result is null while no level is current, and the caller must be ready for that.
  const Level* level = CurrentLevel();
  return level ? level->GetDataPath() : nullptr;
}

// A multiplayer level keeps its sound in the multiplayer audio folder.
const char* LevelSoundDataPath() {
  const Level* level = CurrentLevel();
  if (!level) return nullptr;
  return level->GetType() == Level::MULTIPLAYER ? level->GetMPAudioPath() : level->GetDataPath();
}

bool LevelIsShell() { return g_GameSettings.CurrentLevelIsShell(); }

bool LevelIsMultiplayer() {
  const Level* level = CurrentLevel();
  // Without a current level the answer is false.
  return level && level->GetType() == Level::MULTIPLAYER;
}

int Language() { return g_GameSettings.GetLanguage(); }

float SecondsPerTick() { return CScreen::m_sTickPerSecondInv; }

void ServiceWhileWaiting() {
  // The frame loop makes the same two calls after each draw, so a wait that holds up the loop has
  // to make them itself. Sound gets a step of 0, as no game time passes here.
  UpdateVANT();
  SoundSync(0.0f);
}

// The owners of game data's top-level elements, by the CRC-32 of each upper-cased name.
const Xml::GameCallback kXmlGameCallbacks[] = {
    {0x6DBE0EA3, &Xml::LevelHandler::ElementStart, &Xml::LevelHandler::ElementEnd},
    {0x15BEDC38, &Xml::GameHandler::ElementStart, &Xml::GameHandler::ElementEnd},
    {0x469A87AA, &Xml::GameVersionHandler::ElementStart, &Xml::GameVersionHandler::ElementEnd},
    {0x73D7421D, &Xml::PhysKitHandler::ElementStart, &Xml::PhysKitHandler::ElementEnd},
    {0x37B529F2, &Xml::HudHandler::ElementStart, &Xml::HudHandler::ElementEnd},
    {0xF0C204F2, &Xml::StringTableHandler::ElementStart, &Xml::StringTableHandler::ElementEnd},
    {0x24C51A9C, &Xml::VehicleHandler::ElementStart, &Xml::VehicleHandler::ElementEnd},
    {0x020483E7, &Xml::CompStreamDataHandler::ElementStart, &Xml::CompStreamDataHandler::ElementEnd},
    {0xB8B89A51, &Xml::MapCycleHandler::ElementStart, &Xml::MapCycleHandler::ElementEnd},
    {0x63251841, &Xml::MultiPlayerUIHandler::ElementStart, &Xml::MultiPlayerUIHandler::ElementEnd},
    {0, nullptr, nullptr},
};

}  // namespace

// Fills two hook sets and hands them over, then installs the XML table. Sound has a set of its own
// because its data path differs: it leads to the multiplayer audio folder where the base libraries
// get the plain data path.
void InstallBaseHooks() {
  SBaseHooks hooks;
  hooks.levelDataPath = LevelDataPath;
  hooks.levelIsMultiplayer = LevelIsMultiplayer;
  hooks.language = Language;
  hooks.secondsPerTick = SecondsPerTick;
  hooks.serviceWhileWaiting = ServiceWhileWaiting;
  hooks.walkProfileTree = qProfileWalk;
  SetBaseHooks(hooks);
  SoundLevelHooks sound;
  sound.soundDataPath = LevelSoundDataPath;
  sound.levelIsShell = LevelIsShell;
  Sound_SetLevelHooks(sound);
  InstallXmlGameCallbacks();
}

// The table has static storage and ends with a row of 0 and nulls; a new handler goes before that
// row.
void InstallXmlGameCallbacks() { Xml::SetGameCallbacks(kXmlGameCallbacks); }
