// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScriptedGag {
 public:
  static void UnregisterAllGagActions();
  static void ShutdownGagActions();
};
