/*
 * Turns the 576 frequency lines of each channel's granule into subband samples for the polyphase
 * synthesis. The data layouts fix the order of the stages: Dequantize and Stereo work on Huffman
 * order, Reorder then interleaves the windows of short blocks, and AntiAlias needs neighbouring
 * subbands side by side. ReorderForVectoring next groups the subbands in fours for Hybrid and
 * FrequencyInversionX4, and ReorderForFPolySynth undoes the grouping. Hybrid carries half of its
 * output over to the next granule of the same channel, so a channel's granules must come in stream
 * order.
 */
#include "audiolib/layer3base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audiolib/mpegtables.h"
#include "audiolib/vemu.h"

namespace Snd {

namespace {

// 8 groups of 4 lanes make the 32 subbands; a group is 18 x 4 = 72 floats, and 8 x 72 gives the
// 576 lines back.
constexpr int kGroups = 8;
constexpr int kLanes = 4;
constexpr int kGroupFloats = SUBBAND_SLOTS * kLanes;
constexpr int kOverlapFloatsPerChannel = GRANULE_LINES;
// Also the filler for lines outside the intensity region, so a transmitted position of 7 reads as
// no intensity.
constexpr int kNotIntensity = 7;
constexpr int kMaxMpeg1Position = 6;
constexpr int kShortBands = 13;
constexpr int kLongBands = 22;
constexpr int kMaxMultiplier = 210;  // the last entry of spTwoToNegativeQuarterPower2
constexpr float kInvSqrt2 = 0.70710677f;

struct ImdctCosines {
  float long36[36][18];
  float short12[12][6];
};

// x_i = sum over k of X_k cos(pi / 2n (2i + 1 + n/2)(2k + 1)), the standard's IMDCT.
const ImdctCosines& Cosines() {
  // Computed once, on first use. The 18 and 6 in the formulas are n/2 for n = 36 and n = 12.
  static const ImdctCosines s_cos = [] {
    ImdctCosines c{};
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < 36; ++i) {
      for (int k = 0; k < 18; ++k) c.long36[i][k] = float(std::cos(kPi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
    }
    for (int i = 0; i < 12; ++i) {
      for (int k = 0; k < 6; ++k) c.short12[i][k] = float(std::cos(kPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
    return c;
  }();
  return s_cos;
}

// Index j stands for 2 to the power -j/4, so 4 halves a line. The clamp keeps odd scale factors
// inside the table.
float Multiplier(int j) { return spTwoToNegativeQuarterPower2[std::clamp(j, 0, kMaxMultiplier)]; }

// Band b of window w in Huffman order starts at 3 x start + w x width.
int ShortWindowLine(const SBI& bands, int band, int window) {
  // A band that starts at 4 and is 4 wide has its window 2 at 3 x 4 + 2 x 4 = 20.
  const int width = bands.shortIdx[band + 1] - bands.shortIdx[band];
  return 3 * bands.shortIdx[band] + window * width;
}

int ShortBandWidth(const SBI& bands, int band) { return bands.shortIdx[band + 1] - bands.shortIdx[band]; }

// The exact comparison works because a line quantised to zero stays exactly zero through the
// scaling.
bool AnyNonZero(const float* lines, int count) {
  for (int i = 0; i < count; ++i) {
    if (lines[i] != 0.0f) return true;
  }
  return false;
}

// The first short band of window w above the highest band holding a non-zero line.
int ShortRegionStart(const float* right, const SBI& bands, int window, int firstBand) {
  // Searches downwards from band 12. A hit there answers 13, which leaves this window no intensity
  // band.
  for (int b = kShortBands - 1; b >= firstBand; --b) {
    if (AnyNonZero(right + ShortWindowLine(bands, b, window), ShortBandWidth(bands, b))) return b + 1;
  }
  return firstBand;
}

// The first long band (below endBand) that starts above the highest non-zero line.
int LongRegionStart(const float* right, const SBI& bands, int endBand) {
  int last = bands.longIdx[endBand] - 1;
  while (last >= 0 && right[last] == 0.0f) --last;
  // With bands starting at 0, 4 and 8 and the last non-zero line at 5, bands 0 and 1 are passed
  // and 2 is the answer. If all lines are zero, last is -1 and the answer is 0.
  int b = 0;
  while (b < endBand && bands.longIdx[b] <= last) ++b;
  return b;
}

// Spreads the position of each band over its lines, so that Stereo can walk single lines whatever
// the block type. An empty band range writes nothing.
void SetLongPositions(const SBI& bands, const Layer3ScaleFactors& sf, int firstBand, int endBand, uint8_t* positions) {
  for (int b = firstBand; b < endBand; ++b) {
    // The last band has no scale factor of its own: it takes the one of the band before.
    const int p = sf.longBlock[b == kLongBands - 1 ? b - 1 : b];
    for (int i = bands.longIdx[b]; i < bands.longIdx[b + 1]; ++i) positions[i] = uint8_t(p);
  }
}

}  // namespace

void ScaleSamples(float* pSamples, float scale, int numSamples) {
  for (int i = 0; i < numSamples; ++i) pSamples[i] *= scale;
}

void MidSideStereo(float (*samples)[GRANULE_LINES]) {
  for (int i = 0; i < GRANULE_LINES; ++i) {
    // Both inputs are read before either is overwritten, since the conversion is in place.
    const float m = samples[0][i];
    const float s = samples[1][i];
    samples[0][i] = (m + s) * kInvSqrt2;
    samples[1][i] = (m - s) * kInvSqrt2;
  }
}

void ReorderForVectoring(const float* source, float* dest) {
  for (int sb = 0; sb < MPEG_SUBBANDS; ++sb) {
    // Subband 5 is lane 1 of group 1: it starts at float 72 + 1 = 73, and its slot t lies at 73 +
    // 4t. Source and dest must not overlap.
    float* lane = dest + (sb / kLanes) * kGroupFloats + sb % kLanes;
    for (int t = 0; t < SUBBAND_SLOTS; ++t) lane[kLanes * t] = source[SUBBAND_SLOTS * sb + t];
  }
}

void ReorderForFPolySynth(const float* source, float* dest) {
  for (int sb = 0; sb < MPEG_SUBBANDS; ++sb) {
    const float* lane = source + (sb / kLanes) * kGroupFloats + sb % kLanes;
    // The same addressing read backwards: slot 2 of subband 5 goes to 32 x 2 + 5 = 69.
    for (int t = 0; t < SUBBAND_SLOTS; ++t) dest[MPEG_SUBBANDS * t + sb] = lane[kLanes * t];
  }
}

void FrequencyInversionX4(float* samples) {
  for (int g = 0; g < kGroups; ++g) {
    float* block = samples + g * kGroupFloats;
    for (int t = 1; t < SUBBAND_SLOTS; t += 2) {
      // Each group starts at an even subband, 4g, so lanes 1 and 3 are the odd ones.
      block[kLanes * t + 1] = -block[kLanes * t + 1];
      block[kLanes * t + 3] = -block[kLanes * t + 3];
    }
  }
}

void Imdct12X1(const float* in, float* out) {
  const ImdctCosines& c = Cosines();
  // Each output sums over the whole input, so in and out must be separate arrays.
  for (int i = 0; i < 12; ++i) {
    float sum = 0.0f;
    for (int k = 0; k < 6; ++k) sum += c.short12[i][k] * in[k];
    out[i] = sum * win[BLOCKTYPE_SHORT][i];
  }
}

void Imdct36X1(const float* in, float* out, const float* window) {
  const ImdctCosines& c = Cosines();
  for (int i = 0; i < 36; ++i) {
    float sum = 0.0f;
    for (int k = 0; k < 18; ++k) sum += c.long36[i][k] * in[k];
    out[i] = sum * window[i];
  }
}

void Imdct36X4(const float* in, float* out, const float* window) {
  const ImdctCosines& c = Cosines();
  for (int i = 0; i < 36; ++i) {
    float sum[kLanes] = {};
    for (int k = 0; k < 18; ++k) {
      for (int lane = 0; lane < kLanes; ++lane) sum[lane] += c.long36[i][k] * in[kLanes * k + lane];
    }
    for (int lane = 0; lane < kLanes; ++lane) out[kLanes * i + lane] = sum[lane] * window[i];
  }
}

void OverlapAddX4(const float* z, float* overlap, float* out) {
  for (int i = 0; i < kGroupFloats; ++i) {
    // The old overlap is used before the next line replaces it, so both steps fit in one pass.
    out[i] = z[i] + overlap[i];
    overlap[i] = z[kGroupFloats + i];
  }
}

CMpegLayer3Base::CMpegLayer3Base() = default;

CMpegLayer3Base::~CMpegLayer3Base() {
  // The memory came from the VEMUNew hook and has to go back through its counterpart.
  if (mpPrevBlockX4 && VEMUDelete) VEMUDelete(mpPrevBlockX4);
  mpPrevBlockX4 = nullptr;
}

int CMpegLayer3Base::OpenLayer() {
  CMpegBase::OpenLayer();
  return OpenOverlap();
}

int CMpegLayer3Base::OpenOverlap() {
  // An existing block keeps its contents, so Hybrid can call this for each granule without losing
  // the carried-over half.
  if (mpPrevBlockX4) return 0;
  const int bytes = int(sizeof(float)) * 2 * kOverlapFloatsPerChannel;
  void* p = VEMUNew ? VEMUNew(bytes) : nullptr;
  if (!p) return -1;
  // The first granule then overlaps with silence. The block is 4 x 2 x 576 = 4608 bytes.
  std::memset(p, 0, size_t(bytes));
  mpPrevBlockX4 = static_cast<float*>(p);
  return 0;
}

bool CMpegLayer3Base::IsShortGranule(const GranuleInfo& gi) const {
  // The block type counts only while window switching is on.
  return gi.windowSwitchingFlag && gi.blockType == BLOCKTYPE_SHORT;
}

// The long part of a mixed block is the first 36 lines, two subbands. They take 6 bands in the LSF
// rows and 8 in the others, and short band 3 follows.
int CMpegLayer3Base::LongBandsInMixedBlock() const { return sfreq <= SFREQ_LAST_LSF_ROW ? 6 : 8; }

void CMpegLayer3Base::DequantizeLongBands(const GranuleInfo& gi, const Layer3ScaleFactors& sf, int bands,
                                          float* samples) {
  const SBI& rows = sfBandIndex[sfreq % SFREQ_ROWS];
  for (int b = 0; b < bands; ++b) {
    // Band 21 reads longBlock[21] here, although the intensity code borrows band 20's value for
    // it, so whoever fills the factors must set that entry too.
    int exponent = sf.longBlock[b] + (gi.preFlag ? pretab[b] : 0);
    exponent <<= gi.scaleFacScale & 1;
    // An exponent step is two quarter powers. Scale factor 3 without pre-emphasis and with
    // scaleFacScale 1 gives exponent 6, index 12 and a multiplier of 1/8.
    const float m = Multiplier(2 * exponent);
    if (m != 1.0f) ScaleSamples(samples + rows.longIdx[b], m, rows.longIdx[b + 1] - rows.longIdx[b]);
  }
}

void CMpegLayer3Base::DequantizeShortBands(const GranuleInfo& gi, const Layer3ScaleFactors& sf, int firstBand,
                                           float* samples) {
  const SBI& rows = sfBandIndex[sfreq % SFREQ_ROWS];
  for (int b = firstBand; b < kShortBands; ++b) {
    for (int w = 0; w < 3; ++w) {
      const int exponent = sf.shortBlock[w][b] << (gi.scaleFacScale & 1);
      // One step of subBlockGain is 8 quarter powers, a factor of 1/4 for that window in each
      // band.
      const float m = Multiplier(2 * exponent + 8 * gi.subBlockGain[w]);
      if (m != 1.0f) ScaleSamples(samples + ShortWindowLine(rows, b, w), m, ShortBandWidth(rows, b));
    }
  }
}

void CMpegLayer3Base::Dequantize(int ch, int gr, float* samples) {
  const GranuleInfo& gi = mGranuleInfo[ch & 1][gr & 1];
  // There is one set of factors per channel, not per granule, so it must hold granule gr's values
  // when Dequantize and Stereo run.
  const Layer3ScaleFactors& sf = mScaleFactors[ch & 1];
  if (!IsShortGranule(gi)) {
    DequantizeLongBands(gi, sf, kLongBands, samples);
    return;
  }
  if (gi.mixedBlockFlag) {
    DequantizeLongBands(gi, sf, LongBandsInMixedBlock(), samples);
    DequantizeShortBands(gi, sf, 3, samples);
  } else {
    DequantizeShortBands(gi, sf, 0, samples);
  }
}

void CMpegLayer3Base::i_stereo_k_values(int is_pos, int io_type, int i, float (*k)[GRANULE_LINES]) {
  const float* factors = io[io_type & 1];
  if (is_pos == 0) {
    k[0][i] = 1.0f;
    k[1][i] = 1.0f;
  } else if (is_pos & 1) {
    // Odd positions weaken the left channel and even ones the right: 3 scales left by factors[2],
    // 4 scales right by the same entry.
    k[0][i] = factors[((is_pos + 1) / 2) & 31];
    k[1][i] = 1.0f;
  } else {
    k[0][i] = 1.0f;
    k[1][i] = factors[(is_pos / 2) & 31];
  }
}

void CMpegLayer3Base::Stereo(int gr, float (*samples)[GRANULE_LINES]) {
  if (mMode != 1 || mChannels < 2) return;
  // Bit 1 of the mode extension is mid/side and bit 0 intensity. Without intensity the whole
  // granule is converted in one go.
  const bool midSide = (mModeExt & 2) != 0;
  if (!(mModeExt & 1)) {
    if (midSide) MidSideStereo(samples);
    return;
  }
  // Block type, mixed flag and intensity scale come from the first channel's granule.
  const GranuleInfo& gi = mGranuleInfo[0][gr & 1];
  const SBI& bands = sfBandIndex[sfreq % SFREQ_ROWS];
  // In the intensity region the right channel has no lines of its own, and its scale factors carry
  // the positions.
  const Layer3ScaleFactors& sf = mScaleFactors[1];
  uint8_t positions[GRANULE_LINES];
  std::memset(positions, kNotIntensity, sizeof positions);
  const float* right = samples[1];
  if (IsShortGranule(gi)) {
    const int firstShort = gi.mixedBlockFlag ? 3 : 0;
    int highestStart = 0;
    for (int w = 0; w < 3; ++w) {
      // Each window finds its own boundary, so one band can be intensity coded in one window and
      // not in another.
      const int start = ShortRegionStart(right, bands, w, firstShort);
      highestStart = std::max(highestStart, start);
      for (int b = start; b < kShortBands; ++b) {
        // Band 12 has no position of its own and takes band 11's.
        const int p = sf.shortBlock[w][b == kShortBands - 1 ? b - 1 : b];
        const int at = ShortWindowLine(bands, b, w);
        std::memset(positions + at, p, size_t(ShortBandWidth(bands, b)));
      }
    }
    // A start above 3 means some window has a non-zero short line; the intensity region then
    // begins above the long part, which must be left alone.
    if (gi.mixedBlockFlag && highestStart <= 3) {
      const int longBands = LongBandsInMixedBlock();
      SetLongPositions(bands, sf, LongRegionStart(right, bands, longBands), longBands, positions);
    }
  } else {
    SetLongPositions(bands, sf, LongRegionStart(right, bands, kLongBands), kLongBands, positions);
  }

  float k[2][GRANULE_LINES];
  const int ioType = gi.scaleFacCompress & 1;
  for (int i = 0; i < GRANULE_LINES; ++i) {
    const int p = positions[i];
    // MPEG-1 positions above 6 have no ratio (at 9 the tangent is -1 and the division infinite).
    if (p == kNotIntensity || (!mLSF && p > kMaxMpeg1Position)) {
      // Lines outside the intensity region are still mid/side when that bit is set.
      if (midSide) {
        const float m = samples[0][i];
        const float s = samples[1][i];
        samples[0][i] = (m + s) * kInvSqrt2;
        samples[1][i] = (m - s) * kInvSqrt2;
      }
    } else if (!mLSF) {
      const float ratio = TAN12[p];
      // Splits the one transmitted value so that the two parts add up to it: position 3 has the
      // ratio 1 and gives each side half, position 0 gives it all to the right.
      const float r = samples[0][i] / (1.0f + ratio);
      samples[1][i] = r;
      samples[0][i] = r * ratio;
    } else {
      i_stereo_k_values(p, ioType, i, k);
      const float v = samples[0][i];
      samples[0][i] = v * k[0][i];
      samples[1][i] = v * k[1][i];
    }
  }
}

void CMpegLayer3Base::Reorder(int ch, int gr, const float* inputSamples, float* outputSamples) {
  const GranuleInfo& gi = mGranuleInfo[ch & 1][gr & 1];
  const SBI& bands = sfBandIndex[sfreq % SFREQ_ROWS];
  int firstBand = 0;
  if (gi.mixedBlockFlag) {
    // The 36 lines of the long part are in frequency order already.
    std::memcpy(outputSamples, inputSamples, 36 * sizeof(float));
    firstBand = 3;
  }
  for (int b = firstBand; b < kShortBands; ++b) {
    const int start = 3 * bands.shortIdx[b];
    const int width = ShortBandWidth(bands, b);
    for (int w = 0; w < 3; ++w) {
      for (int j = 0; j < width; ++j) outputSamples[start + 3 * j + w] = inputSamples[start + w * width + j];
    }
  }
}

void CMpegLayer3Base::AntiAlias(int ch, int gr, float* samples) {
  const GranuleInfo& gi = mGranuleInfo[ch & 1][gr & 1];
  int boundaries = MPEG_SUBBANDS - 1;
  if (IsShortGranule(gi)) {
    if (!gi.mixedBlockFlag) return;
    // In a mixed block just the boundary between the two long subbands is smoothed; pure short
    // blocks have none.
    boundaries = 1;
  }
  const AntiAliasCoefficients& c = sAntiAliasCoefficients;
  for (int sb = 1; sb <= boundaries; ++sb) {
    float* edge = samples + SUBBAND_SLOTS * sb;
    for (int i = 0; i < 8; ++i) {
      // Lines are paired outwards from the boundary, 17 with 18, then 16 with 19. Both are read
      // first because each result needs both old values.
      const float below = edge[-1 - i];
      const float above = edge[i];
      edge[-1 - i] = below * c.cs[i] - above * c.ca[i];
      edge[i] = above * c.cs[i] + below * c.ca[i];
    }
  }
}

void CMpegLayer3Base::HybridGroup(const GranuleInfo& gi, int group, float* block, float* overlap) const {
  float z[2 * kGroupFloats];
  const bool shortBlocks = IsShortGranule(gi);
  // Mixed blocks: subbands 0 and 1 are long with the normal window.
  const int longLanes = !shortBlocks ? kLanes : (gi.mixedBlockFlag && group == 0 ? 2 : 0);
  // The type picks the window for long granules; for short ones it stays unused.
  const int type = shortBlocks ? 0 : (gi.windowSwitchingFlag ? gi.blockType & 3 : 0);
  if (longLanes == kLanes) {
    Imdct36X4(block, z, win[type]);
  } else {
    std::memset(z, 0, sizeof z);
    for (int lane = 0; lane < kLanes; ++lane) {
      float in[SUBBAND_SLOTS];
      for (int t = 0; t < SUBBAND_SLOTS; ++t) in[t] = block[kLanes * t + lane];
      float out[36] = {};
      if (lane < longLanes) {
        Imdct36X1(in, out, win[0]);
      } else {
        for (int w = 0; w < 3; ++w) {
          float x[6];
          float y[12];
          // Takes every third line, as Reorder laid them out.
          for (int k = 0; k < 6; ++k) x[k] = in[3 * k + w];
          Imdct12X1(x, y);
          // The three windows start at 6, 12 and 18 and overlap by half. Samples 0 to 5 and 30 to
          // 35 stay zero, which brings the short block to the 36 samples of a long one.
          for (int i = 0; i < 12; ++i) out[6 + 6 * w + i] += y[i];
        }
      }
      for (int i = 0; i < 36; ++i) z[kLanes * i + lane] = out[i];
    }
  }
  // Overwriting the input block is fine here, as z holds the whole transform by now.
  OverlapAddX4(z, overlap, block);
}

void CMpegLayer3Base::Hybrid(int ch, int gr, float* outputSamples) {
  const GranuleInfo& gi = mGranuleInfo[ch & 1][gr & 1];
  OpenOverlap();
  float silence[kGroupFloats];
  for (int g = 0; g < kGroups; ++g) {
    float* overlap = silence;
    if (mpPrevBlockX4) {
      // Group 2 of channel 1 starts at 576 + 2 x 72 = 720.
      overlap = mpPrevBlockX4 + (ch & 1) * kOverlapFloatsPerChannel + g * kGroupFloats;
    } else {
      // Cleared for each group, because HybridGroup leaves the group's second half in it.
      std::memset(silence, 0, sizeof silence);
    }
    HybridGroup(gi, g, outputSamples + g * kGroupFloats, overlap);
  }
}

}  // namespace Snd
