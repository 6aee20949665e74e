// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CLoadSaveMgr {
 public:
  static void Update();
  static void Shutdown();
};
