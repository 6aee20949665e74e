// The Layer III granule stages against plain reference formulas in double precision: dequantisation,
// joint stereo, reordering, alias reduction, the hybrid filter bank, and the whole chain of stages
// over runs of granules.
#include "audiolib/layer3base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audiolib/mpegtables.h"
#include "mpeg_fixture.h"

namespace {

constexpr double kL3sPi = 3.14159265358979323846;
using L3sGranule = float[Snd::GRANULE_LINES];

// A decoder opened on a 44.1 kHz joint-stereo header (mode extension as given).
class L3sDecoder : public Snd::CMpegLayer3Base {
 public:
  explicit L3sDecoder(uint8_t modeExt = 0) {
    // The top two bits of the fourth header byte say joint stereo and the next two hold the mode
    // extension: 1 turns on intensity, 2 mid/side and 3 both. For modeExt 2 the byte becomes 0x60.
    m_hdr[3] = uint8_t(0x40 | (modeExt << 4));
    EXPECT_EQ(Open(m_hdr, sizeof m_hdr), 0);
  }
  // The flag and the band row go together: rows 0 to 2 of the band tables are the low sampling
  // frequencies, rows 3 to 5 MPEG-1.
  void SetLsf(int row) {
    mLSF = 1;
    sfreq = uint8_t(row);
  }
  Snd::GranuleInfo& Info(int ch, int gr = 0) { return mGranuleInfo[ch][gr]; }
  // The window switching flag has to be set along with the type, since the block type counts only
  // when the flag is on.
  void MakeShort(int ch, bool mixed) {
    Info(ch).windowSwitchingFlag = 1;
    Info(ch).blockType = Snd::BLOCKTYPE_SHORT;
    Info(ch).mixedBlockFlag = mixed ? 1 : 0;
  }

