// Holds only what object creation and dump objects need so far.
#pragma once

#include <cstdint>

// The pickup record of a static object, 9 words.
struct PickupInfo {
  int32_t m_value = 0;       // word 0
  uint32_t m_weapon = 0;     // word 1: weapon identifier
  int32_t m_words[5] = {};   // words 2 to 6
  void* m_notify = nullptr;  // word 7: the BSObject to tell when the pickup goes
  int32_t m_type = 0;        // word 8: pickup type (4 weapon)
};

// The pickup kinds; the player applies 1 to 5, 11 and 12 and ignores the others.
enum EPowerupType : int32_t {
  POWERUP_NONE = 0,
  POWERUP_CANTEEN = 1,  // the value: percent of the maximum health
  POWERUP_MEDKIT = 2,
  POWERUP_AMMO = 3,    // the value: clips, for the gun the game chooses
  POWERUP_WEAPON = 4,  // the value: rounds of the weapon
  POWERUP_DOCUMENT = 5,
  POWERUP_GRENADES = 11,  // the value: clips of grenades
  POWERUP_REVIVE = 12,
};
