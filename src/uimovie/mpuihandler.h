// Holds only what start-up, the level and frame loops, the multiplayer round end, the level
// commands and the multiplayer UI data call so far.
#pragma once

struct SMPCycleRecord;
struct SMPCustomObjectiveRecord;

class CMPUIHandler {
 public:
  static bool m_bRoundDescriptionShown;
  static bool m_bRoundDescriptionDone;
  // The end of a round shows only the final statistics (a map cycle of one map).
  static bool m_bShowFinalStatsOnly;
  // True in the multiplayer front end: the controller assignment keeps the player slots' pads.
  static bool m_bIsMPShell;
  // The multiplayer profiles shown in the front end need reading again.
  static bool m_bAreMiniProfilesDirty;

  // The map-cycle tables the multiplayer UI data hands over (records allocated with ZNK_alloc).
  // A null table or a zero count changes nothing; otherwise the table becomes the handler's, and
  // a table it held before is freed.
  static void SetTOWCyclesData(SMPCycleRecord* table, unsigned count);
  static void SetAxisAlliesCyclesData(SMPCycleRecord* table, unsigned count);
  static void SetLightEncountersCyclesData(SMPCycleRecord* table, unsigned count);
  static void SetCustomAxisAlliesData(SMPCustomObjectiveRecord* table, unsigned count);
  static void SetCustomLightEncountersData(SMPCustomObjectiveRecord* table, unsigned count);
  static SMPCycleRecord* GetTOWCyclesData() { return m_pTowCycles; }
  static SMPCycleRecord* GetAxisAlliesCyclesData() { return m_pAxisAlliesCycles; }
  static SMPCycleRecord* GetLightEncountersCyclesData() { return m_pLightEncountersCycles; }
  static SMPCustomObjectiveRecord* GetCustomAxisAlliesData() { return m_pCustomAxisAllies; }
  static SMPCustomObjectiveRecord* GetCustomLightEncountersData() { return m_pCustomLightEncounters; }
  // Frees the five tables and zeroes their counts.
  static void Cleanup();

  static SMPCycleRecord* m_pTowCycles;
  static unsigned m_nbTowCycles;
  static SMPCycleRecord* m_pAxisAlliesCycles;
  static unsigned m_nbAxisAlliesCycles;
  static SMPCycleRecord* m_pLightEncountersCycles;
  static unsigned m_nbLightEncountersCycles;
  static SMPCustomObjectiveRecord* m_pCustomAxisAllies;
  static unsigned m_nbCustomAxisAllies;
  static SMPCustomObjectiveRecord* m_pCustomLightEncounters;
  static unsigned m_nbCustomLightEncounters;
};
