// Holds only what start-up and the level and frame loops call so far.
#pragma once

class MultiPlayerObjectivesMgr {
 public:
  static void InitClass();
  static void ShutdownClass();
  static void DisplayMPObjectiveText();
};
