// Holds only what start-up, the level loader and the level and frame loops call so far.
#pragma once

class CLoadSaveMgr {
 public:
  // Chooses the language of the level's localised memory-card files; there are none yet.
  static void SetLanguageForMultiLangLOCFiles();
  static void Update();
  static void Shutdown();
};
