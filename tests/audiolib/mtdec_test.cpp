// The MT speech decoder on frames written from chosen parameters: the excitation codes, the mode-1
// fill, the pitch predictor, the synthesis filter against a double-precision reference, the two
// stream layouts with their patches, and reads bounded by the fed bytes.
#include "audiolib/mtdec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "writers/mtcodec.h"

namespace {

using tools::MtFrameParams;
using tools::MtStreamHeader;
using tools::MtSubframeParams;
using tools::MtValues;
using tools::MtWriter;

// Step base code 0: step 0 is 8.0, so a value v with amplitude index 0 comes out as 8 v.
constexpr float kMtdecStep0 = 8.0f;

// Unvoiced frames code only 0 and +-2 and have no zero runs.
MtSubframeParams MtdecSub(const std::vector<int>& values, int pitch = 0, int gain = 0, int amplitude = 0,
                          bool zeroRuns = false) {
  MtSubframeParams s;
  s.pitch = pitch;
  s.gain = gain;
  s.amplitude = amplitude;
  s.symbols = MtValues(values, zeroRuns);
  return s;
}

// Coefficient 0 at index 32 (0.0) is never below the voicing threshold; index 1 is.
constexpr int kMtdecVoiced = 1;

std::vector<int> MtdecTernary(int n, int shift = 0) {
  std::vector<int> v;
  for (int k = 0; k < n; ++k) v.push_back((k + shift) % 3 == 0 ? 2 : ((k + shift) % 3 == 1 ? -2 : 0));
  return v;
}

std::vector<int> MtdecZeros(int n) { return std::vector<int>(size_t(n), 0); }

// A silent unvoiced frame with zero coefficients (the synthesis passes the excitation through).
MtFrameParams MtdecQuietFrame(int valuesPerSubframe = 108) {
  MtFrameParams f;
  for (auto& s : f.subframes) s = MtdecSub(MtdecZeros(valuesPerSubframe));
  return f;
}

std::vector<uint8_t> MtdecStream(const std::vector<MtFrameParams>& frames, int version = 0, MtStreamHeader h = {}) {
  MtWriter w(version, h);
  for (const auto& f : frames) EXPECT_TRUE(w.Frame(f));
  return w.Finish();
}

// Decodes `samples` from the bytes (held in a buffer of exactly their size) in one request.
std::vector<float> MtdecDecode(const std::vector<uint8_t>& bytes, int samples, int version = 0) {
  Snd::CMTBLKDecf d;
  d.SetCodecVersion(version);
  const MTFSTATE whole{0, 0, 1};
  d.SetState(&whole);
  std::vector<uint8_t> exact(bytes);
  std::vector<float> out(size_t(samples), -12345.0f);
  EXPECT_EQ(d.Feed(exact.empty() ? reinterpret_cast<const uint8_t*>("") : exact.data(), int(exact.size()), samples), 0);
  float* p = out.data();
  EXPECT_EQ(d.Decode(&p, samples), samples);
  return out;
}

// The excitation of subframes 1 to 3 of the stream's first frame (the pitch predictor's history,
// before the synthesis filter).
std::vector<float> MtdecFirstHistory(const std::vector<uint8_t>& bytes, int version = 0) {
  Snd::CMTBLKDecf d;
  d.SetCodecVersion(version);
  const MTFSTATE whole{0, 0, 1};
  d.SetState(&whole);
  EXPECT_EQ(d.Feed(bytes.data(), int(bytes.size()), 1), 0);
  float one = 0.0f;
  float* p = &one;
  EXPECT_EQ(d.Decode(&p, 1), 1);
  return {d.State().history, d.State().history + MT_HISTORY};
}

// Double-precision step-up: predictor polynomial 1 + sum A_i z^-i from reflection coefficients,
// given as y[n] = x[n] + sum a[k-1] y[n-k] with a = -A.
std::vector<double> MtdecStepUp(const std::vector<double>& r) {
  std::vector<double> A;
  for (size_t m = 0; m < r.size(); ++m) {
    std::vector<double> next(m + 1);
    for (size_t i = 0; i < m; ++i) next[i] = A[i] + r[m] * A[m - 1 - i];
    next[m] = r[m];
    A = next;
  }
  for (double& x : A) x = -x;
  return A;
}

TEST(MtDecoder, CoefficientTableIsSymmetric) {
  EXPECT_EQ(coeff_table[0], 0.0f);
  EXPECT_EQ(coeff_table[32], 0.0f);
  EXPECT_EQ(coeff_table[33], 0.0515870005f);
  EXPECT_EQ(coeff_table[63], 0.996775985f);
  for (int k = 1; k < 32; ++k) EXPECT_EQ(coeff_table[32 - k], -coeff_table[32 + k]) << k;
}

TEST(MtDecoder, ReflectionToPredictorMatchesStepUp) {
  const std::vector<std::vector<int>> sets = {
      {40, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
      {60, 10, 45, 20, 50, 14, 33, 29, 40, 18, 36, 25},
      {8, 50, 22, 41, 27, 37, 30, 34, 31, 33, 45, 19},
  };
  for (const auto& idx : sets) {
    float r[MT_ORDER];
    std::vector<double> rd;
    for (int j = 0; j < MT_ORDER; ++j) {
      r[j] = coeff_table[idx[size_t(j)]];
      rd.push_back(r[j]);
    }
    float a[MT_ORDER];
    reftolpc(r, a);
    const auto ref = MtdecStepUp(rd);
    for (int j = 0; j < MT_ORDER; ++j) EXPECT_NEAR(a[j], ref[size_t(j)], 2e-3 * (1 + std::fabs(ref[size_t(j)]))) << j;
  }
}

TEST(MtDecoder, HeaderGivesThresholdAndSteps) {
  KWELMSTATE_VEMU s{};
  // mode 1, threshold code 5, step base 3, growth 20, read least significant bit first.
  const uint32_t bits = 1u | 5u << 1 | 3u << 5 | 20u << 9;
  const uint8_t bytes[2] = {uint8_t(bits), uint8_t(bits >> 8)};
  MTI_startreader(&s, bytes, 2);
  MTI_readheader(&s);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.voicing_threshold, 27);
  EXPECT_EQ(s.stepval[0], 32.0f);
  float v = 32.0f;
  const float m = 1.04f + 20.0f * 0.001f;
  for (int i = 1; i < MT_STEPS; ++i) {
    v *= m;
    ASSERT_EQ(s.stepval[i], v) << i;
  }
  EXPECT_EQ(s.exhausted, 0);
  EXPECT_EQ(MTI_readbits(&s, 2), 0);  // the header's last bit and one past it
  EXPECT_EQ(s.exhausted, 1);
}

TEST(MtDecoder, ZeroFramesDecodeToExactSilence) {
  for (int version : {0, 1}) {
    for (int mode : {0, 1}) {
      MtStreamHeader h;
      h.mode = mode;
      h.stepBaseCode = 15;
      const auto out =
          MtdecDecode(MtdecStream({MtdecQuietFrame(mode ? 54 : 108), MtdecQuietFrame(mode ? 54 : 108)}, version, h),
                      2 * MT_FRAMESAMPLES, version);
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << version << mode << " " << i;
    }
  }
}

// Voiced values through both code tables, escapes and zero runs (read before the synthesis);
// the ternary code of unvoiced frames. With no pitch gain a value v is 8 v, and with zero
// coefficients it comes out so.
TEST(MtDecoder, ExcitationCodesGiveTheirValues) {
  std::vector<int> voiced;
  const int pattern[] = {0, 1, -1, 2, 1, -2, 0, 3, -3, 4, -4, 5, -5, 6, -6, 0, 7, 1, -9, 0, 0, 0, 0, 0, 0, 0, 0, 2, 40};
  for (int k = 0; voiced.size() < 3 * 108; ++k) voiced.push_back(pattern[size_t(k) % std::size(pattern)]);
  for (bool zeroRuns : {true, false}) {
    MtFrameParams f = MtdecQuietFrame();
    f.coeffIndex[0] = kMtdecVoiced;
    for (int sf = 1; sf < 4; ++sf) {
      f.subframes[size_t(sf)] =
          MtdecSub({voiced.begin() + 108 * (sf - 1), voiced.begin() + 108 * sf}, 0, 0, 0, zeroRuns);
    }
    const auto history = MtdecFirstHistory(MtdecStream({f}));
    for (int k = 0; k < MT_HISTORY; ++k) ASSERT_EQ(history[size_t(k)], kMtdecStep0 * float(voiced[size_t(k)])) << k;
  }
  const auto ternary = MtdecTernary(108, 1);
  MtFrameParams g = MtdecQuietFrame();
  for (auto& s : g.subframes) s = MtdecSub(ternary);
  const auto out = MtdecDecode(MtdecStream({g}), MT_FRAMESAMPLES);
  for (int k = 0; k < MT_FRAMESAMPLES; ++k) {
    ASSERT_EQ(out[size_t(k)], kMtdecStep0 * float(ternary[size_t(k % 108)])) << k;
  }
}

// A zero run coded 63 (70 zeros) at value 50 writes the 58 values still missing and ends the
// subframe: the next subframe's fields follow at once. An escape, bits 1 1 0 and sign 0 is -9.
TEST(MtDecoder, ZeroRunIsCutAtTheSubframeEndAndEscapeCountsOnes) {
  MtFrameParams f = MtdecQuietFrame();
  f.coeffIndex[0] = kMtdecVoiced;
  f.subframes[1].symbols = MtValues(std::vector<int>(50, 1));
  f.subframes[1].symbols.push_back({0, 63});
  f.subframes[2] = MtdecSub(std::vector<int>(108, -1));
  const auto history = MtdecFirstHistory(MtdecStream({f}));
  for (int k = 0; k < 108; ++k) ASSERT_EQ(history[size_t(k)], k < 50 ? kMtdecStep0 : 0.0f) << k;
  for (int k = 108; k < 216; ++k) ASSERT_EQ(history[size_t(k)], -kMtdecStep0) << k;

  // The escape by hand, in subframe 1; every other stretch of zeros is two zero runs from table 0.
  tools::MtBitWriter b;
  auto zeroSubframe = [&b] {
    b.Put(0, 18);
    b.PutCode("11111111");
    b.Put(63, 6);
    b.PutCode("11111111");
    b.Put(63, 6);
  };
  b.Put(0, 15);  // header: mode 0, threshold 32, step 8
  b.Put(kMtdecVoiced, 6);
  for (int j = 1; j < 4; ++j) b.Put(32, 6);
  for (int j = 4; j < 12; ++j) b.Put(16, 5);
  zeroSubframe();
  b.Put(0, 18);  // pitch, gain, amplitude
  b.PutCode(
      "11111110"
      "110"
      "0");
  b.PutCode("1111111");  // table 1 after the escape: a zero run ...
  b.Put(63, 6);
  b.PutCode("11111111");  // ... and one from table 0 to the subframe's end
  b.Put(63, 6);
  zeroSubframe();
  zeroSubframe();
  const auto hand = MtdecFirstHistory(b.Bytes());
  EXPECT_EQ(hand[0], -9.0f * kMtdecStep0);
  for (int k = 1; k < MT_HISTORY; ++k) ASSERT_EQ(hand[size_t(k)], 0.0f) << k;
}

// Mode 1 codes every second value from the phase on: with the fill flag the others are exactly 0
// at the full amplitude; without it they are filled from their coded neighbours at half amplitude.
TEST(MtDecoder, ModeOneFillsOrZeroesTheSkippedValues) {
  std::vector<int> coded;
  for (int k = 0; k < 54; ++k) coded.push_back((k * 7) % 13 - 6);
  for (int phase : {0, 1}) {
    for (int fill : {1, 0}) {
      MtStreamHeader h;
      h.mode = 1;
      MtFrameParams f = MtdecQuietFrame(54);
      f.coeffIndex[0] = kMtdecVoiced;
      f.subframes[1] = MtdecSub(coded);
      f.subframes[1].phase = phase;
      f.subframes[1].fill = fill;
      const auto out = MtdecFirstHistory(MtdecStream({f}, 0, h));
      float e[118] = {};
      for (int i = 0; i < 54; ++i) e[5 + phase + 2 * i] = float(coded[size_t(i)]);
      float amplitude = kMtdecStep0;
      if (!fill) {
        for (int x = 6 - phase; x <= 112 - phase; x += 2) {
          e[x] = 0.597385943f * (e[x - 1] + e[x + 1]) - 0.114591561f * (e[x - 3] + e[x + 3]) +
                 0.0180326793f * (e[x - 5] + e[x + 5]);
        }
        amplitude *= 0.5f;
      }
      for (int k = 0; k < 108; ++k) {
        const bool isCoded = (k - phase) % 2 == 0 && k >= phase;
        if (fill && !isCoded) {
          ASSERT_EQ(out[size_t(k)], 0.0f) << phase << " " << k;
        }
        ASSERT_FLOAT_EQ(out[size_t(k)], amplitude * e[5 + k]) << phase << fill << " " << k;
      }
    }
  }
}

// Gain 15 and lag 108 repeat the excitation 108 samples back at full gain, within a frame and
// from the history of the last frame; a first-subframe lag reaching before the history reads 0.
TEST(MtDecoder, PitchPredictorRepeatsEarlierExcitation) {
  const auto v = MtdecTernary(108);
  MtFrameParams first = MtdecQuietFrame();
  first.subframes[0] = MtdecSub(v);
  first.subframes[1] = MtdecSub(MtdecZeros(108), 0, 15);
  first.subframes[3] = MtdecSub(v, 0, 0, 4);
  MtFrameParams second = MtdecQuietFrame();
  second.subframes[0] = MtdecSub(MtdecZeros(108), 0, 15);
  const auto out = MtdecDecode(MtdecStream({first, second}), 2 * MT_FRAMESAMPLES);
  ASSERT_NE(out[0], 0.0f);
  ASSERT_NE(out[324], out[0]);
  for (int k = 0; k < 108; ++k) {
    ASSERT_EQ(out[size_t(108 + k)], out[size_t(k)]) << k;
    ASSERT_EQ(out[size_t(MT_FRAMESAMPLES + k)], out[size_t(324 + k)]) << k;
  }

  // Lag 363 in the next frame's first subframe: 39 samples before the history read 0, then the
  // history from its start (the last frame's subframe 1).
  MtFrameParams loud = MtdecQuietFrame();
  loud.subframes[1] = MtdecSub(v);
  MtFrameParams far = MtdecQuietFrame();
  far.subframes[0] = MtdecSub(MtdecZeros(108), 255, 15);
  const auto out2 = MtdecDecode(MtdecStream({loud, far}), 2 * MT_FRAMESAMPLES);
  for (int k = 0; k < 108; ++k) {
    const float expect = k < 39 ? 0.0f : out2[size_t(108 + k - 39)];
    ASSERT_EQ(out2[size_t(MT_FRAMESAMPLES + k)], expect) << k;
  }
}

// An impulse through one reflection coefficient, stepped from 0 in quarters over the blocks
// 0-11, 12-23, 24-35 and 36-431, against the all-pole filter computed in double precision; the
// second frame runs on from the accumulated coefficient and the filter memory.
TEST(MtDecoder, SynthesisMatchesDoublePrecisionFilter) {
  MtFrameParams f = MtdecQuietFrame();
  f.coeffIndex[0] = 56;  // unvoiced
  f.coeffIndex[4] = 40;  // coefficient 4 at table entry 40
  std::vector<int> impulse = MtdecZeros(108);
  impulse[0] = 2;
  f.subframes[0] = MtdecSub(impulse);
  MtFrameParams g = f;
  g.coeffIndex[0] = 20;  // voiced: silence by zero runs
  g.subframes[0] = MtdecSub(MtdecZeros(108), 0, 0, 0, true);
  const auto out = MtdecDecode(MtdecStream({f, g}), 2 * MT_FRAMESAMPLES);

  std::vector<double> coeff(12, 0.0), mem(12, 0.0);
  std::vector<double> x(2 * MT_FRAMESAMPLES, 0.0);
  x[0] = 2.0 * kMtdecStep0;
  const int bounds[5] = {0, 12, 24, 36, MT_FRAMESAMPLES};
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<double> target(12, 0.0);
    target[0] = coeff_table[frame == 0 ? 56 : 20];
    target[4] = coeff_table[40];
    std::vector<double> delta(12);
    for (int j = 0; j < 12; ++j) delta[size_t(j)] = (target[size_t(j)] - coeff[size_t(j)]) / 4;
    for (int step = 0; step < 4; ++step) {
      for (int j = 0; j < 12; ++j) coeff[size_t(j)] += delta[size_t(j)];
      const auto a = MtdecStepUp(coeff);
      for (int n = bounds[step]; n < bounds[step + 1]; ++n) {
        double y = x[size_t(frame * MT_FRAMESAMPLES + n)];
        for (int k = 0; k < 12; ++k) y += a[size_t(k)] * mem[size_t(k)];
        mem.insert(mem.begin(), y);
        mem.pop_back();
        ASSERT_NEAR(out[size_t(frame * MT_FRAMESAMPLES + n)], y, 1e-3) << frame << " " << n;
      }
    }
  }
  EXPECT_GT(std::fabs(out[1]), 0.1f);
}

