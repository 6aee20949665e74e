// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

// The cheat switches.
class CShippingCheats {
 public:
  static constexpr int kCount = 16;
  CShippingCheats() { Reset(); }
  // All off but the second and the fourth.
  void Reset();
  uint32_t m_switch[kCount];
};

extern CShippingCheats g_cheats;