 private:
  uint8_t m_hdr[4] = {0xFF, 0xFB, 0x90, 0x40};
};

// Steps the caller's seed, wrapping at 32 bits, and drops the low eight bits, which repeat after
// short periods in a generator of this kind.
uint32_t L3sNext(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// Maps the remainder 0 to 20000 onto -amplitude to amplitude; 15000 gives half the amplitude. The
// seed is a copy, so the same seed always yields the same lines, which the comparisons between
// runs need.
void L3sFillNoise(float* out, int count, uint32_t seed, float amplitude = 1.0f) {
  for (int i = 0; i < count; ++i) out[i] = amplitude * (float(L3sNext(seed) % 20001) / 10000.0f - 1.0f);
}

TEST(L3sDequantize, GlobalGain210WithValueOneAndNoScaleFactorsIsExactlyOne) {
  // Declared before the decoder, here and in the other tests that open one, so that the hooks
  // outlive the object whose memory comes through them.
  MpegHeapHooks heap;
  L3sDecoder d;
  L3sGranule x;
  // The value's 4/3 power and the global gain are already in the line when Dequantize gets it;
  // that call adds the band gains. The table is indexed by 255 - gain, so the neutral gain of 210
  // reads entry 45.
  const float line = Snd::sToPowerOf4over3[1] * Snd::sTwoToNegativeQuarterPower[255 - 210];
  for (float& v : x) v = line;
  d.Dequantize(0, 0, x);
  for (float v : x) ASSERT_EQ(v, 1.0f);
  EXPECT_EQ(Snd::sToPowerOf4over3[8], 16.0f);
  EXPECT_NEAR(Snd::sToPowerOf4over3[8206], std::pow(8206.0, 4.0 / 3.0), 1.0);
}

TEST(L3sDequantize, ScaleFactorOneIsTheSquareRootOfAHalfOrAHalfWithTheCoarseScale) {
  MpegHeapHooks heap;
  L3sDecoder d;
  for (uint32_t coarse : {0u, 1u}) {
    L3sGranule x;
    for (float& v : x) v = 1.0f;
    d.mScaleFactors[0] = {};
    d.mScaleFactors[0].longBlock[4] = 1;
    d.Info(0).scaleFacScale = coarse;
    d.Dequantize(0, 0, x);
    EXPECT_EQ(x[16], coarse ? 0.5f : float(std::sqrt(0.5))) << coarse;
    EXPECT_EQ(x[19], x[16]);
    EXPECT_EQ(x[15], 1.0f);
    EXPECT_EQ(x[20], 1.0f);
  }
}

struct L3sDequantCase {
  const char* name;
  int sfreqRow;  // band row
  bool shortBlocks, mixed;
  uint32_t scaleFacScale;
  uint8_t preFlag;
  int longBandsInMixed;
};

// Every line's gain from the band it lies in, straight from the standard's formulas.
std::vector<double> L3sReferenceGains(const L3sDequantCase& c, const Snd::Layer3ScaleFactors& sf,
                                      const uint8_t* subBlockGain) {
  const Snd::SBI& rows = Snd::sfBandIndex[c.sfreqRow];
  std::vector<double> gain(576, 1.0);
  // The exponent lost per unit of scale factor: 0.5 normally, 1 with the coarse scale.
  const double step = 0.5 * (1 + c.scaleFacScale);
  const int longBands = !c.shortBlocks ? 22 : (c.mixed ? c.longBandsInMixed : 0);
  for (int b = 0; b < longBands; ++b) {
    const int e = sf.longBlock[b] + (c.preFlag ? Snd::pretab[b] : 0);
    for (int i = rows.longIdx[b]; i < rows.longIdx[b + 1]; ++i) gain[size_t(i)] = std::pow(2.0, -step * e);
  }
  if (c.shortBlocks) {
    // A mixed block starts at short band 3, because three windows of 12 lines fill the 36 lines
    // that the long bands have already covered.
    for (int b = c.mixed ? 3 : 0; b < 13; ++b) {
      const int width = rows.shortIdx[b + 1] - rows.shortIdx[b];
      for (int w = 0; w < 3; ++w) {
        // Each unit of sub-block gain divides by four: the test's gains of 0, 1 and 3 scale the
        // windows by 1, 1/4 and 1/64.
        const double g = std::pow(2.0, -step * sf.shortBlock[w][b] - 2.0 * subBlockGain[w]);
        // Before reordering, a band holds its three windows one after the other, so window w
        // begins w * width lines into the band.
        for (int j = 0; j < width; ++j) gain[size_t(3 * rows.shortIdx[b] + w * width + j)] = g;
      }
    }
  }
  return gain;
}

TEST(L3sDequantize, BandGainsMatchTheStandardForEveryBlockKind) {
  const L3sDequantCase cases[] = {
      {"long", 3, false, false, 0, 0, 0},       {"long coarse pre-emphasis", 5, false, false, 1, 1, 0},
      {"short", 4, true, false, 0, 0, 0},       {"short coarse", 1, true, false, 1, 0, 0},
      {"mixed MPEG-1", 3, true, true, 0, 0, 8}, {"mixed LSF", 0, true, true, 1, 0, 6},
  };
  MpegHeapHooks heap;
  for (const L3sDequantCase& c : cases) {
    L3sDecoder d;
    if (c.sfreqRow <= 2) d.SetLsf(c.sfreqRow);
    d.sfreq = uint8_t(c.sfreqRow);
    if (c.shortBlocks) d.MakeShort(0, c.mixed);
    Snd::GranuleInfo& gi = d.Info(0);
    gi.scaleFacScale = c.scaleFacScale;
    gi.preFlag = c.preFlag;
    const uint8_t sbg[3] = {0, 1, 3};
    // Set for the long blocks as well, where the reference leaves these gains out and the decoder
    // must ignore them.
    std::memcpy(gi.subBlockGain, sbg, 3);
    Snd::Layer3ScaleFactors& sf = d.mScaleFactors[0];
    uint32_t seed = 11;
    for (int b = 0; b < 21; ++b) sf.longBlock[b] = int16_t(L3sNext(seed) % 16);
    // The top band has no scale factor of its own in the stream, so it stays at 0; short band 12
    // is treated the same way below.
    sf.longBlock[21] = sf.longBlock[22] = 0;
    for (int w = 0; w < 3; ++w) {
      for (int b = 0; b < 12; ++b) sf.shortBlock[w][b] = int16_t(L3sNext(seed) % 8);
      sf.shortBlock[w][12] = 0;
    }
    L3sGranule x;
    for (float& v : x) v = 1.0f;
    d.Dequantize(0, 0, x);
    const std::vector<double> want = L3sReferenceGains(c, sf, sbg);
    // The tolerance is relative because the gains differ by orders of magnitude: a coarse exponent
    // of 15 gives about 0.00003, against which a fixed 1e-6 would be loose.
    for (int i = 0; i < 576; ++i) ASSERT_NEAR(x[i], want[size_t(i)], 1e-6 * want[size_t(i)]) << c.name << " " << i;
  }
}

TEST(L3sStereo, MidSideOfEqualMidAndSideIsAllLeft) {
  MpegHeapHooks heap;
  L3sDecoder d(2);
  float x[2][576];
  L3sFillNoise(x[0], 576, 3);
  L3sFillNoise(x[1], 576, 4);
  x[0][10] = x[1][10] = 1.0f;
  // Taken before the call, which overwrites both channels in place with (m + s) / sqrt 2 and (m -
  // s) / sqrt 2.
  const float m = x[0][300], s = x[1][300];
  d.Stereo(0, x);
  EXPECT_EQ(x[0][10], 1.4142135f);
  EXPECT_EQ(x[1][10], 0.0f);
  EXPECT_NEAR(x[0][300], (m + s) / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(x[1][300], (m - s) / std::sqrt(2.0), 1e-6);
}

TEST(L3sStereo, NothingChangesOutsideJointStereo) {
  MpegHeapHooks heap;
  L3sDecoder d(3);
  // Plain stereo. The header still asks for mid/side and intensity, so this shows that the mode is
  // looked at before the extension.
  d.mMode = 0;
  float x[2][576], before[2][576];
  L3sFillNoise(x[0], 1152, 5);
  std::memcpy(before, x, sizeof x);
  d.Stereo(0, x);
  EXPECT_EQ(std::memcmp(before, x, sizeof x), 0);
}

// The ratio of MPEG-1 intensity position p: left gets r / (1 + r), right 1 / (1 + r).
void L3sIntensityMpeg1(int p, double v, double& left, double& right) {
  // Position 6 is the tangent of 90 degrees; a huge finite ratio stands in for infinity, so that r
  // / (1 + r) stays a number. Position 3 gives r = 1 and half the line to each side, position 0
  // puts it all on the right.
  const double r = p == 6 ? 1.0e11 : std::tan(p * kL3sPi / 12.0);
  left = v * r / (1.0 + r);
  right = v / (1.0 + r);
}

// Long blocks, MPEG-1, intensity and mid/side: the region starts at the band above the right
// channel's last non-zero line; position 7 and the lines below get mid/side; band 21 uses band 20's
// position; the block kind comes from the first channel's granule.
TEST(L3sStereo, Mpeg1IntensityOnLongBlocksAboveTheRightChannelsLastLine) {
  MpegHeapHooks heap;
  L3sDecoder d(3);
  d.MakeShort(1, false);  // ignored: channel 0 decides
  float x[2][576];
  L3sFillNoise(x[0], 576, 8);
  L3sFillNoise(x[1], 576, 9);
  for (int i = 23; i < 576; ++i) x[1][i] = 0.0f;  // last non-zero right line in band 5 (20 to 23)
  Snd::Layer3ScaleFactors& sf = d.mScaleFactors[1];
  // Runs through positions 0 to 7, so bands 7 and 15 of the region carry the position that falls
  // back to mid/side. Band 21 is left with 5 while band 20 is set to 6, which shows whose position
  // band 21 takes.
  for (int b = 0; b < 23; ++b) sf.longBlock[b] = int16_t(b % 8);
  sf.longBlock[20] = 6;
  float in[2][576];
  std::memcpy(in, x, sizeof x);
  d.Stereo(0, x);
  const Snd::SBI& rows = Snd::sfBandIndex[3];
  for (int b = 0; b < 22; ++b) {
    const int p = b == 21 ? sf.longBlock[20] : sf.longBlock[b];
    for (int i = rows.longIdx[b]; i < rows.longIdx[b + 1]; ++i) {
      double l, r;
      if (b >= 6 && p != 7) {
        L3sIntensityMpeg1(p, in[0][i], l, r);
      } else {
        l = (in[0][i] + in[1][i]) / std::sqrt(2.0);
        r = (in[0][i] - in[1][i]) / std::sqrt(2.0);
      }
      ASSERT_NEAR(x[0][i], l, 1e-6) << i;
      ASSERT_NEAR(x[1][i], r, 1e-6) << i;
    }
  }
  // Position 6 puts everything on the left.
  EXPECT_NEAR(x[0][500], in[0][500], 1e-6);
  EXPECT_NEAR(x[1][500], 0.0, 1e-9);
}

TEST(L3sStereo, Mpeg1PositionsAboveSixAreNotIntensityCoded) {
  MpegHeapHooks heap;
  for (int p : {8, 9, 15}) {
    // With intensity only and a silent right channel, the whole spectrum lies in the region and no
    // mid/side step can hide a change. Identical bytes therefore mean that the position alone
    // switched intensity off.
    L3sDecoder d(1);
    float x[2][576] = {};
    L3sFillNoise(x[0], 576, 13);
    for (int b = 0; b < 23; ++b) d.mScaleFactors[1].longBlock[b] = int16_t(p);
    float in[2][576];
    std::memcpy(in, x, sizeof x);
    d.Stereo(0, x);
    EXPECT_EQ(std::memcmp(in, x, sizeof x), 0) << p;
  }
}

TEST(L3sStereo, LsfIntensityFactorsFollowThePositionsParity) {
  MpegHeapHooks heap;
  for (int ioType = 0; ioType < 2; ++ioType) {
    L3sDecoder d(1);
    d.SetLsf(1);
    d.Info(0).scaleFacCompress = uint16_t(100 + ioType);  // bit 0 chooses the factor
    // The second channel gets the opposite low bit, so a decoder that read the factor from the
    // wrong granule would fail the comparison.
    d.Info(1).scaleFacCompress = uint16_t(101 - ioType);
    float x[2][576] = {};
    L3sFillNoise(x[0], 576, 21);
    Snd::Layer3ScaleFactors& sf = d.mScaleFactors[1];
    // Reaches positions 0 to 11. Unlike in MPEG-1, those above 7 are intensity coded here.
    for (int b = 0; b < 23; ++b) sf.longBlock[b] = int16_t((b * 5) % 12);
    float in[2][576];
    std::memcpy(in, x, sizeof x);
    d.Stereo(0, x);  // the right channel is silent: every band is in the region
    const double io = std::pow(2.0, ioType ? -0.5 : -0.25);
    const Snd::SBI& rows = Snd::sfBandIndex[1];
    for (int b = 0; b < 22; ++b) {
      const int p = sf.longBlock[b == 21 ? 20 : b];
      for (int i = rows.longIdx[b]; i < rows.longIdx[b + 1]; ++i) {
        double kl = 1.0, kr = 1.0;
        if (p == 7) {
          kr = 0.0;  // not intensity coded: left and right stay as they were
        } else if (p % 2) {
          // Odd positions weaken the left and even ones the right, while the other side keeps the
          // full line. Position 5 with the finer factor gives 2^-0.75, about 0.595, on the left;
          // position 4 with the coarser one gives 0.5 on the right.
          kl = std::pow(io, (p + 1) / 2);
        } else {
          kr = std::pow(io, p / 2);
        }
        ASSERT_NEAR(x[0][i], in[0][i] * kl, 1e-6) << ioType << " " << i;
        ASSERT_NEAR(x[1][i], in[0][i] * kr, 1e-6) << ioType << " " << i;
      }
    }
  }
}

// Short blocks find the region per window; band 12 takes band 11's position. With intensity only,
// lines outside the region are left alone.
TEST(L3sStereo, ShortBlockRegionsArePerWindowAndMixedBlocksAddTheirLongPart) {
  MpegHeapHooks heap;
  const Snd::SBI& rows = Snd::sfBandIndex[3];
  auto line = [&](int b, int w, int j) {
    return 3 * rows.shortIdx[b] + w * (rows.shortIdx[b + 1] - rows.shortIdx[b]) + j;
  };
  for (bool mixed : {false, true}) {
    L3sDecoder d(1);
    d.MakeShort(0, mixed);
    float x[2][576] = {};
    L3sFillNoise(x[0], 576, 31);
    x[1][line(8, 0, 1)] = 0.25f;             // window 0: region from band 9
    x[1][line(mixed ? 3 : 2, 1, 0)] = 0.5f;  // window 1: from band 3 (pure) or 4 (mixed)
    if (mixed) x[1][10] = 0.5f;              // in the long part (long band 2)
    Snd::Layer3ScaleFactors& sf = d.mScaleFactors[1];
    for (int w = 0; w < 3; ++w) {
      // Stays within 0 to 6, so no band drops out of intensity coding, and gives bands 11 and 12
      // different positions, so that borrowing band 11's shows.
      for (int b = 0; b < 13; ++b) sf.shortBlock[w][b] = int16_t((b + w) % 7);
    }
    for (int b = 0; b < 8; ++b) sf.longBlock[b] = 2;
    float in[2][576];
    std::memcpy(in, x, sizeof x);
    d.Stereo(0, x);
    // First intensity-coded band of each window: one above the window's last non-zero band, or the
    // first short band for window 2, which is silent on the right.
    const int firstRegion[3] = {9, mixed ? 4 : 3, mixed ? 3 : 0};
    for (int w = 0; w < 3; ++w) {
      for (int b = mixed ? 3 : 0; b < 13; ++b) {
        const int p = sf.shortBlock[w][b == 12 ? 11 : b];
        for (int j = 0; j < rows.shortIdx[b + 1] - rows.shortIdx[b]; ++j) {
          const int i = line(b, w, j);
          double l = in[0][i], r = in[1][i];
          if (b >= firstRegion[w]) L3sIntensityMpeg1(p, in[0][i], l, r);
          ASSERT_NEAR(x[0][i], l, 1e-6) << mixed << " " << w << " " << b;
          ASSERT_NEAR(x[1][i], r, 1e-6) << mixed << " " << w << " " << b;
        }
      }
    }
    // Window 0 reaches band 8 in the mixed block, so its long part is not intensity coded.
    for (int i = 12; mixed && i < 36; ++i) ASSERT_EQ(x[0][i], in[0][i]) << i;
  }
  // When every window leaves the region at band 3, the long part above its last line joins it.
  L3sDecoder d(1);
  // The right channel's short part is silent here, unlike in the loop above, so the search goes on
  // down into the long bands.
  d.MakeShort(0, true);
  float x[2][576] = {};
  L3sFillNoise(x[0], 576, 41);
  x[1][10] = 0.5f;  // long band 2 (8 to 11)
  for (int b = 0; b < 8; ++b) d.mScaleFactors[1].longBlock[b] = 2;
  float in[2][576];
  std::memcpy(in, x, sizeof x);
  d.Stereo(0, x);
  for (int i = 0; i < 36; ++i) {
    double l = in[0][i], r = in[1][i];
    if (i >= 12) L3sIntensityMpeg1(2, in[0][i], l, r);
    ASSERT_NEAR(x[0][i], l, 1e-6) << i;
    ASSERT_NEAR(x[1][i], r, 1e-6) << i;
  }
}

TEST(L3sReorder, WindowsOfEachShortBandAreInterleaved) {
  MpegHeapHooks heap;
  for (bool mixed : {false, true}) {
    L3sDecoder d;
    d.MakeShort(0, mixed);
    L3sGranule in, out;
    for (int i = 0; i < 576; ++i) in[i] = float(i);
    d.Reorder(0, 0, in, out);
    const int first = mixed ? 36 : 0;
    for (int i = 0; i < first; ++i) EXPECT_EQ(out[i], float(i));
    // 44.1 kHz short bands 0 to 3 are 4 lines wide.
    const float band[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[first + i], first + band[i]) << mixed << " " << i;
    // Band 12 (136 to 191, 56 wide): window 2's last line ends the granule.
    EXPECT_EQ(out[575], 575.0f);
    // The second output of band 12 is window 1's first line: 3 * 136 + 56 = 464.
    EXPECT_EQ(out[408 + 1], 408.0f + 56.0f);
    std::vector<int> seen(576);
    // Counts the source indices, so a line lost or copied twice would show up.
    for (float v : out) ++seen[size_t(v)];
    for (int n : seen) ASSERT_EQ(n, 1);
  }
}

TEST(L3sAntiAlias, ButterfliesAcrossTheSubbandBoundariesOfEachBlockKind) {
  MpegHeapHooks heap;
  const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  enum { kLong, kMixed, kShort };
  for (int kind : {kLong, kMixed, kShort}) {
    L3sDecoder d;
    if (kind != kLong) d.MakeShort(0, kind == kMixed);
    L3sGranule x;
    L3sFillNoise(x, 576, 51);
    std::vector<double> want(x, x + 576);
    // Only boundaries between two long-block subbands are smoothed: all 31 in a long block, the
    // one between subbands 0 and 1 in a mixed block, none in a pure short one.
    const int boundaries = kind == kLong ? 31 : (kind == kMixed ? 1 : 0);
    for (int sb = 1; sb <= boundaries; ++sb) {
      for (int i = 0; i < 8; ++i) {
        const double cs = 1.0 / std::sqrt(1.0 + c[i] * c[i]), ca = c[i] / std::sqrt(1.0 + c[i] * c[i]);
        // Both old values are read first, since each result needs the two of them. A butterfly
        // reaches 8 lines into an 18-line subband from each end, so neighbouring boundaries never
        // touch the same line.
        const double lo = want[size_t(18 * sb - 1 - i)], hi = want[size_t(18 * sb + i)];
        want[size_t(18 * sb - 1 - i)] = lo * cs - hi * ca;
        want[size_t(18 * sb + i)] = hi * cs + lo * ca;
      }
    }
    d.AntiAlias(0, 0, x);
    for (int i = 0; i < 576; ++i) ASSERT_NEAR(x[i], want[size_t(i)], 1e-6) << kind << " " << i;
  }
}

TEST(L3sLayout, GroupsOfFourSubbandsAndBackWithFrequencyInversion) {
  L3sGranule src, grouped, back;
  for (int i = 0; i < 576; ++i) src[i] = float(i + 1);
  Snd::ReorderForVectoring(src, grouped);
  for (int g = 0; g < 8; ++g) {
    for (int t = 0; t < 18; ++t) {
      for (int k = 0; k < 4; ++k) ASSERT_EQ(grouped[72 * g + 4 * t + k], src[18 * (4 * g + k) + t]);
    }
  }
  Snd::FrequencyInversionX4(grouped);
  Snd::ReorderForFPolySynth(grouped, back);
  for (int t = 0; t < 18; ++t) {
    for (int sb = 0; sb < 32; ++sb) {
      const float sign = (sb % 2 && t % 2) ? -1.0f : 1.0f;
      ASSERT_EQ(back[32 * t + sb], sign * src[18 * sb + t]) << t << " " << sb;
    }
  }
}

// The standard's IMDCT of n points with its windows, overlapped, one subband at a time.
class L3sReferenceHybrid {
 public:
  // Block types 0 to 3; mixed blocks give subbands 0 and 1 type 0.
  std::vector<double> Run(const float* x, int blockType, bool mixed) {
    std::vector<double> out(576);
    for (int sb = 0; sb < 32; ++sb) {
      // A mixed block transforms its two lowest subbands as normal long blocks, whatever the type
      // of the rest.
      const int type = (mixed && sb < 2) ? 0 : blockType;
      std::vector<double> z(36);
      if (type == 2) {
        for (int w = 0; w < 3; ++w) {
          for (int i = 0; i < 12; ++i) {
            double v = 0.0;
            for (int k = 0; k < 6; ++k)
              v += x[18 * sb + 3 * k + w] * std::cos(kL3sPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1));
            // The three 12-point windows start at points 6, 12 and 18 and overlap by half, hence
            // the sum; points 0 to 5 and 30 to 35 stay zero.
            z[size_t(6 + 6 * w + i)] += v * std::sin(kL3sPi / 12.0 * (i + 0.5));
          }
        }
      } else {
        for (int i = 0; i < 36; ++i) {
          double v = 0.0;
          for (int k = 0; k < 18; ++k) v += x[18 * sb + k] * std::cos(kL3sPi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1));
          z[size_t(i)] = v * Window(type, i);
        }
      }
      for (int i = 0; i < 18; ++i) {
        // The first half of the 36 points is added to the half kept from the granule before, which
        // must be read before the next line replaces it.
        out[size_t(18 * sb + i)] = z[size_t(i)] + m_prev[size_t(18 * sb + i)];
        m_prev[size_t(18 * sb + i)] = z[size_t(18 + i)];
      }
    }
    return out;
  }

 private:
  // Type 1 leads from long to short blocks: a long rise, a flat top, a short fall, then zeros. The
  // last line is type 3, its mirror image. Type 2 is windowed in Run and never gets here.
  static double Window(int type, int i) {
    const double longW = std::sin(kL3sPi / 36.0 * (i + 0.5));
    if (type == 0) return longW;
    if (type == 1) return i < 18 ? longW : i < 24 ? 1.0 : i < 30 ? std::sin(kL3sPi / 12.0 * (i - 18 + 0.5)) : 0.0;
    return i < 6 ? 0.0 : i < 12 ? std::sin(kL3sPi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longW;
  }
  std::vector<double> m_prev = std::vector<double>(576);
};

TEST(L3sHybrid, LongShortAndMixedGranulesOverlapLikeTheStandard) {
  MpegHeapHooks heap;
  L3sDecoder d;
  // One reference and one decoder serve the whole run, because each granule overlaps with the one
  // before; the order of the types below is part of the test.
  L3sReferenceHybrid ref;
  struct {
    int blockType;
    bool mixed;
  } const run[] = {{0, false}, {1, false}, {2, false}, {3, false}, {2, true}, {0, false}};
  uint32_t seed = 61;
  for (const auto& g : run) {
    Snd::GranuleInfo& gi = d.Info(1);
    gi.windowSwitchingFlag = g.blockType != 0 ? 1 : 0;
    gi.blockType = uint8_t(g.blockType);
    gi.mixedBlockFlag = g.mixed ? 1 : 0;
    L3sGranule x, grouped;
    L3sFillNoise(x, 576, seed++, 100.0f);
    const std::vector<double> want = ref.Run(x, g.blockType, g.mixed);
    Snd::ReorderForVectoring(x, grouped);
    d.Hybrid(1, 0, grouped);
    for (int sb = 0; sb < 32; ++sb) {
      for (int t = 0; t < 18; ++t) {
        // Hybrid works in place: where the grouped layout held line t of a subband it now holds
        // time slot t. The tolerance allows for noise of amplitude 100.
        ASSERT_NEAR(grouped[72 * (sb / 4) + 4 * t + sb % 4], want[size_t(18 * sb + t)], 2e-3)
            << g.blockType << g.mixed << " subband " << sb << " slot " << t;
      }
    }
  }
}

TEST(L3sHybrid, TwelvePointTransformAndItsWindow) {
  const float in[6] = {1.0f, -0.5f, 0.25f, 2.0f, 0.0f, -1.0f};
  float out[12];
  // The window is part of this transform, so the expected values are multiplied by the 12-point
  // sine as well.
  Snd::Imdct12X1(in, out);
  for (int i = 0; i < 12; ++i) {
    double v = 0.0;
    for (int k = 0; k < 6; ++k) v += in[k] * std::cos(kL3sPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1));
    EXPECT_NEAR(out[i], v * std::sin(kL3sPi / 12.0 * (i + 0.5)), 1e-5) << i;
  }
}

TEST(L3sOpen, AFullHeapFailsTheOpenAndLeavesNothingAllocated) {
  MpegHeapHooks heap;
  const uint8_t hdr[] = {0xFF, 0xFB, 0x90, 0x00};
  MpegHeapHooks::SetBudget(2 * 576 * 4 + 100);  // synthesis memory fits, overlap memory does not
  Snd::CMpegLayer3Base d;
  EXPECT_EQ(d.Open(hdr, sizeof hdr), -1);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.mpPrevBlockX4, nullptr);
  EXPECT_EQ(MpegHeapHooks::Live(), 0u);
  // The same object must open once there is room. Its overlap memory, 576 lines for each of two
  // channels, has to start at zero or the first granule would carry stray sound.
  MpegHeapHooks::SetBudget(1 << 20);
  ASSERT_EQ(d.Open(hdr, sizeof hdr), 0);
  ASSERT_NE(d.mpPrevBlockX4, nullptr);
  for (int i = 0; i < 2 * 576; ++i) ASSERT_EQ(d.mpPrevBlockX4[i], 0.0f);
}

