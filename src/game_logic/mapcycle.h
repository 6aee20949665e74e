// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace GameSettings {

class MapCycle {
 public:
  static void LoadCycleWithCurrentSettings();
  static unsigned CallNextLevel();
  static bool ReturnToShell();
  static bool IsFinished();
  static void ClearFinished();
  static const char* GetCurrentLevelName();
  static int GetCurrentMapVariation();
};

}  // namespace GameSettings
