// Holds only what the scripted gags and the player's effects call so far.
#pragma once

#include <cstdint>

// The bloom post filter: settings are pushed and popped by the level's scripts.
class CBloomFilter {
 public:
  // Pushes a setting: enable, its value, colour (RGBA) and two further values.
  static void Set(bool enable, float value, uint32_t colour, float value2, float value3);
  // Pops the setting pushed with that enable flag and value.
  static void Pop(bool enable, float value);
  // A viewport's setting: intensity, colour (RGBA), mode and fade-in time, pushed over the one
  // before when `push` is set; Pop removes it again, fading out over the time. The filter is not
  // drawn yet: the calls are counted and the last viewport kept.
  static void Set(int viewport, float intensity, uint32_t colour, int mode, float fadeInTime, bool push);
  static void Pop(int viewport, float fadeOutTime);
  static int s_viewportSets;
  static int s_viewportPops;
  static int s_lastViewport;
  // Set while a static camera shows the view.
  static void SetStaticCameraFlag(bool on) { s_staticCamera = on; }
  static bool GetStaticCameraFlag() { return s_staticCamera; }

 private:
  static bool s_staticCamera;
};