// One channel of a granule through every stage after the Huffman data, as the frame decoder runs
// them, into 576 output samples.
void L3sRunStages(Snd::CMpegLayer3Base& d, int ch, float* lines, float* pcm) {
  L3sGranule reordered, grouped, slots;
  const Snd::GranuleInfo& gi = d.mGranuleInfo[ch][0];
  d.Dequantize(ch, 0, lines);
  float* x = lines;
  // Reordering comes after dequantisation, which expects the windows one after the other, and
  // before the steps that need them interleaved. Mixed blocks take this path too, as Reorder
  // copies their long part unchanged.
  if (gi.windowSwitchingFlag && gi.blockType == Snd::BLOCKTYPE_SHORT) {
    d.Reorder(ch, 0, lines, reordered);
    x = reordered;
  }
  d.AntiAlias(ch, 0, x);
  Snd::ReorderForVectoring(x, grouped);
  d.Hybrid(ch, 0, grouped);
  Snd::FrequencyInversionX4(grouped);
  Snd::ReorderForFPolySynth(grouped, slots);
  // The synthesis keeps memory for each channel, so the 18 slots must go through in time order, 32
  // values in and 32 samples out.
  for (int t = 0; t < 18; ++t) d.PolySynth(ch, pcm + 32 * t, slots + 32 * t);
}

