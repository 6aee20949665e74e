#pragma once
// The lighting blocks the material code reads by name. CLight::InitClass registers each block's
// own address under its name; CLight::SetLightBlock rewrites the irradiance block and the
// character alpha before every lit object is drawn.

#include "gfxlib/irradiance.h"

// "g_pQRVIrradLightBlock": ten rows (QelGL::Irradiance::Row) of four floats, columns red, green,
// blue and a fourth channel; the irradiance at a unit world-space normal (z up) is the sum over
// the rows of the row times its term, 1 meaning full brightness.
inline constexpr const char kIrradLightBlockName[] = "g_pQRVIrradLightBlock";
// "g_pQRVCharacterAlpha": four floats, each the alpha of the last SetLightBlock.
inline constexpr const char kCharacterAlphaName[] = "g_pQRVCharacterAlpha";
// "g_pQRVLightBlock": the hardware-light block (layout below).
inline constexpr const char kLightBlockName[] = "g_pQRVLightBlock";

// Three light vectors, three light colours (0 to 1, fourth float unused) and an ambient colour.
// Cleared at start-up and never written afterwards: a reader sees zero vectors and black.
struct QRVLightBlock {
  static constexpr int kNumLights = 3;
  float m_vectors[kNumLights][4];  // floats 0 to 11: x, y, z, w
  float m_colours[kNumLights][4];  // floats 12 to 23: r, g, b, unused
  float m_ambient[3];              // floats 24 to 26
  float m_unused;                  // float 27
};
static_assert(sizeof(QRVLightBlock) == 28 * sizeof(float));

extern QelGL::Irradiance g_QRVIrradLightBlock;
extern float g_QRVCharacterAlpha[4];
extern QRVLightBlock g_QRVLightBlock;
