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

enum EPowerupType : int32_t { POWERUP_NONE = 0, POWERUP_WEAPON = 4 };