TEST(L3sChain, SilentGranulesGiveExactZerosFromTheThirdOn) {
  MpegHeapHooks heap;
  L3sDecoder d;
  for (int ch = 0; ch < 2; ++ch) {
    for (int n = 0; n < 3; ++n) {
      L3sGranule lines, pcm;
      // Loud granules first, so that both the overlap and the synthesis memory hold something that
      // the silence has to flush out.
      L3sFillNoise(lines, 576, uint32_t(70 + n), 3000.0f);
      L3sRunStages(d, ch, lines, pcm);
    }
  }
  for (int n = 1; n <= 3; ++n) {
    // The first silent granule still plays the stored overlap and the second the synthesis memory.
    // That memory spans 16 slots, fewer than a granule's 18, so nothing is left for the third.
    for (int ch = 0; ch < 2; ++ch) {
      L3sGranule lines = {}, pcm;
      L3sRunStages(d, ch, lines, pcm);
      int nonZero = 0;
      for (float v : pcm) nonZero += v != 0.0f;
      // Overlap and synthesis memory still sound in the first two.
      if (n < 3) {
        EXPECT_GT(nonZero, 0) << "granule " << n;
      } else {
        EXPECT_EQ(nonZero, 0) << "channel " << ch;
      }
    }
  }
}

TEST(L3sChain, TwoDecodersInterleavedMatchEachAlone) {
  MpegHeapHooks heap;
  auto granule = [](int decoder, int n, float* lines) {
    // The seed depends only on the decoder and the granule number, so both runs get the same
    // input, and results can be compared bit for bit.
    L3sFillNoise(lines, 576, uint32_t(1000 * decoder + n), 2000.0f);
  };
  auto configure = [](L3sDecoder& d, int decoder) {
    if (decoder == 1) d.MakeShort(0, true);
  };
  std::vector<float> alone[2], together[2];
  for (int decoder = 0; decoder < 2; ++decoder) {
    L3sDecoder d;
    configure(d, decoder);
    for (int n = 0; n < 4; ++n) {
      L3sGranule lines, pcm;
      granule(decoder, n, lines);
      L3sRunStages(d, 0, lines, pcm);
      alone[decoder].insert(alone[decoder].end(), pcm, pcm + 576);
    }
  }
  // Fresh decoders start with empty memories, as in the runs alone. Their calls alternate granule
  // by granule and their block kinds differ, so state shared between objects would change the
  // samples.
  L3sDecoder a, b;
  configure(b, 1);
  L3sDecoder* both[2] = {&a, &b};
  for (int n = 0; n < 4; ++n) {
    for (int decoder = 0; decoder < 2; ++decoder) {
      L3sGranule lines, pcm;
      granule(decoder, n, lines);
      L3sRunStages(*both[decoder], 0, lines, pcm);
      together[decoder].insert(together[decoder].end(), pcm, pcm + 576);
    }
  }
  EXPECT_EQ(alone[0], together[0]);
  EXPECT_EQ(alone[1], together[1]);
}

}  // namespace