// Version 1 with flag bytes 0x00 decodes as version 0, each frame from a fresh byte; a flagged
// frame's patch replaces its samples, only those inside the frame, and the next frame follows it.
TEST(MtDecoder, VersionOneFramesAndPatches) {
  std::vector<MtFrameParams> frames;
  for (int n = 0; n < 3; ++n) {
    MtFrameParams f = MtdecQuietFrame();
    f.coeffIndex[0] = 20 + n;
    f.coeffIndex[1] = 40;
    std::vector<int> v;
    for (int k = 0; k < 108; ++k) v.push_back((k * (n + 3)) % 9 - 4);
    for (auto& s : f.subframes) s = MtdecSub(v, 7 * n, 9, 3, true);
    frames.push_back(f);
  }
  const auto plain = MtdecDecode(MtdecStream(frames, 0), 3 * MT_FRAMESAMPLES, 0);
  const auto flagged0 = MtdecDecode(MtdecStream(frames, 1), 3 * MT_FRAMESAMPLES, 1);
  EXPECT_EQ(plain, flagged0);

  struct Case {
    int16_t offset;
    int count;
    std::vector<int> written;  // frame indices the patch writes
  };
  const std::vector<Case> cases = {{0, 2, {0, 1}}, {430, 5, {430, 431}}, {-3, 5, {0, 1}}, {100, 0, {}}};
  for (const Case& c : cases) {
    auto patched = frames;
    patched[1].flag = 0xEE;
    patched[1].patchOffset = c.offset;
    for (int i = 0; i < c.count; ++i) patched[1].patch.push_back(int16_t(-1000 - i));
    const auto out = MtdecDecode(MtdecStream(patched, 1), 3 * MT_FRAMESAMPLES, 1);
    for (int i = 0; i < 3 * MT_FRAMESAMPLES; ++i) {
      float expect = plain[size_t(i)];
      const int at = i - MT_FRAMESAMPLES;
      for (int w : c.written) {
        if (at == w) expect = float(-1000 - (w - c.offset));
      }
      ASSERT_EQ(out[size_t(i)], expect) << c.offset << " " << i;
    }
  }
}

