// The configuration file reader ("data/game.cfg") over arbitrary text: sections are split and
// every key the game reads is looked up in the sections it reads, as numbers, flags and copied
// strings, without a read outside the file's buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_disc.h"
#include "fuzz_seeds.h"
#include "system/configfile.h"

namespace {

const char* const kSections[] = {"game", "5_1", "1_1", "GAME", ""};
const char* const kKeys[] = {"sku",        "bMultiplayer", "bTeamDM",        "DMFragLimit",      "TOWStartConf",
                             "NumPlayers", "PlayerName",   "FlowType",       "bUseMapCycle",     "MapCycleFileType",
                             "Player1ID",  "Player4Class", "bVerticalSplit", "FriendlyFireType", "TimeLimit"};

volatile size_t g_sink;

}  // namespace

// Seeds: the sample disc's form (a game section and a level's multiplayer section), line ends
// of each kind, and a section without its bracket.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "sample",
                   std::string_view("[game]\nsku = us\n\n[5_1]\nbMultiplayer = true\nbTeamDM = true\nDMFragLimit = 10\n"
                                    "NumPlayers = 2\nFlowType = 2\nPlayerName = Player\nTimeLimit = 5\n"));
  fuzzseeds::Write(folder, "line_ends", std::string_view("top = 1\r\n[GAME]\r\nsku=multi\rTimeLimit =99\n[1_1]\nx"));
  fuzzseeds::Write(folder, "open_section", std::string_view("[game\nsku = us\n"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16) || !fuzzdisc::Put("data/game.cfg", data, size)) return 0;
  CConfigFile cfg("data/game.cfg");
  size_t sum = 0;
  for (const char* section : kSections) {
    if (!cfg.SetSection(section)) continue;
    fuzzseeds::PassedFirstCheck();
    for (const char* key : kKeys) {
      if (const char* value = cfg.GetVar(key)) sum += std::strlen(value);
      sum += size_t(cfg.GetInt(key, 7)) + cfg.GetBool(key, false);
      char text[11];
      cfg.GetString(key, text, sizeof text);
      sum += std::strlen(text);
    }
  }
  g_sink = sum;
  return 0;
}
