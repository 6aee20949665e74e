// Holds only what start-up, the level loading and the frame loop call so far.
#pragma once

#include <cstdint>

// One set of distance-fog settings. The stand-in keeps what the level settings give it.
class CFog {
 public:
  static constexpr int kNumFogs = 4;

  static void InitClass();
  static void Enable();
  static void Disable();
  void UpdateSettings(float dt);
  // Colour components 0-255.
  void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void SetStart(float start) { m_start = start; }
  void SetEnd(float end) { m_end = end; }

  float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // r, g, b, a in 0-255
  float m_start = 0.0f;
  float m_end = 0.0f;
  // The fog ramp's value at the start and at the end of the fog range, 0 to 1.
  float m_nearDensity = 0.0f;
  float m_farDensity = 1.0f;
};

// The frame loop draws every view with the first.
extern CFog g_fog[CFog::kNumFogs];
