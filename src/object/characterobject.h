// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CCharacterObject {
 public:
  static void InitClass();
  static void Startup();
  static void ResetCharObj();
  static void Shutdown();
};
