// The MPEG decoder core: frame headers, opening and its memory, the bit reader, the matrixing and
// the polyphase synthesis against the standard's synthesis filter written out plainly in double
// precision.
#include "audiolib/mpegbase_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audiolib/mpegtables.h"
#include "mpeg_fixture.h"

namespace {

constexpr double kMpbPi = 3.14159265358979323846;

struct MpbHeaderCase {
  uint32_t hdr;
  int result;
  int layer, lsf, mpeg25, sampFreq, sfreq, channels, bitRate, frameSize;
};

TEST(MpegHeader, FieldsAndFrameSizesOfEachVersionLayerAndRate) {
  const MpbHeaderCase cases[] = {
      // MPEG-1 layer III 128 kbit/s 44.1 kHz, without and with padding
      {0xFFFB9000, 0, 3, 0, 0, 44100, 3, 2, 128, 413},
      {0xFFFB9200, 0, 3, 0, 0, 44100, 3, 2, 128, 414},
      {0xFFFBE4C0, 0, 3, 0, 0, 48000, 4, 1, 320, 956},  // mono
      {0xFFFFC800, 0, 1, 0, 0, 32000, 5, 2, 384, 572},  // layer I: slots of 4 bytes
      {0xFFFFCA00, 0, 1, 0, 0, 32000, 5, 2, 384, 576},
      {0xFFFDA400, 0, 2, 0, 0, 48000, 4, 2, 192, 572},
      // MPEG-2: layer III frames hold one granule, layer II frames do not shrink
      {0xFFF38000, 0, 3, 1, 0, 22050, 0, 2, 64, 204},
      {0xFFF31A00, 0, 3, 1, 0, 16000, 2, 2, 8, 33},
      {0xFFF5E400, 0, 2, 1, 0, 24000, 1, 2, 160, 956},
      // MPEG-2.5 takes the band row of 16 kHz
      {0xFFE34800, 0, 3, 1, 1, 8000, 2, 2, 32, 284},
      {0xFFE38000, 0, 3, 1, 1, 11025, 2, 2, 64, 413},
  };
  for (const MpbHeaderCase& c : cases) {
    Snd::CMpegBase m;
    ASSERT_EQ(m.ProcessHeader(c.hdr), c.result) << std::hex << c.hdr;
    EXPECT_EQ(m.mLayer, c.layer) << std::hex << c.hdr;
    EXPECT_EQ(m.mLSF, c.lsf) << std::hex << c.hdr;
    EXPECT_EQ(m.mMPEG25, c.mpeg25) << std::hex << c.hdr;
    EXPECT_EQ(m.mSampFreq, c.sampFreq) << std::hex << c.hdr;
    EXPECT_EQ(Snd::sSampleRateTable[m.mSampFreqIdx], c.sampFreq) << std::hex << c.hdr;
    EXPECT_EQ(m.sfreq, c.sfreq) << std::hex << c.hdr;
    EXPECT_EQ(m.mChannels, c.channels) << std::hex << c.hdr;
    EXPECT_EQ(m.mBitRate, c.bitRate) << std::hex << c.hdr;
    EXPECT_EQ(m.cFrameSize, c.frameSize) << std::hex << c.hdr;
  }
}

TEST(MpegHeader, ModeProtectionAndFlagBits) {
  Snd::CMpegBase m;
  // Joint stereo with mid/side, CRC present, copyright clear, original set.
  ASSERT_EQ(m.ProcessHeader(0xFFFA9064), 0);
  EXPECT_EQ(m.mVersion, 1);
  EXPECT_EQ(m.mErrorProt, 1);
  EXPECT_EQ(m.mBitRateIdx, 9);
  EXPECT_EQ(m.mMode, 1);
  EXPECT_EQ(m.mModeExt, 2);
  EXPECT_EQ(m.mCopyright, 0);
  EXPECT_EQ(m.mOriginal, 1);
  EXPECT_EQ(m.mChannels, 2);
}

TEST(MpegHeader, RefusesMissingSyncFreeFormatAndReservedFields) {
  const uint32_t bad[] = {
      0xFFDB9000,  // one sync bit clear
      0x00000000,
      0xFFFB0000,  // free format
      0xFFFBF000,  // forbidden bit-rate index
      0xFFF99000,  // reserved layer
      0xFFFB9C00,  // reserved sampling frequency
  };
  for (uint32_t hdr : bad) {
    Snd::CMpegBase m;
    EXPECT_EQ(m.ProcessHeader(hdr), -1) << std::hex << hdr;
  }
}

TEST(MpegOpen, SetsUpTheLayerAndClearsTheSynthesisMemory) {
  MpegHeapHooks heap;
  const uint8_t stereo[] = {0xFF, 0xFB, 0x90, 0x00, 0x12};
  const uint8_t lsfMono[] = {0xFF, 0xF3, 0x80, 0xC0};
  Snd::CMpegBase m;
  ASSERT_EQ(m.Open(stereo, sizeof stereo), 0);
  EXPECT_TRUE(m.IsOpen());
  EXPECT_EQ(m.mFrameSize, 2 * 2304);
  EXPECT_EQ(m.mBandOffset[0], 1);
  EXPECT_EQ(m.mBandOffset[1], 1);
  ASSERT_NE(m.mpPolySynthHistoryF, nullptr);
  for (int i = 0; i < 2 * 576; ++i) ASSERT_EQ(m.mpPolySynthHistoryF[i], 0.0f) << i;
  EXPECT_EQ(MpegHeapHooks::Live(), 1u);
  // Reopening releases the old memory first.
  ASSERT_EQ(m.Open(lsfMono, sizeof lsfMono), 0);
  EXPECT_EQ(m.mFrameSize, 1152);
  EXPECT_EQ(MpegHeapHooks::Live(), 1u);
  m.Close();
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(m.mpPolySynthHistoryF, nullptr);
  EXPECT_EQ(MpegHeapHooks::Live(), 0u);
}

TEST(MpegOpen, FailsClosedOnBadInputOrAFullHeap) {
  MpegHeapHooks heap;
  const uint8_t good[] = {0xFF, 0xFB, 0x90, 0x00};
  const uint8_t freeFormat[] = {0xFF, 0xFB, 0x00, 0x00};
  Snd::CMpegBase m;
  EXPECT_EQ(m.Open(nullptr, 4), -1);
  EXPECT_EQ(m.Open(freeFormat, sizeof freeFormat), -1);
  EXPECT_EQ(m.Open(good, 3), -1);  // too short for a header
  EXPECT_FALSE(m.IsOpen());
  MpegHeapHooks::SetBudget(2 * 576 * 4 - 1);
  EXPECT_EQ(m.Open(good, sizeof good), -1);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(MpegHeapHooks::Live(), 0u);
}

TEST(MpegBits, ReadsAcrossBytesAndPastTheEndAsZeros) {
  MpegHeapHooks heap;
  const uint8_t data[] = {0xFF, 0xFB, 0x90, 0x00, 0xA5, 0x3C, 0xF0, 0x81};
  Snd::CMpegBase m;
  ASSERT_EQ(m.Open(data, sizeof data), 0);
  m.Seek(data + 4);
  EXPECT_EQ(m.GetBitsSafely(0), 0);
  EXPECT_EQ(m.GetBitsSafely(3), 0x5);   // 101
  EXPECT_EQ(m.GetBitsSafely(7), 0x14);  // 00101 00
  EXPECT_EQ(m.GetBitPos(), 10u);
  EXPECT_EQ(m.GetBitsSafely(24), (0x3CF081 << 2) & 0xFFFFFF);  // the last two bits come from past the end
  EXPECT_EQ(m.GetBitPos(), 34u);
  EXPECT_EQ(m.GetBitsSafely(16), 0);
}

TEST(MpegBits, RewindReplaysTheBitsJustRead) {
  MpegHeapHooks heap;
  const uint8_t data[] = {0xFF, 0xFB, 0x90, 0x00, 0xA5, 0x3C, 0xF0, 0x81};
  Snd::CMpegBase m;
  ASSERT_EQ(m.Open(data, sizeof data), 0);
  m.Seek(data + 4);
  // Whole bytes with an empty register: the register stays empty and the byte comes again.
  EXPECT_EQ(m.GetBitsSafely(16), 0xA53C);
  ASSERT_EQ(m.mShiftRegBits, 0);
  m.RewindBits(8);
  EXPECT_EQ(m.mShiftRegBits, 0);
  EXPECT_EQ(m.mShiftReg, 0u);
  EXPECT_EQ(m.GetBitPos(), 8u);
  EXPECT_EQ(m.GetBitsSafely(8), 0x3C);
  // Part of a byte: the register holds the rest of the byte before the read position.
  EXPECT_EQ(m.GetBitsSafely(13), 0x1E10);  // 11110000 10000
  m.RewindBits(11);
  EXPECT_EQ(m.GetBitPos(), 18u);
  EXPECT_EQ(m.mShiftRegBits, 6);
  EXPECT_EQ(m.GetBitsSafely(11), 0x610);  // 110000 10000
  // Never before the frame start.
  m.RewindBits(1000);
  EXPECT_EQ(m.GetBitPos(), 0u);
  EXPECT_EQ(m.GetBitsSafely(8), 0xA5);
}

// The matrixing V[i] = sum cos((16 + i)(2k + 1) pi / 64) S[k], in double.
std::vector<double> MpbMatrixing(const float* s) {
  std::vector<double> v(64);
  for (int i = 0; i < 64; ++i) {
    for (int k = 0; k < 32; ++k) v[size_t(i)] += std::cos((16 + i) * (2 * k + 1) * kMpbPi / 64.0) * s[k];
  }
  return v;
}

std::vector<float> MpbNoise(int count, uint32_t seed, float amplitude) {
  std::vector<float> v(static_cast<size_t>(count));
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = amplitude * (float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f);
  }
  return v;
}

