#pragma once
// A team's multiplayer objectives: up to 15, and how many of them win the round.

#include <cstdint>

#include "game_logic/mputilities.h"

class MultiPlayerObjectivesMgr {
 public:
  static constexpr int kMaxObjectives = 15;

  static void InitClass();
  static void ShutdownClass();
  // Team 1's or team 2's manager, else null.
  static MultiPlayerObjectivesMgr* GetInstance(ETeam team);
  // Once per level: the map variation's objective text for all players.
  static void DisplayMPObjectiveText();
  // The string id of a variation's objective text; 0 outside variations 0-14.
  static uint32_t ObjectiveTextId(int variation);
  static void ResetObjectiveText() { s_textShown = false; }

  // A 16th objective is ignored.
  void AddObjective(uint32_t id);
  // Marks it complete; all tells whether the number to complete is reached.
  void ObjectiveComplete(uint32_t id, bool& all);
  void SetNumObjectivesToComplete(int n);
  int GetNumObjectives() const { return m_numObjectives; }
  int GetNumToComplete() const { return m_numToComplete; }
  // Set by the bomb sites once the team's bomb of a bomb run is planted at any of its sites.
  bool IsBombPlanted() const { return m_bombPlanted != 0; }
  void SetBombPlanted(bool planted) { m_bombPlanted = planted ? 1 : 0; }

 private:
  struct Slot {
    bool used = false;
    uint32_t id = 0;
    bool complete = false;
  };
  int m_numObjectives = 0;
  int m_numToComplete = 0;
  bool m_toCompleteSet = false;
  uint32_t m_bombPlanted = 0;
  Slot m_slots[kMaxObjectives];

  static MultiPlayerObjectivesMgr* s_teams[2];
  static bool s_textShown;
};
