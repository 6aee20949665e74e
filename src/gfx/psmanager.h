// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;

class CPSManager {
 public:
  static void InitClass(CScreen* screen);
  static void Update(float dt);
  static void Reset();
  static void Shutdown();
};