TEST(MpegDct64, StoresTheNegatedUpperAndTheLowerColumnsOfTheMatrixing) {
  const std::vector<float> s = MpbNoise(32, 7, 1.0f);
  float out0[16 * 17];
  float out1[16 * 16];
  Snd::dct64(out0, out1, s.data());
  const std::vector<double> v = MpbMatrixing(s.data());
  for (int m = 0; m <= 16; ++m) EXPECT_NEAR(out0[16 * m], -v[size_t(32 + m)], 2e-5) << m;
  for (int m = 0; m < 16; ++m) EXPECT_NEAR(out1[16 * m], v[size_t(m)], 2e-5) << m;
  // The symmetries that let the other components go unstored.
  EXPECT_NEAR(v[16], 0.0, 1e-9);
  EXPECT_NEAR(v[32 - 5], -v[5], 1e-9);
  EXPECT_NEAR(v[48 + 7], v[48 - 7], 1e-9);
}

// The standard's synthesis subband filter: V shifted by 64, U from alternate halves of V, the
// 512-tap window, times 32768.
class MpbReferenceSynth {
 public:
  std::vector<double> Run(const float* s) {
    for (int i = 1023; i >= 64; --i) m_v[size_t(i)] = m_v[size_t(i - 64)];
    const std::vector<double> v = MpbMatrixing(s);
    for (int i = 0; i < 64; ++i) m_v[size_t(i)] = v[size_t(i)];
    std::vector<double> out(32);
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 16; ++i) {
        const int n = j + 32 * i;
        const int p = i / 2;
        const double u = (i % 2 == 0) ? m_v[size_t(128 * p + j)] : m_v[size_t(128 * p + 96 + j)];
        out[size_t(j)] += u * Snd::SynthesisWindowUnits(n) / 65536.0 * 32768.0;
      }
    }
    return out;
  }

 private:
  std::vector<double> m_v = std::vector<double>(1024);
};

