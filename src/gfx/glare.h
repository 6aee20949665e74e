// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

class CGlare {
 public:
  static uint32_t sm_currentFrameId;
  static void InitClass();
  static void Reset();
  static void Shutdown();
};
