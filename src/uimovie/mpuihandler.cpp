// Holds only what start-up, the level and frame loops, the multiplayer round end and the
// multiplayer UI data call so far.
#include "uimovie/mpuihandler.h"

#include "system/alloc.h"

// These flags are plain shared state: Cleanup frees the tables but leaves the flags as they are.
bool CMPUIHandler::m_bRoundDescriptionShown = false;
bool CMPUIHandler::m_bRoundDescriptionDone = false;
bool CMPUIHandler::m_bShowFinalStatsOnly = false;
bool CMPUIHandler::m_bIsMPShell = false;
bool CMPUIHandler::m_bAreMiniProfilesDirty = false;

// Each pointer is paired with the count below it. Take and Free change both together, so a null
// pointer goes with a count of 0.
SMPCycleRecord* CMPUIHandler::m_pTowCycles = nullptr;
unsigned CMPUIHandler::m_nbTowCycles = 0;
SMPCycleRecord* CMPUIHandler::m_pAxisAlliesCycles = nullptr;
unsigned CMPUIHandler::m_nbAxisAlliesCycles = 0;
SMPCycleRecord* CMPUIHandler::m_pLightEncountersCycles = nullptr;
unsigned CMPUIHandler::m_nbLightEncountersCycles = 0;
SMPCustomObjectiveRecord* CMPUIHandler::m_pCustomAxisAllies = nullptr;
unsigned CMPUIHandler::m_nbCustomAxisAllies = 0;
SMPCustomObjectiveRecord* CMPUIHandler::m_pCustomLightEncounters = nullptr;
unsigned CMPUIHandler::m_nbCustomLightEncounters = 0;

namespace {

// The handler takes the table; the one it held goes (the records were allocated with ZNK_alloc).
template <class Record>
void Take(Record*& held, unsigned& heldCount, Record* table, unsigned count) {
  // A refused table is not freed and stays the caller's; the held one keeps its count.
  if (!table || count == 0) return;
  // Handing in the table already held only updates its count. Freeing it here would leave the
  // handler with a pointer to freed memory.
  if (held != table) ZNK_free(held);
  held = table;
  heldCount = count;
}

// Clearing the pointer and the count after the free keeps a later Take or a second Cleanup from
// freeing the same table again.
template <class Record>
void Free(Record*& held, unsigned& heldCount) {
  ZNK_free(held);
  held = nullptr;
  heldCount = 0;
}

}  // namespace

// Once accepted, the table must not be freed by the caller. Pointers got earlier from the getter
// dangle when a different table replaces the held one.
void CMPUIHandler::SetTOWCyclesData(SMPCycleRecord* table, unsigned count) {
  Take(m_pTowCycles, m_nbTowCycles, table, count);
}

void CMPUIHandler::SetAxisAlliesCyclesData(SMPCycleRecord* table, unsigned count) {
  Take(m_pAxisAlliesCycles, m_nbAxisAlliesCycles, table, count);
}

void CMPUIHandler::SetLightEncountersCyclesData(SMPCycleRecord* table, unsigned count) {
  Take(m_pLightEncountersCycles, m_nbLightEncountersCycles, table, count);
}

void CMPUIHandler::SetCustomAxisAlliesData(SMPCustomObjectiveRecord* table, unsigned count) {
  Take(m_pCustomAxisAllies, m_nbCustomAxisAllies, table, count);
}

void CMPUIHandler::SetCustomLightEncountersData(SMPCustomObjectiveRecord* table, unsigned count) {
  Take(m_pCustomLightEncounters, m_nbCustomLightEncounters, table, count);
}

// Afterwards the getters return null until a setter is given a new table.
void CMPUIHandler::Cleanup() {
  Free(m_pTowCycles, m_nbTowCycles);
  Free(m_pAxisAlliesCycles, m_nbAxisAlliesCycles);
  Free(m_pLightEncountersCycles, m_nbLightEncountersCycles);
  Free(m_pCustomAxisAllies, m_nbCustomAxisAllies);
  Free(m_pCustomLightEncounters, m_nbCustomLightEncounters);
}
