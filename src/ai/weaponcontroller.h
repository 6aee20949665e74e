// Holds only what the soldier's brain and the animation reaction rules need so far: its update
// is noted in the AI's call log.
#pragma once

#include <cstdint>

class SoldierAI;

// The soldier's weapon situation.
class WeaponController {
 public:
  enum WEAPON_QUERY : int32_t { QUERY_TARGET_BELOW = 7 };
  void Init(SoldierAI* soldier);
  void Update(float frames);
  // No weapon situation is known yet: every query answers false; the last query is recorded.
  bool WeaponQuery(WEAPON_QUERY query);
  SoldierAI* m_pSoldier = nullptr;
  int32_t m_lastQuery = -1;
  int m_numQueries = 0;
};
