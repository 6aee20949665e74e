// Holds only what start-up and the level and frame loops call so far.
#pragma once

class PlayerSquad {
 public:
  static void InitClass();
  // Per-level start-up during loading.
  static void Startup();
  static void Reset();
  static void Shutdown();
};
