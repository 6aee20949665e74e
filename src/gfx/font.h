// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;

class CFont {
 public:
  static void InitClass(CScreen* screen);
  static void Reset();
  static void Shutdown();
};