// Data shorter than the frames announced: the frames the bytes hold decode as usual, the rest is
// silence, and nothing past the bytes is read (the buffer has exactly their size). An escape
// whose ones run to the end of the bytes ends there.
TEST(MtDecoder, ReadsStopAtTheFedBytes) {
  MtFrameParams f = MtdecQuietFrame();
  f.coeffIndex[0] = 10;
  std::vector<int> v;
  for (int k = 0; k < 108; ++k) v.push_back(k % 5 - 2);
  for (auto& s : f.subframes) s = MtdecSub(v, 3, 8, 2, true);
  for (int version : {0, 1}) {
    const auto two = MtdecStream({f, f}, version);
    const auto one = MtdecStream({f}, version);
    const auto full = MtdecDecode(two, 2 * MT_FRAMESAMPLES, version);
    std::vector<uint8_t> cut(one.begin(), one.end() - (version == 0 ? 1 : 0));
    const auto out = MtdecDecode(cut, 3 * MT_FRAMESAMPLES, version);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(out[size_t(i)], full[size_t(i)]) << version << " " << i;
    for (int i = MT_FRAMESAMPLES; i < 3 * MT_FRAMESAMPLES; ++i) ASSERT_EQ(out[size_t(i)], 0.0f) << version << " " << i;
  }
  // Header, a voiced frame's coefficients and subframe fields, an escape, and then only ones.
  tools::MtBitWriter b;
  b.Put(0, 15);
  b.Put(1, 6);
  b.Put(0, 18 + 5 * 8);
  b.Put(0, 18);
  b.PutCode("11111110");
  b.Put(0xFFFFFFFFu, 32);
  const auto out = MtdecDecode(b.Bytes(), 2 * MT_FRAMESAMPLES);
  EXPECT_EQ(out[0], -(7.0f + 32.0f) * kMtdecStep0);  // the sign bit lies past the end: 0
  for (int k = MT_FRAMESAMPLES; k < 2 * MT_FRAMESAMPLES; ++k) ASSERT_EQ(out[size_t(k)], 0.0f) << k;
}

