/*
 * Fills the multiplayer menus' tables from XML, one start tag at a time. A list element allocates
 * its table from COUNT and hands it to the menu handler at once; the entry elements after it then
 * write into that same memory, so a list has to come before its entries. The position in each
 * table is kept in namespace-level counters rather than in the Instance, and the root element sets
 * them back to zero. Surplus entries and misplaced levels are dropped with a debug line, and
 * parsing goes on.
 */
#include "game_logic/multiplayeruihandler.h"

#include <cstring>
#include <new>

#include "corelib/sysprint.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "system/alloc.h"
#include "userinterface/vyx/mpuihandler.h"

namespace Xml::MultiPlayerUIHandler {

namespace {

// Element and attribute names are compared as hashes, matching the name hash that the parser
// passes to ElementStart.
enum : unsigned {
  ELEM_MULTIPLAYERUI = 0x63251841,
  ELEM_TOWS = 0x197546c9,
  ELEM_AXISALLIES = 0xf7754b2f,
  ELEM_LIGHTENCOUNTERS = 0x01076251,
  ELEM_AXISALLIESCUSTOMOBJECTIVES = 0x9b3fc32e,
  ELEM_LIGHTENCOUNTERSCUSTOMOBJECTIVES = 0x2b165ecb,
  ELEM_TOWSCYCLE = 0xd4929dcb,
  ELEM_AXISALLIESCYCLE = 0x4191a90b,
  ELEM_LIGHTENCOUNTERSCYCLE = 0xcfdaed14,
  ELEM_AXISALLIESOBJECTIVE = 0x622caa0a,
  ELEM_AXISALLIESLEVEL = 0x6bfdb48b,
  ELEM_LIGHTENCOUNTERSOBJECTIVE = 0x0448f036,
  ELEM_LIGHTENCOUNTERSLEVEL = 0xe5b6f094,
  ATT_COUNT = 0x728d86d2,
  ATT_DESCRIPTION = 0xe0e7d2ce,
  ATT_IMAGE = 0x3269c6ef,
  ATT_FILE = 0xba0adba4,
  ATT_VARIATION = 0x26592d05,
  ATT_NAME = 0xea239a84,
};

// Texts are cut to their field, always terminated.
template <size_t N>
void CopyText(char (&field)[N], const char** attributes, unsigned crc) {
  const char* text = "";
  Parser::AttQueryString(attributes, crc, text);
  std::strncpy(field, text, N - 1);
  // strncpy writes no terminator when the text fills all N - 1 characters. A level name has a
  // 5-byte field, so "ABCDEF" is kept as "ABCD".
  field[N - 1] = '\0';
}

// A new table of COUNT records, handed to the menu handler (which owns it from then on).
template <class Record>
void Allocate(Table<Record>& table, const char** attributes, void (*handOver)(Record*, unsigned)) {
  int count = 0;
  Parser::AttQueryInt32(attributes, ATT_COUNT, count);
  // A negative count would turn into a huge size in the size_t conversion below.
  if (count < 0) count = 0;
  // The old pointer is dropped, not freed, since an earlier table already belongs to the menu
  // handler.
  table.m_records = nullptr;
  table.m_count = 0;
  if (count == 0) return;
  table.m_records = static_cast<Record*>(ZNK_alloc(ZNK_LABEL, sizeof(Record) * size_t(count), ZNK_ALLOC_STD));
  // On failure the count is still 0, so Next turns away every entry of this list instead of
  // writing through null.
  if (!table.m_records) return;
  table.m_count = count;
  // The records are still unfilled here; later entry elements write them through m_records, which
  // points to the memory now owned by the menu handler.
  handOver(table.m_records, unsigned(count));
}

// The next record of a table, or null past its COUNT (debug print).
template <class Record>
Record* Next(Table<Record>& table, int& parsed, const char* what) {
  if (parsed >= table.m_count) {
    SysPrintMsg("MultiPlayerUIHandler: more %s than the COUNT of %d; ignored\n", what, table.m_count);
    return nullptr;
  }
  // The counter moves on only when a record is given out, so it ends up one past the last record
  // filled. AddLevel relies on that.
  return &table.m_records[parsed++];
}

void FillCycle(SMPCycleRecord* record, const char** attributes) {
  // Null is what Next returns for a surplus entry, so callers can pass its result straight in.
  if (!record) return;
  CopyText(record->m_description, attributes, ATT_DESCRIPTION);
  CopyText(record->m_image, attributes, ATT_IMAGE);
  CopyText(record->m_file, attributes, ATT_FILE);
}

void FillObjective(SMPCustomObjectiveRecord* record, int& levels, const char** attributes) {
  if (!record) return;
  CopyText(record->m_description, attributes, ATT_DESCRIPTION);
  CopyText(record->m_image, attributes, ATT_IMAGE);
  int variation = 0;
  Parser::AttQueryInt32(attributes, ATT_VARIATION, variation);
  record->m_variation = variation;
  // The new memory is not cleared by Allocate, so this makes the unused level slots read as empty
  // names.
  std::memset(record->m_levels, 0, sizeof record->m_levels);
  // One level counter serves the whole list, so each new objective has to start it again from 0.
  levels = 0;
}

// A level of the last objective record; ignored before any objective or past 16 levels.
void AddLevel(Table<SMPCustomObjectiveRecord>& table, int parsed, int& levels, const char** attributes) {
  // parsed is a count, not an index: 0 means no objective has been read yet, and the upper bound
  // keeps parsed - 1 inside the current table.
  if (parsed <= 0 || parsed > table.m_count) {
    SysPrintMsg("MultiPlayerUIHandler: a level outside an objective; ignored\n");
    return;
  }
  if (levels >= SMPCustomObjectiveRecord::kMaxLevels) {
    SysPrintMsg("MultiPlayerUIHandler: more than %d levels in an objective; ignored\n",
                SMPCustomObjectiveRecord::kMaxLevels);
    return;
  }
  // The third level of the second objective goes to m_records[1].m_levels[2]. The counter rises
  // after the checks, so a rejected level takes no slot.
  CopyText(table.m_records[parsed - 1].m_levels[levels++], attributes, ATT_NAME);
}

Instance* s_instance = nullptr;

// Resets positions only; the tables keep their records until a list element replaces them.
void ResetCounters() {
  m_nbTowCyclesParsed = m_nbSkinsParsed = m_nbAxisAlliesCyclesParsed = m_nbAxisAlliesParsed = 0;
  m_nbLevelsAxisAlliesParsed = m_nbLightEncountersCyclesParsed = m_nbLightEncountersParsed = 0;
  m_nbLevelsLightEncountersParsed = 0;
}

void ParseLevel1Tags(Instance& h, unsigned element, const char** attributes) {
  switch (element) {
    case ELEM_TOWS:
      Allocate(h.m_towCycles, attributes, CMPUIHandler::SetTOWCyclesData);
      break;
    case ELEM_AXISALLIES:
      Allocate(h.m_axisAlliesCycles, attributes, CMPUIHandler::SetAxisAlliesCyclesData);
      break;
    case ELEM_LIGHTENCOUNTERS:
      Allocate(h.m_lightEncountersCycles, attributes, CMPUIHandler::SetLightEncountersCyclesData);
      break;
    case ELEM_AXISALLIESCUSTOMOBJECTIVES:
      Allocate(h.m_customAxisAllies, attributes, CMPUIHandler::SetCustomAxisAlliesData);
      break;
    // ElementStart passes just the five list elements, so what is left here is
    // ELEM_LIGHTENCOUNTERSCUSTOMOBJECTIVES.
    default:
      Allocate(h.m_customLightEncounters, attributes, CMPUIHandler::SetCustomLightEncountersData);
      break;
  }
}

void ParseTowCycle(Instance& h, const char** attributes) {
  FillCycle(Next(h.m_towCycles, m_nbTowCyclesParsed, "tug-of-war cycles"), attributes);
}

void ParseAxisAlliesCycle(Instance& h, const char** attributes) {
  FillCycle(Next(h.m_axisAlliesCycles, m_nbAxisAlliesCyclesParsed, "Axis-Allies cycles"), attributes);
}

void ParseLightEncountersCycle(Instance& h, const char** attributes) {
  FillCycle(Next(h.m_lightEncountersCycles, m_nbLightEncountersCyclesParsed, "light-encounters cycles"), attributes);
}

void ParseAxisAllies(Instance& h, const char** attributes) {
  FillObjective(Next(h.m_customAxisAllies, m_nbAxisAlliesParsed, "Axis-Allies objectives"), m_nbLevelsAxisAlliesParsed,
                attributes);
}

void ParseLightEncounters(Instance& h, const char** attributes) {
  FillObjective(Next(h.m_customLightEncounters, m_nbLightEncountersParsed, "light-encounters objectives"),
                m_nbLevelsLightEncountersParsed, attributes);
}

void ParseAxisAlliesLevel(Instance& h, const char** attributes) {
  AddLevel(h.m_customAxisAllies, m_nbAxisAlliesParsed, m_nbLevelsAxisAlliesParsed, attributes);
}

void ParseLightEncountersLevel(Instance& h, const char** attributes) {
  AddLevel(h.m_customLightEncounters, m_nbLightEncountersParsed, m_nbLevelsLightEncountersParsed, attributes);
}

}  // namespace

int m_nbTowCyclesParsed = 0;
int m_nbSkinsParsed = 0;
int m_nbAxisAlliesCyclesParsed = 0;
int m_nbAxisAlliesParsed = 0;
int m_nbLevelsAxisAlliesParsed = 0;
int m_nbLightEncountersCyclesParsed = 0;
int m_nbLightEncountersParsed = 0;
int m_nbLevelsLightEncountersParsed = 0;

// The counters outlive any instance, while a new one starts with empty tables, so the two must be
// brought back in step.
Instance::Instance() { ResetCounters(); }

// The tables are the menu handler's.
Instance::~Instance() = default;

Instance* AcquireInstance() {
  if (!s_instance) s_instance = new (std::nothrow) Instance();
  return s_instance;
}

// Also creates the instance on first use, so null here means that the allocation failed.
Instance* GetInstance() { return AcquireInstance(); }

void ReleaseInstance() {
  // Frees the Instance but not the records its tables point to; the next AcquireInstance starts
  // with empty tables.
  delete s_instance;
  s_instance = nullptr;
}

// Elements are known by their names wherever they stand; others are ignored.
int ElementStart(const GameParser&, unsigned element, const char*, const char** attributes) {
  Instance* h = GetInstance();
  // Without an instance the element is skipped, with the same return value as a handled one.
  if (!h) return 1;
  switch (element) {
    case ELEM_MULTIPLAYERUI:
      ResetCounters();
      break;
    case ELEM_TOWS:
    case ELEM_AXISALLIES:
    case ELEM_LIGHTENCOUNTERS:
    case ELEM_AXISALLIESCUSTOMOBJECTIVES:
    case ELEM_LIGHTENCOUNTERSCUSTOMOBJECTIVES:
      ParseLevel1Tags(*h, element, attributes);
      break;
    case ELEM_TOWSCYCLE:
      ParseTowCycle(*h, attributes);
      break;
    case ELEM_AXISALLIESCYCLE:
      ParseAxisAlliesCycle(*h, attributes);
      break;
    case ELEM_LIGHTENCOUNTERSCYCLE:
      ParseLightEncountersCycle(*h, attributes);
      break;
    case ELEM_AXISALLIESOBJECTIVE:
      ParseAxisAllies(*h, attributes);
      break;
    case ELEM_LIGHTENCOUNTERSOBJECTIVE:
      ParseLightEncounters(*h, attributes);
      break;
    case ELEM_AXISALLIESLEVEL:
      ParseAxisAlliesLevel(*h, attributes);
      break;
    case ELEM_LIGHTENCOUNTERSLEVEL:
      ParseLightEncountersLevel(*h, attributes);
      break;
    default:
      break;
  }
  return 1;
}

// Closing tags change nothing, so a level that follows a closed objective still goes to the last
// one read.
int ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

}  // namespace Xml::MultiPlayerUIHandler
