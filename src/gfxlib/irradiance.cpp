/*
 * Accumulates light into the polynomial's rows, each colour channel on its own. InitByHarmonics
 * overwrites the rows while both update methods add to them, so start from Clear or
 * InitByHarmonics and add lights afterwards. Directions are used as given, without normalising.
 */
#include "gfxlib/irradiance.h"

namespace QelGL {

namespace {

// Folding the bands into the polynomial.
constexpr float c1 = 0.429043f;
constexpr float c2 = 0.511664f;
constexpr float c3 = 0.743125f;
constexpr float c4 = 0.886227f;
constexpr float c5 = 0.247708f;
// The normalised basis functions of band 0, band 1 and band 2.
constexpr float kBand0 = 0.282095f;
constexpr float kBand1 = 0.488603f;
constexpr float kBand2Cross = 1.092548f;
constexpr float kBand2Zonal = 0.315392f;
constexpr float kBand2XYDiff = 0.546274f;

// A directional light takes one twentieth of its colour away from the opposite side.
constexpr float kOppositeDivisor = 20.0f;

float Channel(const COORD4& c, int channel) {
  const float values[Irradiance::kNumChannels] = {c.x, c.y, c.z, c.w};
  return values[channel];
}

}  // namespace

void Irradiance::Clear() {
  for (auto& row : m_coeffs)
    for (float& v : row) v = 0.0f;
}

void Irradiance::InitByHarmonics(const float* h) {
  for (int channel = 0; channel < 3; ++channel) {
    m_coeffs[kConstant][channel] = h[channel];
    m_coeffs[kXX][channel] = h[3 + channel];
    m_coeffs[kYY][channel] = -h[3 + channel];
    // The input has no entry for y squared, so from here on each row sits one place earlier in it:
    // kZZ (3) reads h[6] to h[8], and kZ (9) reads h[24] to h[26], the last of the 27.
    for (int row = kZZ; row < kNumRows; ++row) m_coeffs[row][channel] = h[3 * (row - 1) + channel];
  }
  for (auto& row : m_coeffs) row[3] = 0.0f;
}

void Irradiance::UpdateCoeffs(COORD4 colour, float scale, float x, float y, float z) {
  for (int channel = 0; channel < kNumChannels; ++channel) {
    const float l = Channel(colour, channel);
    const float s = scale;
    const float l00 = l * kBand0 * s;
    const float l1m1 = l * kBand1 * y * s;
    const float l10 = l * kBand1 * z * s;
    const float l11 = l * kBand1 * x * s;
    const float l2m2 = l * kBand2Cross * x * y * s;
    const float l2m1 = l * kBand2Cross * y * z * s;
    const float l21 = l * kBand2Cross * x * z * s;
    const float l20 = l * kBand2Zonal * (3.0f * z * z - 1.0f) * s;
    const float l22 = l * kBand2XYDiff * (x * x - y * y) * s;
    // For a light of 1 along z, l00 is 0.282095 and l20 is 0.630784, so the constant gains 0.25 -
    // 0.15625 = 0.09375, kZZ 0.46875 and kZ 0.5. A normal facing the light gets 1.0625, one facing
    // away 0.0625.
    m_coeffs[kConstant][channel] += c4 * l00 - c5 * l20;
    m_coeffs[kXX][channel] += c1 * l22;
    m_coeffs[kYY][channel] -= c1 * l22;
    m_coeffs[kZZ][channel] += c3 * l20;
    m_coeffs[kXY][channel] += 2.0f * c1 * l2m2;
    m_coeffs[kXZ][channel] += 2.0f * c1 * l21;
    m_coeffs[kYZ][channel] += 2.0f * c1 * l2m1;
    m_coeffs[kX][channel] += 2.0f * c2 * l11;
    m_coeffs[kY][channel] += 2.0f * c2 * l1m1;
    m_coeffs[kZ][channel] += 2.0f * c2 * l10;
  }
}

void Irradiance::UpdateByDirectionalLight(COORD4 direction, COORD4 colour) {
  UpdateCoeffs(colour, 1.0f, direction.x, direction.y, direction.z);
  const COORD4 opposite = {-colour.x / kOppositeDivisor, -colour.y / kOppositeDivisor, -colour.z / kOppositeDivisor,
                           -colour.w / kOppositeDivisor};
  // Negating the direction leaves squares and products alone but flips x, y and z. With the colour
  // negated too, the constant and quadratic rows end at 0.95 of the light's share and the linear
  // rows at 1.05.
  UpdateCoeffs(opposite, 1.0f, -direction.x, -direction.y, -direction.z);
}

}  // namespace QelGL
