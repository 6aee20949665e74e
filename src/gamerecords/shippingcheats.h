// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

// The cheat switches.
class CShippingCheats {
 public:
  static constexpr int kCount = 16;
  // The first four words: invincibility (god mode) on and locked, unlimited ammunition on and
  // locked. A fresh record has both cheats off and locked.
  static constexpr int kGodActive = 0;
  static constexpr int kGodLocked = 1;
  static constexpr int kAmmoActive = 2;
  static constexpr int kAmmoLocked = 3;
  // The cheats the profile's options number 1 to 11 (switches the game's modules read by number)
  // have words of their own after the named four, so a numbered cheat never turns a named switch
  // on or clears its lock.
  static constexpr int kNumberedCheats = 11;
  static constexpr int NumberedWord(int cheat) { return 4 + cheat; }
  CShippingCheats() { Reset(); }
  // Both cheats off and locked, every other word off.
  void Reset();
  uint32_t m_switch[kCount];
};

extern CShippingCheats g_cheats;
