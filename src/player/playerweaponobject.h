// Holds only what start-up and the level and frame loops call so far.
#pragma once

class PlayerWeaponObject {
 public:
  static void InitClass();
  static void Restart();
  static void Shutdown();
};