TEST(MtDecoder, FeedAndDecodeContract) {
  const auto bytes = MtdecStream({MtdecQuietFrame(), MtdecQuietFrame()}, 1);
  Snd::CMTBLKDecf d;
  float buf[500];
  float* p = buf;
  EXPECT_EQ(d.Decode(&p, 10), 0);  // nothing fed
  EXPECT_EQ(d.Feed(nullptr, 10, 10), -1);
  const MTFSTATE whole{0, 0, 1};
  d.SetState(&whole);
  ASSERT_EQ(d.Feed(bytes.data(), int(bytes.size()), 500), 0);
  EXPECT_EQ(d.GetState().doWholeInit, 0);
  EXPECT_EQ(d.Feed(bytes.data(), int(bytes.size()), 10), -1);  // samples still pending
  EXPECT_EQ(d.Decode(&p, 100), 100);
  EXPECT_EQ(p, buf);  // not advanced
  EXPECT_EQ(d.GetState().bufframes, uint32_t(MT_FRAMESAMPLES - 100));
  EXPECT_EQ(d.Decode(&p, 1000), 400);
  EXPECT_EQ(d.Decode(&p, 1), 0);
  // A new feed drops what is left of the last frame.
  ASSERT_EQ(d.Feed(bytes.data(), int(bytes.size()), 10), 0);
  EXPECT_EQ(d.GetState().bufframes, 0u);
  // More than a frame's worth of undelivered samples is never believed.
  const MTFSTATE odd{0, 5000, 0};
  d.SetState(&odd);
  EXPECT_EQ(d.GetState().bufframes, uint32_t(MT_FRAMESAMPLES));
}

