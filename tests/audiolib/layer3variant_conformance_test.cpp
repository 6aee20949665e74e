// The layer-3 variant decoder against the system's MP3 decoder library: signals are encoded as MP3,
// re-packed as variant frames, decoded by us, and compared with the library's float decode of the
// MP3 itself. Our decode drops the first 1105 samples after a reopen; the library (gapless handling
// off) hands out every sample from the first granule on, so our sample k is its sample k + 1105.
#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audiolib/qellayer3.h"
#include "mpeg_fixture.h"
#include "writers/layer3variant.h"

namespace {

constexpr int kL3cDrop = 1105;

// Planar float output of the library, normalised to +-1.
std::vector<std::vector<float>> L3cReferenceDecode(const std::vector<uint8_t>& mp3, int channels) {
  std::vector<std::vector<float>> planes(static_cast<size_t>(channels));
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh) return planes;
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
  mpg123_format_none(mh);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
    mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  mpg123_open_feed(mh);
  mpg123_feed(mh, mp3.data(), mp3.size());
  std::vector<float> buf(4096);
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * sizeof(float), &done);
    const size_t n = done / sizeof(float);
    for (size_t i = 0; i < n; ++i) planes[i % size_t(channels)].push_back(buf[i]);
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) break;
  }
  mpg123_delete(mh);
  return planes;
}

// Our planar output in the 16-bit scale, the whole stream.
std::vector<std::vector<float>> L3cOurDecode(const tools::Layer3VariantStream& s) {
  std::vector<std::vector<float>> planes(static_cast<size_t>(s.channels));
  Snd::CQelLayer3DecF dec;
  if (dec.Feed(s.bytes.data(), int(s.bytes.size()), -1) != 0) return planes;
  float a[500], b[500];
  float* dst[2] = {a, b};
  for (;;) {
    const int n = dec.Decode(dst, 500);
    if (n <= 0) break;
    for (int c = 0; c < s.channels; ++c) planes[size_t(c)].insert(planes[size_t(c)].end(), dst[c], dst[c] + n);
  }
  return planes;
}

enum class L3cSignal { Sine, Sweep, Noise, Bursts };

struct L3cCase {
  const char* name;
  L3cSignal signal;
  int rate;
  int channels;
  int kbps;
  bool joint;
};

std::vector<int16_t> L3cMakeSignal(const L3cCase& c, int frames) {
  switch (c.signal) {
    case L3cSignal::Sine: return tools::Layer3Sine(frames, c.channels, c.rate, 440.0 * c.rate / 44100.0 + 13.0, 12000.0);
    case L3cSignal::Sweep: return tools::Layer3Sweep(frames, c.channels, c.rate, 50.0, c.rate * 0.45, 10000.0);
    case L3cSignal::Noise: return tools::Layer3Noise(frames, c.channels, 12345u, 9000.0);
    case L3cSignal::Bursts: {
      // Silence broken by loud noise bursts: the encoder switches to short blocks around them.
      auto s = tools::Layer3Noise(frames, c.channels, 777u, 20000.0);
      for (int i = 0; i < frames; ++i) {
        if ((i / 1500) % 3 != 2) {
          for (int ch = 0; ch < c.channels; ++ch) s[size_t(i * c.channels + ch)] = 0;
        }
      }
      return s;
    }
  }
  return {};
}

class L3cConformance : public ::testing::TestWithParam<L3cCase> {};

TEST_P(L3cConformance, MatchesTheReferenceDecodeOfTheSameMp3) {
  MpegHeapHooks heap;
  const L3cCase& c = GetParam();
  const int frames = c.rate / 2;
  tools::Mp3EncodeOptions o;
  o.rate = c.rate;
  o.channels = c.channels;
  o.kbps = c.kbps;
  o.jointStereo = c.joint;
  const auto mp3 = tools::EncodeMp3(L3cMakeSignal(c, frames), o);
  ASSERT_FALSE(mp3.empty());
  const auto stream = tools::TranscodeMp3ToLayer3Variant(mp3);
  ASSERT_FALSE(stream.bytes.empty());
  ASSERT_EQ(stream.channels, c.channels);
  const auto ours = L3cOurDecode(stream);
  const auto ref = L3cReferenceDecode(mp3, c.channels);
  for (int ch = 0; ch < c.channels; ++ch) {
    const auto& a = ours[size_t(ch)];
    const auto& r = ref[size_t(ch)];
    ASSERT_EQ(a.size() + kL3cDrop, r.size()) << "channel " << ch;
    double sum = 0.0, maxDiff = 0.0, energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
      const double d = a[i] / 32768.0 - r[i + kL3cDrop];
      sum += d * d;
      energy += double(r[i + kL3cDrop]) * r[i + kL3cDrop];
      maxDiff = std::max(maxDiff, std::abs(d));
    }
    const double rmsDb = 20.0 * std::log10(std::sqrt(sum / double(a.size())) + 1e-30);
    EXPECT_LT(rmsDb, -90.0) << "channel " << ch << " max " << maxDiff;
    EXPECT_LT(maxDiff, 1.0e-4) << "channel " << ch;
    EXPECT_GT(energy, 0.0);  // the comparison is not of two silences
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mp3Signals, L3cConformance,
    ::testing::Values(L3cCase{"sine44mono128", L3cSignal::Sine, 44100, 1, 128, false},
                      L3cCase{"sweep44joint128", L3cSignal::Sweep, 44100, 2, 128, true},
                      L3cCase{"noise48joint192", L3cSignal::Noise, 48000, 2, 192, true},
                      L3cCase{"bursts44joint160", L3cSignal::Bursts, 44100, 2, 160, true},
                      L3cCase{"sine32stereo96", L3cSignal::Sine, 32000, 2, 96, false},
                      L3cCase{"noise32mono320", L3cSignal::Noise, 32000, 1, 320, false},
                      L3cCase{"sweep22mono64", L3cSignal::Sweep, 22050, 1, 64, false},
                      L3cCase{"noise24joint64", L3cSignal::Noise, 24000, 2, 64, true},
                      L3cCase{"bursts16joint48", L3cSignal::Bursts, 16000, 2, 48, true},
                      L3cCase{"sine16joint32", L3cSignal::Sine, 16000, 2, 32, true},
                      L3cCase{"sweep11mono24", L3cSignal::Sweep, 11025, 1, 24, false},
                      L3cCase{"sweep12mono24", L3cSignal::Sweep, 12000, 1, 24, false},
                      L3cCase{"bursts11joint32", L3cSignal::Bursts, 11025, 2, 32, true},
                      L3cCase{"noise12stereo40", L3cSignal::Noise, 12000, 2, 40, false}),
    [](const ::testing::TestParamInfo<L3cCase>& info) { return std::string(info.param.name); });

}  // namespace
