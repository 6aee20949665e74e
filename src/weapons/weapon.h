// Holds only what start-up, the level and frame loops and the player's weapon call so far.
#pragma once

#include <cstdint>

class CWeapon {
 public:
  static void InitClass();
  static void Shutdown();

  int32_t m_roundsInClip = 0;
  int32_t m_bEquippedByPlayer = 0;
};
