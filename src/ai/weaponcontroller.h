// Holds only what the soldier's brain and the animation reaction rules need so far: its update
// is noted in the AI's call log.
#pragma once

#include <cstdint>

class CLocomotionAction;
class SoldierAI;
class TargetableObject;

// The soldier's weapon situation.
class WeaponController {
 public:
  enum WEAPON_QUERY : int32_t { QUERY_CLIP_NOT_EMPTY = 2, QUERY_RELOADS_WHILE_MOVING = 4, QUERY_TARGET_BELOW = 7 };
  void Init(SoldierAI* soldier);
  void Update(float frames);
  // No weapon situation is known yet: every query answers false; the last query is recorded.
  bool WeaponQuery(WEAPON_QUERY query);
  // No weapon situation is known yet: counted only.
  void DoCheatReload() { ++m_numCheatReloads; }
  // Firing while walking is not built yet: the walk takes the target as its aim target.
  void AddLocomotionFireAction(CLocomotionAction* action, const TargetableObject* target);
  int m_numCheatReloads = 0;
  SoldierAI* m_pSoldier = nullptr;
  int32_t m_lastQuery = -1;
  int m_numQueries = 0;
};
