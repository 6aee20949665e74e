// Diffuse light arriving at a point from every direction, kept as the ten coefficients of a
// quadratic polynomial in the unit surface normal: the first three spherical-harmonic bands of
// the incoming light, folded into polynomial form so that a vertex is lit by evaluating it.
#pragma once

#include "corelib/coords.h"

namespace QelGL {

class Irradiance {
 public:
  // The polynomial's terms in the normal (x, y, z), one row each.
  enum Row { kConstant = 0, kXX, kYY, kZZ, kXY, kXZ, kYZ, kX, kY, kZ, kNumRows };
  // Red, green, blue and a fourth channel.
  static constexpr int kNumChannels = 4;
  // Nine stored coefficients of three channels each.
  static constexpr int kNumHarmonicFloats = 27;

  Irradiance() { Clear(); }

  void Clear();
  // `h` holds 27 floats, coefficient-major (h[3 i + channel]), already in polynomial form:
  // constant, x squared minus y squared, z squared, xy, xz, yz, x, y, z. The fourth channel
  // becomes 0.
  void InitByHarmonics(const float* h);
  // Adds a light of the colour arriving from (x, y, z), which the caller gives as a unit vector.
  void UpdateCoeffs(COORD4 colour, float scale, float x, float y, float z);
  // The light, less a twentieth of its colour taken away from the opposite side.
  void UpdateByDirectionalLight(COORD4 direction, COORD4 colour);

  float m_coeffs[kNumRows][kNumChannels];
};
static_assert(sizeof(Irradiance) == 160, "ten rows of four floats, as the lighting code reads them");

}  // namespace QelGL
