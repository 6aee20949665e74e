// Holds only what start-up and the level and frame loops call so far: the XML framework is not
// built yet, so the file is only checked to be on the disc and the level table holds the
// front-end shell alone, which becomes the start level.
#include "game_logic/gamexml.h"

#include "game_logic/game.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"

namespace {
// Room for the shell and the levels added while the game runs (map cycles, tests).
constexpr uint32_t kBuiltInCapacity = 8;
}  // namespace

bool GameXml_Read(const char* path) {
  const bool present = DVDConvertPathToEntrynum(path) >= 0;
  if (!present) OSReport("GameXml: %s is not on the disc\n", path);
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  if (levels.GetCount() == 0 && levels.Init(kBuiltInCapacity)) levels.AddLevel("1_99", Level::SHELL);
  levels.SelectLevel(0);
  return present;
}
