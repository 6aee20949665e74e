/*
 * Keeps the list of maps a multiplayer session works through and decides which map comes next.
 * Loading points the XML handler at a cycle, its LEVEL elements fill entries through AddTOWLevel
 * or AddLevel, and Restart then puts the position back at entry 0. CallNextLevel moves m_current
 * by the rule of the flow type and returns the id found there. Get works directly on the bytes
 * inside the core settings, so changes to that cycle need no copying back.
 */
#include "game_logic/mapcycle.h"

#include <cstring>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "loading/xml/xmlgamecallbacks.h"

namespace GameSettings {

namespace {

struct CycleFile {
  uint8_t flowType;
  uint8_t fileType;
  const char* path;
};
constexpr CycleFile kCycleFiles[] = {
    {0, 0, "data/shared/mctowrus.xml"}, {0, 1, "data/shared/mctowbob.xml"}, {0, 2, "data/shared/mctowcus.xml"},
    {1, 3, "data/shared/mcmedss.xml"},  {1, 4, "data/shared/mcmedcus.xml"}, {2, 5, "data/shared/mcsrcus.xml"},
};

bool ValidLink(uint8_t link) { return link < MapCycle::kMaxEntries || link == MapCycle::kEndOfCycle; }

}  // namespace

// Get lays a MapCycle over these raw bytes, so a change to either layout must keep the sizes
// equal.
static_assert(sizeof(((SCoreGameSettings*)nullptr)->m_mapCycle) == sizeof(MapCycle));

MapCycle& MapCycle::Get() { return *reinterpret_cast<MapCycle*>(g_GameSettings.Core()->m_mapCycle); }

void MapCycle::FillEntry(MapCycleEntry& e, const char* name, uint8_t variation, uint8_t next1, uint8_t next2,
                         int32_t limit) {
  // Wipes the entry first, so name must not point into it. strncpy adds no terminator after six
  // characters; the zeroed m_zero bytes supply it. A longer name is cut: abcdefgh is stored, and
  // its id computed, as abcdef.
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  std::strncpy(e.m_name, name ? name : "", sizeof e.m_name);
  // The id is the CRC of the name as stored (a 6-character name ends at the zero byte at 6).
  char stored[sizeof e.m_name + 1] = {};
  std::memcpy(stored, e.m_name, sizeof e.m_name);
  e.m_id = Qel::CRC32::CalcString(stored);
  e.m_variation = variation;
  e.m_nextTeam1 = next1;
  e.m_nextTeam2 = next2;
  e.m_limit = limit;
}

bool MapCycle::AddTOWLevel(uint8_t index, const char* name, uint8_t variation, uint8_t nextIfTeam2,
                           uint8_t nextOtherwise) {
  if (index >= kMaxEntries || !ValidLink(nextIfTeam2) || !ValidLink(nextOtherwise)) {
    SysPrintMsg("MapCycle::AddTOWLevel() - entry %u or link %u/%u outside the cycle's %d entries; ignored\n", index,
                nextIfTeam2, nextOtherwise, kMaxEntries);
    return false;
  }
  // FillEntry takes the team 1 link first, so the two links are passed in the opposite order to
  // this method's parameters.
  FillEntry(m_entries[index], name, variation, nextOtherwise, nextIfTeam2, -1);
  if (m_numEntries < kMaxEntries) ++m_numEntries;
  m_flowType = FLOW_TUG_OF_WAR;
  return true;
}

bool MapCycle::AddLevel(const char* name, uint8_t variation, int32_t limit) {
  if (m_numEntries >= kMaxEntries) {
    SysPrintMsg("MapCycle::AddLevel() - the cycle holds %d maps; %s ignored\n", kMaxEntries, name ? name : "");
    return false;
  }
  const uint8_t index = m_numEntries;
  FillEntry(m_entries[index], name, variation, index, index, limit);
  ++m_numEntries;
  // The first map makes the cycle a single round and the second turns it into a medley, whatever
  // type was set before.
  m_flowType = m_numEntries == 1 ? FLOW_SINGLE_ROUND : FLOW_MEDLEY;
  return true;
}

// Leaves the flow type and the quit and replay flags alone. File type 255 matches no row of
// kCycleFiles, so LoadCycleWithCurrentSettings then finds no file to read.
void MapCycle::Clear() {
  for (MapCycleEntry& e : m_entries) FillEntry(e, "", 0, 0, 0, -1);
  // An id of 0 marks an empty entry, so it is forced here and does not depend on the checksum of
  // an empty name.
  for (MapCycleEntry& e : m_entries) e.m_id = 0;
  m_numEntries = 0;
  m_fileType = 255;
  Restart();
}

void MapCycle::Restart() {
  m_roundsPlayed = 0;
  m_restartInGame = 0;
  m_current = 0;
  m_finished = 0;
}

void MapCycle::RestartInGame() {
  // Must run before the flag is set, because Restart clears it. The next CallNextLevel uses the
  // flag up and stays at entry 0; without it a medley would advance to entry 1 and skip the first
  // map.
  Restart();
  m_restartInGame = 1;
}

const char* MapCycle::FileFor(uint8_t flowType, uint8_t fileType) {
  for (const CycleFile& f : kCycleFiles)
    if (f.flowType == flowType && f.fileType == fileType) return f.path;
  return nullptr;
}

int32_t MapCycle::MedleyLimit(uint8_t variation) {
  switch (variation) {
    case 1:
    case 4:
      return 20;
    case 5:
    case 10:
      return 5;
    case 8:
    case 11:
    case 12:
      return 10;
    default:
      return -1;
  }
}

// Entries already present are not cleared, so maps read through AddLevel are appended behind them.
// A null file reads nothing but still sets the types and restarts the position.
void MapCycle::LoadCycle(uint8_t flowType, const char* file) {
  m_flowType = flowType;
  m_fileType = flowType == FLOW_TUG_OF_WAR ? 2 : flowType == FLOW_MEDLEY ? 4 : 5;
  Xml::MapCycleHandler::AcquireInstance()->m_pMapCycle = this;
  if (file) Xml::FileReader(file);
  Restart();
}

void MapCycle::LoadCycleWithCurrentSettings() {
  Xml::MapCycleHandler::AcquireInstance()->m_pMapCycle = this;
  if (const char* file = FileFor(m_flowType, m_fileType)) Xml::FileReader(file);
  Restart();
}

const MapCycleEntry* MapCycle::GetCurrentEntry() const {
  if (m_current >= kMaxEntries || m_entries[m_current].m_id == 0u) return nullptr;
  return &m_entries[m_current];
}

const char* MapCycle::GetCurrentLevelName() const {
  const MapCycleEntry* e = GetCurrentEntry();
  return e ? e->m_name : nullptr;
}

int MapCycle::GetCurrentMapVariation() const {
  const MapCycleEntry* e = GetCurrentEntry();
  return e ? e->m_variation : 0;
}

// Replay is tested before restart, and a call uses up one flag at most. Both return before the
// round counter moves, so a repeated map is not counted. IsFinished tells the end of the cycle
// from a repeat.
uint32_t MapCycle::CallNextLevel() {
  if (m_replay != 0u) {
    m_replay = 0;
    return 0;
  }
  if (m_restartInGame != 0u) {
    m_restartInGame = 0;
    return 0;
  }
  switch (m_flowType) {
    case FLOW_TUG_OF_WAR: {
      const MapCycleEntry* e = m_current < kMaxEntries ? &m_entries[m_current] : nullptr;
      if (m_roundsPlayed > kMaxTugOfWarRounds || !e) {
        m_finished = 1;
        break;
      }
      const uint32_t winner = (g_GameSettings.GetLevelFlags() & LEVELFLAG_WINNINGTEAM) >> LEVELFLAG_WINNINGTEAM_SHIFT;
      const uint8_t next = winner == 2 ? e->m_nextTeam2 : e->m_nextTeam1;
      // A link outside the cycle ends it like the end link.
      if (next >= kMaxEntries)
        m_finished = 1;
      else
        m_current = next;
      break;
    }
    case FLOW_MEDLEY:
      // With three maps the index goes 0, 1, 2, then 3, where an empty entry ends the cycle. With
      // nine it reaches 9, so the range test must come before the array read.
      if (m_current < kMaxEntries) ++m_current;
      if (m_current >= kMaxEntries || m_entries[m_current].m_id == 0u) m_finished = 1;
      break;
    default:
      if (m_current < kMaxEntries) ++m_current;
      m_finished = 1;
      break;
  }
  ++m_roundsPlayed;
  if (m_finished != 0u) return 0;
  return m_entries[m_current].m_id;
}

}  // namespace GameSettings

