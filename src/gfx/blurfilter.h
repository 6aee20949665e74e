// Holds only what the scripted gags call so far.
#pragma once

// The blur post filter.
class CBlurFilter {
 public:
  // Set while a static camera shows the view.
  static void SetStaticCameraFlag(bool on) { s_staticCamera = on; }
  static bool GetStaticCameraFlag() { return s_staticCamera; }

 private:
  static bool s_staticCamera;
};
