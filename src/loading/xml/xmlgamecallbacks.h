#pragma once
// The top-level elements of game data and the subsystems that read them. Each owner defines its
// handler's two functions; the string-table handler lives beside the parser. The game's table of
// them (game_logic/basehooks.cpp) is installed through Xml::SetGameCallbacks.

#include "loading/xml/gameparser.h"

namespace Xml {

#define XML_DECLARE_GAME_HANDLER(Handler)                                                                  \
  namespace Handler {                                                                                      \
  int ElementStart(const GameParser& parser, unsigned nameCrc, const char* name, const char** attributes); \
  int ElementEnd(const GameParser& parser, unsigned nameCrc, const char* name);                            \
  }

XML_DECLARE_GAME_HANDLER(LevelHandler)           // <Level>, game flow
XML_DECLARE_GAME_HANDLER(GameHandler)            // <Game>, game flow
XML_DECLARE_GAME_HANDLER(GameVersionHandler)     // <Game_Version>, game settings
XML_DECLARE_GAME_HANDLER(PhysKitHandler)         // the physics-kit shapes root element
XML_DECLARE_GAME_HANDLER(HudHandler)             // <HUD>, the HUD
XML_DECLARE_GAME_HANDLER(StringTableHandler)     // string-table documents
XML_DECLARE_GAME_HANDLER(VehicleHandler)         // <Vehicle>, vehicles
XML_DECLARE_GAME_HANDLER(CompStreamDataHandler)  // <CompStreamData>, world streaming
XML_DECLARE_GAME_HANDLER(MapCycleHandler)        // <MapCycle>, map cycles
XML_DECLARE_GAME_HANDLER(MultiPlayerUIHandler)   // <MultiPlayerUI>, multiplayer UI data

#undef XML_DECLARE_GAME_HANDLER

namespace HudHandler {
// The HUD type whose layout groups the layout files build (the heads-up display sets it before
// it reads them).
extern int m_getHUDType;
}  // namespace HudHandler

}  // namespace Xml
