// The layer-3 variant decoder against the system's MP3 decoder library: signals are encoded as MP3,
// re-packed as variant frames, decoded by us, and compared with the library's float decode of the
// MP3 itself. Our decode drops the first 1105 samples after a reopen; the library (gapless handling
// off) hands out every sample from the first granule on, so our sample k is its sample k + 1105.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

void L3cExpectMatch(const std::vector<std::vector<float>>& ours, const std::vector<std::vector<float>>& ref,
                    int channels) {
  for (int ch = 0; ch < channels; ++ch) {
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
    EXPECT_GT(energy, 0.0) << "channel " << ch;  // the comparison is not of two silences
  }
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
    case L3cSignal::Sine:
      return tools::Layer3Sine(frames, c.channels, c.rate, 440.0 * c.rate / 44100.0 + 13.0, 12000.0);
    case L3cSignal::Sweep:
      return tools::Layer3Sweep(frames, c.channels, c.rate, 50.0, c.rate * 0.45, 10000.0);
    case L3cSignal::Noise:
      return tools::Layer3Noise(frames, c.channels, 12345u, 9000.0);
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
  L3cExpectMatch(L3cOurDecode(stream), L3cReferenceDecode(mp3, c.channels), c.channels);
}

INSTANTIATE_TEST_SUITE_P(Mp3Signals, L3cConformance,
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

// Hand-made granules for what the encoder never writes: intensity stereo (long and short blocks,
// MPEG-1 and LSF) and mixed blocks. Both decoders get the same granules, ours as variant frames,
// the library's as MP3 frames.
struct L3cHandCase {
  const char* name;
  int version;  // 3 MPEG-1, 2 MPEG-2
  int modeExt;
  bool shortBlocks;
  bool mixed;
  int intensityScale;  // LSF: bit 0 of the right channel's scaleFacCompress
};

class L3cHand : public ::testing::TestWithParam<L3cHandCase> {};

uint32_t L3cRandom(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

tools::Layer3HandGranule L3cHandGranule(const L3cHandCase& c, int index, uint32_t& seed) {
  tools::Layer3HandGranule g;
  g.version = c.version;
  g.rateIndex = c.version == 3 ? 0 : 1;  // 44.1 or 24 kHz
  g.mode = 1;
  g.modeExt = c.modeExt;
  const bool lsf = c.version != 3;
  const bool intensity = (c.modeExt & 1) != 0;
  for (int ch = 0; ch < 2; ++ch) {
    tools::Layer3HandChannel& hc = g.channel[ch];
    hc.side.globalGain = 150 + 3 * ch;
    if (c.shortBlocks) {
      hc.side.windowSwitchingFlag = 1;
      hc.side.blockType = 2;
      hc.side.mixedBlockFlag = c.mixed ? 1 : 0;
      hc.side.subBlockGain[0] = uint32_t(index % 3);
      hc.side.subBlockGain[2] = 1;
    }
    // Scale factors: the right channel's carry the intensity positions.
    if (ch == 1 && intensity) {
      if (lsf) {
        hc.side.scaleFacCompress = 2 * (3 * 36 + 3 * 6 + 3) + uint32_t(c.intensityScale);  // three lengths of 3
        const int values = c.shortBlocks ? (c.mixed ? 6 + 27 : 36) : 21;
        for (int v = 0; v < values; ++v) hc.mainBits.push_back({uint32_t((v * 3 + index) % 8), 3});
      } else {
        hc.side.scaleFacCompress = 15;  // slen1 4, slen2 3
        if (!c.shortBlocks) {
          for (int b = 0; b < 21; ++b) hc.mainBits.push_back({uint32_t((b * 3 + index) % 8), b < 11 ? 4 : 3});
        } else {
          for (int b = 0; b < (c.mixed ? 8 : 0); ++b) hc.mainBits.push_back({uint32_t(b % 7), 4});
          for (int b = c.mixed ? 3 : 0; b < 12; ++b) {
            for (int w = 0; w < 3; ++w) hc.mainBits.push_back({uint32_t((b + 2 * w + index) % 8), b < 6 ? 4 : 3});
          }
        }
      }
    } else if (!lsf) {
      hc.side.scaleFacCompress = 5;  // slen1 1, slen2 1
      const int count = c.shortBlocks ? (c.mixed ? 8 + 27 : 36) : 21;
      for (int v = 0; v < count; ++v) hc.mainBits.push_back({L3cRandom(seed) & 1u, 1});
    } else {
      // Our decoder takes the intensity scale from the left channel's scaleFacCompress, the
      // library from the right one's: both carry the same bit. 101 gives four lengths of 1, 100
      // three (the last partition has none).
      hc.side.scaleFacCompress = 100 + uint32_t(c.intensityScale);
      const int count =
          c.intensityScale ? (c.shortBlocks ? (c.mixed ? 33 : 36) : 21) : (c.shortBlocks ? (c.mixed ? 24 : 27) : 16);
      for (int v = 0; v < count; ++v) hc.mainBits.push_back({L3cRandom(seed) & 1u, 1});
    }
    // The right channel of an intensity granule ends low, so the region above it is intensity-coded.
    int lines[576] = {};
    const int top = (ch == 1 && intensity) ? 36 : 220;
    for (int i = 0; i < top; ++i) lines[i] = int(L3cRandom(seed) % 9) - 4;
    tools::AppendLayer3Spectrum(hc, lines, 13);
  }
  return g;
}

TEST_P(L3cHand, MatchesTheReferenceDecodeOfTheSameGranules) {
  MpegHeapHooks heap;
  const L3cHandCase& c = GetParam();
  const bool lsf = c.version != 3;
  uint32_t seed = 99;
  std::vector<tools::Layer3HandGranule> granules;
  for (int k = 0; k < 12; ++k) granules.push_back(L3cHandGranule(c, k, seed));
  tools::Layer3VariantStream stream;
  stream.channels = 2;
  std::vector<uint8_t> mp3;
  for (size_t k = 0; k < granules.size(); ++k) {
    stream.bytes.push_back(0);
    const auto frame = tools::Layer3VariantFrame(granules[k], lsf ? 0 : int(k % 2));
    stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
  }
  const size_t perFrame = lsf ? 1 : 2;
  for (size_t k = 0; k < granules.size(); k += perFrame) {
    const auto frame = tools::Layer3Mp3Frame(std::span(granules).subspan(k, perFrame), 14);
    ASSERT_FALSE(frame.empty()) << k;
    mp3.insert(mp3.end(), frame.begin(), frame.end());
  }
  L3cExpectMatch(L3cOurDecode(stream), L3cReferenceDecode(mp3, 2), 2);
}

INSTANTIATE_TEST_SUITE_P(
    HandMade, L3cHand,
    ::testing::Values(
        L3cHandCase{"intensityLong", 3, 1, false, false, 0}, L3cHandCase{"intensityMidSideLong", 3, 3, false, false, 0},
        L3cHandCase{"intensityShort", 3, 1, true, false, 0}, L3cHandCase{"mixedMidSide", 3, 2, true, true, 0},
        L3cHandCase{"mixedIntensity", 3, 3, true, true, 0}, L3cHandCase{"lsfIntensityLong", 2, 1, false, false, 0},
        L3cHandCase{"lsfIntensityScale1", 2, 3, false, false, 1},
        L3cHandCase{"lsfIntensityShort", 2, 1, true, false, 1}, L3cHandCase{"lsfShortIntensity0", 2, 1, true, false, 0},
        L3cHandCase{"lsfMixedPlain", 2, 0, true, true, 1}, L3cHandCase{"lsfMixedMidSide", 2, 2, true, true, 1}),
    [](const ::testing::TestParamInfo<L3cHandCase>& info) { return std::string(info.param.name); });

}  // namespace
