// The linear resampler next to libsamplerate's linear converter on the same input. The two
// start at different phases (ours puts its first output on the first input sample), so the
// reference is aligned by the lag that fits best before the outputs are compared.
#include <gtest/gtest.h>
#include <samplerate.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audiolib/sfilter.h"

namespace {

constexpr int kReferenceSlice = 160;
constexpr double kAmplitude = 10000.0;

std::vector<float> Input(int frames) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / 32000.0;
    v[size_t(i)] = float(kAmplitude * 0.6 * std::sin(2 * std::numbers::pi * 440 * t) +
                         kAmplitude * 0.3 * std::sin(2 * std::numbers::pi * 1250 * t + 0.5));
  }
  return v;
}

std::vector<float> Ours(const std::vector<float>& input, uint32_t step, int frames) {
  SRCSTATE src;
  SFILTER_createSOURCE(&src);
  SFILTER_initSOURCE(&src, input.data());
  RSFSTATE rs;
  SFILTER_rsfinit(&rs, 0, 0);
  SFILTER_rsfsetpitch(&rs, step);
  SFILTER_connect(&src.node, &rs.node, 1, 1);
  std::vector<float> out, a(4 * kReferenceSlice + 8), b(4 * kReferenceSlice + 8);
  for (int done = 0; done < frames; done += kReferenceSlice) {
    EXPECT_EQ(rs.node.filterfn(&rs.node, kReferenceSlice, a.data(), b.data(), 0), kReferenceSlice);
    out.insert(out.end(), b.begin(), b.begin() + kReferenceSlice);
  }
  return out;
}

std::vector<float> Reference(const std::vector<float>& input, double step, int frames) {
  std::vector<float> out(size_t(frames + 64));
  SRC_DATA d{};
  d.data_in = input.data();
  d.input_frames = long(input.size());
  d.data_out = out.data();
  d.output_frames = long(out.size());
  d.src_ratio = 1.0 / step;
  EXPECT_EQ(src_simple(&d, SRC_LINEAR, 1), 0);
  out.resize(size_t(d.output_frames_gen));
  return out;
}

double WorstDifference(const std::vector<float>& ours, const std::vector<float>& ref, int lag, int from, int to) {
  double worst = 0;
  for (int i = from; i < to; ++i) worst = std::max(worst, std::fabs(double(ours[size_t(i)]) - ref[size_t(i + lag)]));
  return worst;
}

TEST(ResamplerReference, MatchesTheLinearConverterAfterAligning) {
  for (const double step : {0.5, 1.0, 1.37}) {
    const int frames = 20 * kReferenceSlice;
    const auto input = Input(int(frames * step) + 4 * kReferenceSlice);
    const auto ref = Reference(input, step, frames);
    ASSERT_GT(int(ref.size()), frames);
    // The reference may lag by whole input samples: ours is fed as many leading zeros.
    double best = 1e30;
    for (int delay = 0; delay <= 2; ++delay) {
      std::vector<float> delayed(size_t(delay), 0.0f);
      delayed.insert(delayed.end(), input.begin(), input.end());
      const auto ours = Ours(delayed, uint32_t(std::lround(step * 65536)), frames);
      for (int lag = 0; lag <= 4; ++lag) {
        const double worst = WorstDifference(ours, ref, lag, 16, frames - 16);
        best = std::min(best, worst);
      }
    }
    // Loose: the reference starts from one zero sample, and 1.37 is not exact in 16.16.
    EXPECT_LT(best, kAmplitude * 0.02) << step;
  }
}

}  // namespace
