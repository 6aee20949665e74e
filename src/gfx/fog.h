// Holds only what start-up, the level loading, the frame loop and the world models' fog stage
// need so far.
#pragma once

#include <cstdint>

namespace GCRenderUtil {
class CTextureBuffer;
}

// One set of distance-fog settings. The stand-in keeps what the level settings give it and
// publishes the fog stage's engine variables.
class CFog {
 public:
  static constexpr int kNumFogs = 4;
  static constexpr int kRampSize = 8;  // the fog ramp texture is 8 x 8, one row per fog

  // Builds the fog ramp texture and registers "CFog::fogParams" and "CFog::fogTexture".
  static void InitClass();
  static void Enable();   // fogParams[3] := 1
  static void Disable();  // fogParams[3] := 0
  // Writes fogParams[0..2] from this fog's range and index, and its row of the ramp texture.
  void UpdateSettings(float dt);
  // Colour components 0-255.
  void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void SetStart(float start) { m_start = start; }
  void SetEnd(float end) { m_end = end; }
  // The fog's mode as the screen's start-up sets it; nothing reads it yet.
  void SetMode(int mode) { m_mode = mode; }

  // Depth scale, depth offset, t of the current fog's ramp row, enabled.
  static float fogParams[4];
  static GCRenderUtil::CTextureBuffer* fogTexture;

  float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // r, g, b, a in 0-255
  float m_start = 0.0f;
  float m_end = 0.0f;
  // The fog ramp's value at the start and at the end of the fog range, 0 to 1.
  float m_nearDensity = 0.0f;
  float m_farDensity = 1.0f;
  int m_mode = 0;
};

// The frame loop draws every view with the first.
extern CFog g_fog[CFog::kNumFogs];
