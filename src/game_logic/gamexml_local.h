#pragma once
// The game-data XML of the game flow: "data/game.xml" fills the level table (<Game>, <Level>
// and its child elements) and "data/version.xml" the version (<Game_Version>). The handlers
// themselves are the framework's table entries Xml::GameHandler, Xml::LevelHandler and
// Xml::GameVersionHandler (loading/xml/xmlgamecallbacks.h).

#include <cstdint>

class Level;

namespace Xml {
namespace GameHandler {
// The start level id kept from <Game StartLevel>.
uint32_t GetStartLevelId();
}  // namespace GameHandler
namespace LevelHandler {
// The level <Level> made current; null outside a <Level> element.
Level* GetCurrentLevel();
}  // namespace LevelHandler
}  // namespace Xml

// Reads the file through the game parser; the level table then holds its levels and the start
// level is selected. False (debug print) when the file is not on the disc.
bool GameXml_Read(const char* path);
