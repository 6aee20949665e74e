// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;

class CProjectileBullet {
 public:
  static void InitClass(CScreen* screen);
  static void DeInitTracerTexture();
  static void ResetHandler();
};
