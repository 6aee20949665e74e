// Distance fog: one set of settings per fog object, driving the graphics library's fog and
// publishing a parameter block and a ramp texture (one row per fog) for the material code.
#pragma once

#include <cstdint>

#include "corelib/color.h"

namespace GCRenderUtil {
class CTextureBuffer;
}

class CFog {
 public:
  enum EFogMode { kOff = 0, kLinear = 1, kExponential = 2, kExponentialSquared = 3 };

  static constexpr int kNumFogs = 4;
  static constexpr int kRampSize = 8;  // the fog ramp texture is 8 x 8, one row per fog

  // Builds the ramp texture, registers "CFog::fogParams" and "CFog::fogTexture" and gives each
  // fog of g_fog its row.
  static void InitClass();
  // The library's fog on or off, and fogParams[3] 1 or 0.
  static void Enable();
  static void Disable();

  void SetMode(EFogMode mode);
  void SetMode(int mode) { SetMode(EFogMode(mode)); }
  void SetStart(float start);
  void SetEnd(float end);
  void SetColor(const CColor& color);
  // Moves the settings linearly in time to the target over `seconds`; the percentages are the
  // ramp's value at the start and at the end of the range.
  void StartTransition(const CColor& color, float start, float end, float nearPercent, float farPercent, float seconds);
  // Per view (dt in game frames): steps a transition, hands the settings to the library, keeps
  // this fog's ramp row up to date and fills fogParams.
  void UpdateSettings(float dt);
  void RegisterVariables() {}
  bool IsLastTextureSettingsNeedUpdate(uint8_t low, uint8_t high, const CColor& color) const;
  // Rewrites one row: alpha ramps from low to just short of high, colour is half the fog's.
  void ComputeTexture(int row, uint8_t low, uint8_t high, const CColor& color);

  // Depth scale, depth offset, row coordinate of the fog updated last, enabled.
  static float s_FogParams[4];
  static GCRenderUtil::CTextureBuffer s_FogTexture;

  float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // r, g, b, a in 0-255
  EFogMode m_mode = kOff;
  float m_start = 0.0f;
  float m_end = 0.0f;
  float m_nearDensity = 0.0f;
  float m_farDensity = 1.0f;
  float m_transitionTimeLeft = 0.0f;  // seconds
  float m_targetColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_targetStart = 0.0f;
  float m_targetEnd = 0.0f;
  float m_targetNearDensity = 0.0f;
  float m_targetFarDensity = 0.0f;
  uint8_t m_textureRow = 0;
  float m_textureV = 0.0f;
  CColor m_lastTexColor = {0, 0, 0, 255};
  uint8_t m_lastTexLow = 0;
  uint8_t m_lastTexHigh = 255;
};

template <class T>
T _linear_interpolate(T a, T b, T t) {
  return a + (b - a) * t;
}

// The frame loop draws every view with the first.
extern CFog g_fog[CFog::kNumFogs];
