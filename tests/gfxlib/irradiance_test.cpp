// Irradiance coefficients built from lights and from stored harmonics.
#include "gfxlib/irradiance.h"

#include <gtest/gtest.h>

namespace {

using QelGL::Irradiance;

// The expected values are float products of six-digit constants, so they are compared within a
// margin; rows that must be exactly zero use EXPECT_EQ instead.
constexpr float kTolerance = 1e-5f;
constexpr COORD4 kWhite = {1, 1, 1, 1};
// For a light along z this is about 0.25 - 0.15625 = 0.09375.
constexpr float kRow0FromZ = 0.886227f * 0.282095f - 0.247708f * 0.630784f;
// About 0.5, the linear band's weight for a direction component of 1.
constexpr float kRow9FromZ = 2.0f * 0.511664f * 0.488603f;

TEST(Irradiance, OneLightFromZFillsTheConstantZSquaredAndZRowsOnly) {
  Irradiance irradiance;
  irradiance.UpdateCoeffs(kWhite, 1.0f, 0, 0, 1);
  for (int channel = 0; channel < Irradiance::kNumChannels; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kConstant][channel], kRow0FromZ, kTolerance);
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kZ][channel], kRow9FromZ, kTolerance);
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kZZ][channel], 0.743125f * 0.630784f, kTolerance);
    // This walks the enumerators from kXY to kY, so it relies on those rows being contiguous. Each
    // depends on an x or y component that is zero here, which makes exact comparison possible.
    for (int row = Irradiance::kXY; row <= Irradiance::kY; ++row) EXPECT_EQ(irradiance.m_coeffs[row][channel], 0.0f);
    EXPECT_EQ(irradiance.m_coeffs[Irradiance::kXX][channel], 0.0f);
    EXPECT_EQ(irradiance.m_coeffs[Irradiance::kYY][channel], 0.0f);
  }
  // Clear runs on coefficients just shown to be non-zero, so the zeros below come from the call.
  irradiance.Clear();
  for (const auto& row : irradiance.m_coeffs)
    for (float v : row) EXPECT_EQ(v, 0.0f);
}

// Scale and colour multiply every band; a light along x fills the x row as the z light filled
// the z row, and x squared against y squared.
TEST(Irradiance, ScaleColourAndDirectionGoWhereTheBandsPutThem) {
  Irradiance irradiance;
  irradiance.UpdateCoeffs({0.5f, 1.0f, 2.0f, 0.0f}, 2.0f, 1, 0, 0);
  // Each factor is colour times scale: 0.5 * 2 = 1, 1 * 2 = 2, 2 * 2 = 4 and 0 * 2 = 0. Four
  // different factors would expose swapped channels.
  const float factors[4] = {1.0f, 2.0f, 4.0f, 0.0f};
  for (int channel = 0; channel < Irradiance::kNumChannels; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kX][channel], kRow9FromZ * factors[channel], kTolerance);
    // With z = 0 the 3z² - 1 term is -1 where the z light had 2, so the second product changes
    // sign and halves: 0.25 + 0.078125 = 0.328125 before the factor.
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kConstant][channel],
                (0.886227f * 0.282095f + 0.247708f * 0.315392f) * factors[channel], kTolerance);
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kZZ][channel], -0.743125f * 0.315392f * factors[channel], kTolerance);
    EXPECT_NEAR(irradiance.m_coeffs[Irradiance::kXX][channel], 0.429043f * 0.546274f * factors[channel], kTolerance);
    // The x² - y² band is stored as two rows of opposite sign, so the match is exact.
    EXPECT_EQ(irradiance.m_coeffs[Irradiance::kYY][channel], -irradiance.m_coeffs[Irradiance::kXX][channel]);
    EXPECT_EQ(irradiance.m_coeffs[Irradiance::kZ][channel], 0.0f);
  }
}

TEST(Irradiance, DirectionalLightTakesATwentiethFromTheOppositeSide) {
  Irradiance single;
  single.UpdateCoeffs(kWhite, 1.0f, 0, 0, 1);
  Irradiance directional;
  // The light counts once from its own side and -0.05 times from the other. The odd z row flips
  // with direction, giving 1 + 0.05 = 1.05; the even constant row does not, giving 1 - 0.05 =
  // 0.95.
  directional.UpdateByDirectionalLight({0, 0, 1, 0}, kWhite);
  for (int channel = 0; channel < Irradiance::kNumChannels; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_NEAR(directional.m_coeffs[Irradiance::kZ][channel], 1.05f * single.m_coeffs[Irradiance::kZ][channel],
                kTolerance);
    EXPECT_NEAR(directional.m_coeffs[Irradiance::kConstant][channel],
                0.95f * single.m_coeffs[Irradiance::kConstant][channel], kTolerance);
  }
}

TEST(Irradiance, HarmonicsFillThreeChannelsInPolynomialForm) {
  float h[Irradiance::kNumHarmonicFloats];
  // Distinct values make a misplaced coefficient visible.
  for (int i = 0; i < Irradiance::kNumHarmonicFloats; ++i) h[i] = float(i + 1);
  Irradiance irradiance;
  irradiance.UpdateCoeffs(kWhite, 1.0f, 0, 0, 1);  // everything is replaced
  irradiance.InitByHarmonics(h);
  // Maps each row to its harmonic. Harmonic 1 feeds two rows because x² - y² is split: in channel
  // 0 both read h[3] = 4, and the kYY row holds -4.
  const int source[Irradiance::kNumRows] = {0, 1, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int row = 0; row < Irradiance::kNumRows; ++row) {
    for (int channel = 0; channel < 3; ++channel) {
      const float stored = h[3 * source[row] + channel];
      EXPECT_EQ(irradiance.m_coeffs[row][channel], row == Irradiance::kYY ? -stored : stored)
          << "row " << row << " channel " << channel;
    }
    // The harmonics carry three channels only; the light added above left the fourth non-zero, so
    // it has to be reset too.
    EXPECT_EQ(irradiance.m_coeffs[row][3], 0.0f) << "row " << row;
  }
}

}  // namespace
