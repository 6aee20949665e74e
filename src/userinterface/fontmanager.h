// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CFontManager {
 public:
  static void InitClass();
  // Per-level set-up during loading.
  static void Init();
  static void Shutdown();
};
