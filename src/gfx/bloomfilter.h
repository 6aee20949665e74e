// Holds only what the scripted gags call so far.
#pragma once

#include <cstdint>

// The bloom post filter: settings are pushed and popped by the level's scripts.
class CBloomFilter {
 public:
  // Pushes a setting: enable, its value, colour (RGBA) and two further values.
  static void Set(bool enable, float value, uint32_t colour, float value2, float value3);
  // Pops the setting pushed with that enable flag and value.
  static void Pop(bool enable, float value);
  // Set while a static camera shows the view.
  static void SetStaticCameraFlag(bool on) { s_staticCamera = on; }
  static bool GetStaticCameraFlag() { return s_staticCamera; }

 private:
  static bool s_staticCamera;
};
