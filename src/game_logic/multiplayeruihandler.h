#pragma once
// The multiplayer menus' lists: ready-made map cycles and custom objective modes, read from the
// multiplayer UI XML into tables that the menus show.

#include <cstdint>

// A ready-made cycle (160 bytes).
struct SMPCycleRecord {
  char m_description[64];
  char m_image[64];
  char m_file[32];  // the map-cycle file
};
static_assert(sizeof(SMPCycleRecord) == 160);

// A custom objective type (212 bytes).
struct SMPCustomObjectiveRecord {
  static constexpr int kMaxLevels = 16;
  char m_description[64];
  char m_image[64];
  int32_t m_variation;
  char m_levels[kMaxLevels][5];  // 4 characters and a terminator
};
static_assert(sizeof(SMPCustomObjectiveRecord) == 212);

namespace Xml {
class GameParser;

// The handler of <MultiPlayerUI> documents (its element functions are the game parser's entry).
namespace MultiPlayerUIHandler {

// One table: its records as allocated by a COUNT attribute.
template <class Record>
struct Table {
  Record* m_records = nullptr;
  int m_count = 0;
};

// The tables being filled, each handed to the menu handler (CMPUIHandler) when its list element
// allocates it; the handler owns and frees them. Its constructor zeroes the parse counters.
struct Instance {
  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  Table<SMPCycleRecord> m_towCycles;
  Table<SMPCycleRecord> m_axisAlliesCycles;
  Table<SMPCycleRecord> m_lightEncountersCycles;
  Table<SMPCustomObjectiveRecord> m_customAxisAllies;
  Table<SMPCustomObjectiveRecord> m_customLightEncounters;
};

Instance* AcquireInstance();
Instance* GetInstance();
void ReleaseInstance();

int ElementStart(const GameParser& parser, unsigned nameCrc, const char* name, const char** attributes);
int ElementEnd(const GameParser& parser, unsigned nameCrc, const char* name);

// Records filled so far in each list.
extern int m_nbTowCyclesParsed;
extern int m_nbSkinsParsed;
extern int m_nbAxisAlliesCyclesParsed;
extern int m_nbAxisAlliesParsed;
extern int m_nbLevelsAxisAlliesParsed;
extern int m_nbLightEncountersCyclesParsed;
extern int m_nbLightEncountersParsed;
extern int m_nbLevelsLightEncountersParsed;

}  // namespace MultiPlayerUIHandler
}  // namespace Xml
