// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;

class CAnimObject {
 public:
  static void InitClass(CScreen* screen);
};
