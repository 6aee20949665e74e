// Holds only what the scripted gags and the player's effects call so far.
#pragma once

#include <cstdint>

// The blur post filter.
class CBlurFilter {
 public:
  // Set while a static camera shows the view.
  static void SetStaticCameraFlag(bool on) { s_staticCamera = on; }
  static bool GetStaticCameraFlag() { return s_staticCamera; }
  // A viewport's blur setting, pushed over the one before when `push` is set; Pop removes it,
  // fading out over the time. The filter is not drawn yet: the calls are counted and the last
  // viewport kept.
  static void Set(int viewport, float value1, uint32_t colour, float value2, float rate, float value3, bool switch1,
                  bool switch2, bool switch3, float time, bool push);
  static void Pop(int viewport, float fadeOutTime);
  static int s_sets;
  static int s_pops;
  static int s_lastViewport;

 private:
  static bool s_staticCamera;
};
