// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

class CFader {
 public:
  static constexpr uint32_t kBlack = 0x000000ff;  // RGBA
  static void InitClass();
  static void Reset();
  static void FadeIn(uint32_t colour, float frames, bool wait, int a, int b);
  static void FadeOut(uint32_t colour, float frames, bool wait, int a, int b);
  static void DrawFullScreen(uint32_t colour);
  static void Update(float dt);
  // Whether a fade is still running.
  static bool IsFading();
};
