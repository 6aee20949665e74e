#pragma once
// The mounted-gun ammunition count the level keeps across a mount; the level loop clears it at
// each level load and restart.

#include <cstdint>

class AmmoCountStore {
 public:
  static int32_t s_nMmg;
  static void Reset() { s_nMmg = 0; }
};
