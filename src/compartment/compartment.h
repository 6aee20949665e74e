// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CScreen;

class CCompartment {
 public:
  static void InitClass(CScreen* screen);
  static void GlobalReset();
  static void ReleaseSharedRenderNode();
  static void Shutdown();
};
