// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

// The screen statics and the frame timer, counted in vertical retraces.
class CScreen {
 public:
  static int m_sWidth;
  static int m_sHeight;
  // Retraces a frame lasts at least.
  static int m_VblanksToWait;
  // Ticks one retrace stands for (1 tick = 1/59.94 s).
  static float m_sTickValue;
  static float m_sTickPerSecondInv;

  static void Init();
  // Restarts the frame timer: the next frame is counted from the current retrace.
  static void ResetTimer();

  void Flip();
  void SetClear(bool clear) { m_clear = clear; }
  bool GetClear() const { return m_clear; }
  void SetClearColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

 protected:
  static uint32_t s_frameStartRetrace;
  bool m_clear = true;
  uint8_t m_clearColor[4] = {0, 0, 0, 0};
};
