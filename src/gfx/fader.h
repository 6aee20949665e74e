// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#pragma once

#include <cstdint>

class CFader {
 public:
  static constexpr uint32_t kBlack = 0x000000ff;  // RGBA
  static void InitClass();
  static void Reset();
  static void FadeIn(uint32_t colour, float frames, bool wait, int a, int b);
  static void FadeOut(uint32_t colour, float frames, bool wait, int a, int b);
  // A flash of the colour (RGBA) that comes in and goes out over those frames.
  static void Flash(uint32_t colour, float inFrames, float outFrames);
  static void DrawFullScreen(uint32_t colour);
  static void Update(float dt);
  // Whether a fade is still running.
  static bool IsFading();
};
