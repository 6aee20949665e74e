// Holds only what start-up, the level and frame loops, the player's weapon and the bullets call so far.
#pragma once

#include <cstdint>

class CWeapon {
 public:
  static void InitClass();
  static void Shutdown();

  int32_t m_roundsInClip = 0;
  int32_t m_bEquippedByPlayer = 0;
  uint32_t m_uWeaponKind = 0;  // CRC of the weapon kind
};