// The byte extent of a run of frames, in both versions, as the decoder reads it.
TEST(MtDecoder, RunBytesFollowsTheFrames) {
  MtFrameParams f = MtdecQuietFrame();
  f.coeffIndex[0] = 5;
  f.subframes[2] = MtdecSub(std::vector<int>(108, 3), 0, 0, 0, true);
  MtFrameParams patched = f;
  patched.flag = 0xEE;
  patched.patch = {1, 2, 3};
  for (int version : {0, 1}) {
    const auto bytes = MtdecStream({f, version ? patched : f, f}, version);
    const int64_t size = int64_t(bytes.size());
    EXPECT_EQ(MTI_runbytes(bytes.data(), size, 3 * MT_FRAMESAMPLES, version), size) << version;
    EXPECT_EQ(MTI_runbytes(bytes.data(), size, 3 * MT_FRAMESAMPLES - 431, version), size) << version;
    EXPECT_LT(MTI_runbytes(bytes.data(), size, 2 * MT_FRAMESAMPLES, version), size) << version;
    EXPECT_EQ(MTI_runbytes(bytes.data(), size - 1, 3 * MT_FRAMESAMPLES, version), -1) << version;
    EXPECT_EQ(MTI_runbytes(bytes.data(), size, 0, version), 0) << version;
  }
}

}  // namespace
