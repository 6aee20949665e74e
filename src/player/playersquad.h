// Holds only what start-up, the level and frame loops, the casualty list, the squad HUD, the
// soldiers and the player's frame call so far.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/math_vector.h"

class CSoldierObject;
class Gps;
class Player;

// A soldier of the player's squad as its callers read it: the two keys the soldier was named by
// from the level's name table (the string ids of its name and of its rank).
struct SquadSoldier {
  uint32_t m_nameKey = 0;
  uint32_t m_rankKey = 0;
  CSoldierObject* m_pSoldier = nullptr;  // null for a soldier known by name only
};

// The player's squad. The stand-in keeps the soldiers it is given; forming and leading the
// squad are not built yet.
class PlayerSquad {
 public:
  static void InitClass();
  // Per-level start-up during loading.
  static void Startup();
  static void Reset();
  // The squad is released with the level.
  static void Shutdown();
  static PlayerSquad& Instance();

  // 0 without a squad.
  int GetNumSoldiersInSquad() const { return static_cast<int>(m_soldiers.size()); }
  // Null outside 0 .. GetNumSoldiersInSquad() - 1.
  const SquadSoldier* operator[](int index) const;
  void AddSoldier(const SquadSoldier& soldier) { m_soldiers.push_back(soldier); }
  // Squad control is on and the squad has a soldier.
  bool IsCombatSquadControlEnabled() const { return m_combatControl && GetNumSoldiersInSquad() > 0; }
  void SetCombatSquadControl(bool on) { m_combatControl = on; }
  // False for null.
  bool IsSoldierInSquad(const CSoldierObject* soldier) const;
  // Clears the icon-wanted word and the draw status of every soldier of the squad.
  void DetachPlayerFromSquad();
  // The squad's step of `seconds` for its player; the squad orders are not built: nothing runs.
  void Update(float /*seconds*/, Player* /*player*/) {}

  // The player's orders: 3, 4 (move to the destination) and 5 (come back).
  enum SquadCommand : int32_t { SQUAD_COMMAND_3 = 3, SQUAD_COMMAND_MOVE_TO = 4, SQUAD_COMMAND_COME_BACK = 5 };
  // 1: the nearest squad mate speaks the order's voice call; anything else is silent.
  enum PlayAIDState : int32_t { PLAY_AID_SILENT = 0, PLAY_AID_SPEAK = 1 };
  // The squad is kept; joining it is not built.
  void AttachPlayerToSquad(Gps* squad) { m_squad = squad; }
  // Without a squad nothing is sent, as always so far.
  void SendSquadCommand(SquadCommand /*command*/, PlayAIDState /*voice*/, const CVector3& /*position*/) {}

 private:
  std::vector<SquadSoldier> m_soldiers;
  Gps* m_squad = nullptr;
  bool m_combatControl = false;
};
