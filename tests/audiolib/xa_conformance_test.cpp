// The XA ADPCM decoder beside libavcodec's decoder of the same format. The reference stores
// 16-byte blocks (a flag byte after the header, the low nibble first) and truncates to integers at
// every sample, feeding its integers back into the prediction; through a filter's feedback that
// truncation drifts by tens of LSB over a block (filter 2 multiplies a steady error by 64), so the
// comparison takes each sample from the reference's own history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audiolib/xadec.h"
#include "bench/common/referencedecoder.h"
#include "writers/xaadpcm.h"

namespace {

// The reference's samples for the packet; empty when libavcodec refuses it.
std::vector<int16_t> XaConfReference(const std::vector<uint8_t>& packed) {
  std::vector<int16_t> out;
  qrvref::XaReferenceDecoder ref;
  if (!ref.Decode(packed, &out)) out.clear();
  return out;
}

struct XaConfCase {
  const char* name;
  int filter;
  int minShift, maxShift;
  double amplitude;
};

void PrintTo(const XaConfCase& c, std::ostream* os) { *os << c.name; }

// Sum of the absolute impulse response of a filter's recursion (it decays: every filter's poles
// lie inside the unit circle).
double XaConfImpulseSum(int filter) {
  const double c0 = xafilterf[0][filter], c1 = xafilterf[1][filter];
  double h1 = 1.0, h2 = 0.0, sum = 1.0;
  for (int n = 0; n < 4000; ++n) {
    const double h = c0 * h1 + c1 * h2;
    sum += std::fabs(h);
    h2 = h1;
    h1 = h;
  }
  return sum;
}

class XaConformance : public ::testing::TestWithParam<XaConfCase> {};

// Our decoding of sample n of block k, predicted from the reference's own samples n-1 and n-2:
// one block holding only that sample's nibble, under the block's header.
float XaConfOneStep(const std::vector<uint8_t>& run, size_t k, size_t j, float s1, float s2) {
  const uint8_t* block = run.data() + k * XA_BLOCKBYTES;
  const int nibble = (block[1 + j / 2] >> (j % 2 ? 0 : 4)) & 15;
  uint8_t single[XA_BLOCKBYTES] = {block[0], uint8_t(nibble << 4)};
  Snd::CQelXABLKDecf d;
  const XAFSTATE history{s1, s2};
  d.SetState(&history);
  d.Feed(single, XA_BLOCKBYTES, 1);
  float v = 0.0f;
  float* p = &v;
  d.Decode(&p, 1);
  return v;
}

// Sample for sample from the reference's history the two differ only by the reference's rounding
// of that sample (below 1 LSB); decoded straight through, they agree exactly where no prediction
// feeds the rounding back (filter 0).
TEST_P(XaConformance, MatchesTheReferenceWithinItsRounding) {
  const XaConfCase& c = GetParam();
  constexpr int kFrames = 28 * 400;
  std::vector<int16_t> pcm(kFrames);
  uint32_t seed = 7;
  for (int i = 0; i < kFrames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double v = c.amplitude * (0.6 * std::sin(i * 0.013) + 0.3 * std::sin(i * 0.21 + 1.0)) +
                     c.amplitude * 0.1 * (double(seed >> 16) / 32768.0 - 1.0);
    pcm[size_t(i)] = int16_t(std::lround(v));
  }
  tools::XaEncodeOptions opts;
  opts.onlyFilter = c.filter;
  opts.minShift = c.minShift;
  opts.maxShift = c.maxShift;
  tools::XaEncoder enc;
  const std::vector<uint8_t> run = enc.Encode(pcm, opts);
  for (float v : enc.Decoded()) ASSERT_LT(std::fabs(v), 30000.0f) << "the fixture must stay off full scale";
  const std::vector<int16_t> ref = XaConfReference(tools::XaAdpcmSixteenByteBlocks(run));
  ASSERT_EQ(ref.size(), size_t(kFrames)) << c.name;

  double sum = 0.0, most = 0.0;
  for (size_t n = 0; n < size_t(kFrames); ++n) {
    const float s1 = n >= 1 ? float(ref[n - 1]) : 0.0f;
    const float s2 = n >= 2 ? float(ref[n - 2]) : 0.0f;
    const double diff = double(ref[n]) - double(XaConfOneStep(run, n / 28, n % 28, s1, s2));
    sum += diff * diff;
    most = std::max(most, std::fabs(diff));
  }
  const double rms = std::sqrt(sum / kFrames);
  EXPECT_LT(rms, 0.75) << c.name << " max " << most;
  EXPECT_LT(most, 1.0) << c.name << " rms " << rms;

  Snd::CQelXABLKDecf d;
  std::vector<float> ours(kFrames);
  ASSERT_EQ(d.Feed(run.data(), int(run.size()), kFrames), 0);
  float* p = ours.data();
  ASSERT_EQ(d.Decode(&p, kFrames), kFrames);
  if (c.filter == 0) {
    for (size_t n = 0; n < size_t(kFrames); ++n) ASSERT_EQ(double(ref[n]), double(ours[n])) << c.name << " " << n;
  } else if (c.filter > 0) {
    // Straight through, the gap obeys the filter's own recursion driven by the reference's
    // per-sample rounding (below `most`), so it stays within that rounding times the sum of the
    // filter's absolute impulse response; the slack covers single-precision rounding on our side.
    double worst = 0.0;
    for (size_t n = 0; n < size_t(kFrames); ++n) worst = std::max(worst, std::fabs(double(ref[n]) - ours[n]));
    EXPECT_LE(worst, XaConfImpulseSum(c.filter) * most + 0.5) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FiltersAndShifts, XaConformance,
    ::testing::Values(XaConfCase{"f0_fine", 0, 8, 12, 3000}, XaConfCase{"f0_coarse", 0, 0, 7, 16000},
                      XaConfCase{"f1_fine", 1, 8, 12, 3000}, XaConfCase{"f1_coarse", 1, 0, 7, 16000},
                      XaConfCase{"f2_fine", 2, 8, 12, 3000}, XaConfCase{"f2_coarse", 2, 0, 7, 16000},
                      XaConfCase{"f3_fine", 3, 8, 12, 3000}, XaConfCase{"f3_coarse", 3, 0, 7, 16000},
                      XaConfCase{"any", -1, 0, 12, 12000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
