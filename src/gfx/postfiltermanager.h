// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CPostFilterManager {
 public:
  static void InitClass();
  static void Reset();
  static void Shutdown();
};
