#pragma once
// A level of the sample disc's sources with more soldiers in it: the soldier records of its
// placed objects (the NPC spawners, found by their class) are copied to free places around the
// first of them until the level holds the number asked for, and the level's object pools are
// widened so that every one of them can live at once. Only the text sources change; the disc is
// then authored from them by the disc builder as the sample disc is.

#include <filesystem>
#include <string>

namespace aibench {

struct LevelVariant {
  int soldiersFound = 0;  // soldier records the level had
  int soldiersNow = 0;    // after the copies
  std::string error;      // why it could not be written; empty when it was
};

// Rewrites props.txt and level_a.txt of the level folder `levelDir` in place so that it holds at
// least `soldiers` soldier records. A level with as many or more is left as it is; a level
// without any soldier record, or without room for the copies, gives an error.
LevelVariant WriteLevelWithSoldiers(const std::filesystem::path& levelDir, int soldiers);

}  // namespace aibench
