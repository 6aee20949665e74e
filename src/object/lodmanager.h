// Holds only what start-up and the level and frame loops call so far.
#pragma once

class LODManager {
 public:
  static void InitClass();
  static void Init();
  static void Reset();
  static void Shutdown();
};