// --- The map-cycle XML handler -------------------------------------------------------------------

namespace Xml::MapCycleHandler {

namespace {

enum : unsigned {
  ELEM_MAPCYCLE = 0xb8b89a51,
  ELEM_LEVEL = 0x6dbe0ea3,
  ATT_ID = 0x11d3633a,
  ATT_NAME = 0xea239a84,
  ATT_VARIATION = 0x26592d05,
  ATT_NEXT_TEAM2 = 0xb15f2d85,      // NextIDAxis
  ATT_NEXT_OTHERWISE = 0x8e91cf03,  // NextIDAllies
};

Instance* s_instance = nullptr;

using GameSettings::MapCycle;

// Numbers are read as unsigned words and stored in their low byte; a missing attribute
// leaves 0.
uint8_t Byte(const char** attributes, unsigned crc) {
  unsigned value = 0;
  Parser::AttQueryUint32(attributes, crc, value);
  return uint8_t(value);
}

const char* Name(const char** attributes) {
  const char* name = "";
  Parser::AttQueryString(attributes, ATT_NAME, name);
  return name;
}

void ParseGameTypeTOW(MapCycle& cycle, const char** attributes) {
  unsigned id = 0;
  Parser::AttQueryUint32(attributes, ATT_ID, id);
  // Tested before narrowing to a byte: an ID of 256 would otherwise become 0 and overwrite the
  // first entry.
  if (id >= unsigned(MapCycle::kMaxEntries)) {
    SysPrintMsg("MapCycleHandler: LEVEL ID %u outside the cycle's %d entries; ignored\n", id, MapCycle::kMaxEntries);
    return;
  }
  // An absent link attribute reads as 0, a valid link to the first entry, so ending the cycle
  // takes an explicit 255.
  cycle.AddTOWLevel(uint8_t(id), Name(attributes), Byte(attributes, ATT_VARIATION), Byte(attributes, ATT_NEXT_TEAM2),
                    Byte(attributes, ATT_NEXT_OTHERWISE));
}

void ParseGameTypeMedley(MapCycle& cycle, const char** attributes) {
  const uint8_t variation = Byte(attributes, ATT_VARIATION);
  cycle.AddLevel(Name(attributes), variation, MapCycle::MedleyLimit(variation));
}

void ParseGameTypeSingle(MapCycle& cycle, const char** attributes) {
  cycle.AddLevel(Name(attributes), Byte(attributes, ATT_VARIATION), -1);
}

}  // namespace

Instance* AcquireInstance() {
  if (!s_instance) s_instance = new Instance();
  return s_instance;
}

Instance* GetInstance() { return AcquireInstance(); }

int ElementStart(const GameParser&, unsigned nameCrc, const char*, const char** attributes) {
  Instance* instance = GetInstance();
  MapCycle* cycle = instance->m_pMapCycle ? instance->m_pMapCycle : &MapCycle::Get();
  if (nameCrc == ELEM_MAPCYCLE) {
    // Adding a medley's first map sets the cycle's own type to 2, so reading that live value would
    // send the second LEVEL to ParseGameTypeSingle and store it without its limit.
    instance->m_flowType = cycle->m_flowType;
    return 1;
  }
  if (nameCrc != ELEM_LEVEL) return 0;
  switch (instance->m_flowType) {
    case MapCycle::FLOW_TUG_OF_WAR:
      ParseGameTypeTOW(*cycle, attributes);
      break;
    case MapCycle::FLOW_MEDLEY:
      ParseGameTypeMedley(*cycle, attributes);
      break;
    default:
      ParseGameTypeSingle(*cycle, attributes);
      break;
  }
  return 1;
}

int ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

}  // namespace Xml::MapCycleHandler
