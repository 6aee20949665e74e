#pragma once
// Map cycles: the levels a multiplayer session plays one after another. The cycle is a stored
// record inside the persistent settings, so it survives the program's restart between levels;
// map-cycle XML files fill it. Flow types: 0 tug of war (the round's winner picks the next map),
// 1 medley (maps in turn), 2 single round.

#include <cstdint>

#include "corelib/memimage.h"

namespace GameSettings {

// One map of the cycle (20 bytes).
struct MapCycleEntry {
  char m_name[6];  // at most 6 characters; a 6-character name ends at the zero byte at 6
  uint8_t m_zero[2];
  be<uint32_t> m_id;  // CRC-32 of the name; 0 = no entry
  uint8_t m_variation;
  uint8_t m_nextTeam1;  // next entry when team 2 did not win the last round
  uint8_t m_nextTeam2;  // next entry when team 2 won
  uint8_t m_unused;
  be<int32_t> m_limit;  // -1 none
};
static_assert(sizeof(MapCycleEntry) == 20);

class MapCycle {
 public:
  static constexpr int kMaxEntries = 9;
  static constexpr uint8_t kEndOfCycle = 255;  // a tug-of-war link that ends the cycle
  static constexpr int kMaxTugOfWarRounds = 5;
  enum FlowType : uint8_t { FLOW_TUG_OF_WAR = 0, FLOW_MEDLEY = 1, FLOW_SINGLE_ROUND = 2 };

  // The cycle inside g_GameSettings' persistent record.
  static MapCycle& Get();

  // Fills the entry at index; false (nothing stored) for an index or a link outside the cycle.
  bool AddTOWLevel(uint8_t index, const char* name, uint8_t variation, uint8_t nextIfTeam2, uint8_t nextOtherwise);
  // Appends an entry; false when the cycle is full.
  bool AddLevel(const char* name, uint8_t variation, int32_t limit);
  void Clear();
  void Restart();
  void RestartInGame();
  void LoadCycle(uint8_t flowType, const char* file);
  void LoadCycleWithCurrentSettings();
  void ReplayCurrentLevel() { m_replay = 1; }
  // The next level's id; 0 when the current level is played again or the cycle is over.
  uint32_t CallNextLevel();

  // The file of a flow type and file type, or null.
  static const char* FileFor(uint8_t flowType, uint8_t fileType);
  // The limit of a medley map by its variation.
  static int32_t MedleyLimit(uint8_t variation);

  // The players left the cycle from the menu, or it holds no map.
  bool ReturnToShell() const { return m_quit != 0u || m_numEntries == 0; }
  bool IsFinished() const { return m_finished != 0u; }
  void ClearFinished() { m_finished = 0; }
  void SetQuit(bool quit) { m_quit = quit ? 1 : 0; }
  // The current entry, or null when the index lies outside the cycle or names no level.
  const MapCycleEntry* GetCurrentEntry() const;
  const char* GetCurrentLevelName() const;
  int GetCurrentMapVariation() const;

  MapCycleEntry m_entries[kMaxEntries];
  uint8_t m_current;
  uint8_t m_unused181[3];
  be<uint32_t> m_finished;
  be<uint32_t> m_quit;
  uint8_t m_roundsPlayed;
  uint8_t m_flowType;
  uint8_t m_fileType;  // 255 after Clear
  uint8_t m_numEntries;
  be<uint32_t> m_restartInGame;
  be<uint32_t> m_replay;

 private:
  static void FillEntry(MapCycleEntry& e, const char* name, uint8_t variation, uint8_t next1, uint8_t next2,
                        int32_t limit);
};
static_assert(sizeof(MapCycle) == 204);

}  // namespace GameSettings

namespace Xml {
namespace MapCycleHandler {
// The handler's state: the cycle that LEVEL elements are read into.
struct Instance {
  GameSettings::MapCycle* m_pMapCycle = nullptr;
  // The flow type the cycle had when the document started: adding maps changes the cycle's
  // own, but every LEVEL of one file is read by the same parser.
  uint8_t m_flowType = 0;
};
Instance* AcquireInstance();
Instance* GetInstance();
}  // namespace MapCycleHandler
}  // namespace Xml