TEST(MpegPolySynth, MatchesTheStandardSynthesisOverManyPhasesOnBothChannels) {
  MpegHeapHooks heap;
  const uint8_t hdr[] = {0xFF, 0xFB, 0x90, 0x00};
  Snd::CMpegBase m;
  ASSERT_EQ(m.Open(hdr, sizeof hdr), 0);
  MpbReferenceSynth ref[2];
  double worst = 0.0;
  for (int call = 0; call < 40; ++call) {
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float> s = MpbNoise(32, uint32_t(100 + 2 * call + ch), 0.5f);
      float out[32];
      m.PolySynth(ch, out, s.data());
      const std::vector<double> want = ref[ch].Run(s.data());
      for (int j = 0; j < 32; ++j) worst = std::max(worst, std::fabs(out[j] - want[size_t(j)]));
      ASSERT_LT(worst, 0.05) << "call " << call << " channel " << ch;
    }
  }
  EXPECT_EQ(m.mBandOffset[0], (1 - 40 + 160) % 16);
}

// Analysis with the standard's window C = D / 32 and synthesis through PolySynth give back the
// input 481 samples later, which holds only for the published window values.
TEST(MpegPolySynth, AnalysisThenSynthesisReconstructsTheInput) {
  MpegHeapHooks heap;
  const uint8_t hdr[] = {0xFF, 0xFB, 0x90, 0xC0};
  Snd::CMpegBase m;
  ASSERT_EQ(m.Open(hdr, sizeof hdr), 0);
  constexpr int kFrames = 120;
  std::vector<double> x(32 * kFrames);
  for (size_t n = 0; n < x.size(); ++n) x[n] = 0.4 * std::sin(n * 0.05) + 0.3 * std::sin(n * 0.9 + 1.0);
  std::vector<double> fifo(512);
  std::vector<float> out(x.size());
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 511; i >= 32; --i) fifo[size_t(i)] = fifo[size_t(i - 32)];
    for (int i = 0; i < 32; ++i) fifo[size_t(31 - i)] = x[size_t(32 * f + i)];
    double y[64] = {};
    for (int i = 0; i < 512; ++i) y[i % 64] += fifo[size_t(i)] * Snd::SynthesisWindowUnits(i) / 65536.0 / 32.0;
    float s[32];
    for (int i = 0; i < 32; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 64; ++k) sum += std::cos((2 * i + 1) * (k - 16) * kMpbPi / 64.0) * y[k];
      s[i] = float(sum);
    }
    m.PolySynth(0, out.data() + 32 * f, s);
  }
  double worst = 0.0;
  for (size_t n = 1000; n < x.size(); ++n) worst = std::max(worst, std::fabs(out[n] / 32768.0 - x[n - 481]));
  EXPECT_LT(worst, 2e-4);
}

}  // namespace
