// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CFog {
 public:
  static void InitClass();
  static void Enable();
  static void Disable();
  void UpdateSettings(float dt);
};

extern CFog g_fog;
