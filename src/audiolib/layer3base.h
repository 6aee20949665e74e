#pragma once
// The Layer III granule stages on top of the decoder core: dequantisation, joint stereo, short-block
// reordering, alias reduction, the hybrid filter bank (four subbands side by side) and frequency
// inversion. The bitstream side (side information, scale factors, Huffman data) belongs to the
// decoder that derives from this class; every stage trusts the side information it is given.

#include <cstdint>

#include "audiolib/mpegbase_local.h"

namespace Snd {

constexpr int GRANULE_LINES = 576;
constexpr int SUBBAND_SLOTS = 18;

enum BlockType : uint8_t {
  BLOCKTYPE_SHORT = 2,
};

struct GranuleInfo {
  uint16_t part2And3Length;
  uint16_t bigValues;
  uint16_t scaleFacCompress;
  uint8_t globalGain;
  uint8_t windowSwitchingFlag;
  uint8_t blockType;
  uint8_t mixedBlockFlag;
  uint8_t region0Count;
  uint8_t region1Count;
  uint8_t tableSelect[3];
  uint8_t count1TableSelect;
  uint8_t subBlockGain[3];
  uint8_t preFlag;
  uint32_t scaleFacScale;  // 0 or 1
};

struct Layer3SideInfo {
  uint16_t mainDataBegin;
  uint8_t scfsi[2][4];
};

struct Layer3Temp {
  Layer3SideInfo sideInfo;
};

struct Layer3ScaleFactors {
  int16_t longBlock[23];
  int16_t shortBlock[3][13];
};

// Multiplies numSamples samples by scale.
void ScaleSamples(float* pSamples, float scale, int numSamples);
// Mid/side to left/right on every line of both channels.
void MidSideStereo(float (*samples)[GRANULE_LINES]);
// 32 subbands x 18 slots into 8 groups of 18 slots x 4 subbands (group g, slot t, lane k holds
// subband 4g + k, sample t).
void ReorderForVectoring(const float* source, float* dest);
// The grouped layout back to 18 slots x 32 subbands.
void ReorderForFPolySynth(const float* source, float* dest);
// Negates the odd time samples of the odd subbands, in the grouped layout.
void FrequencyInversionX4(float* samples);
// 12-point IMDCT of 6 values with the short window applied.
void Imdct12X1(const float* in, float* out);
// 36-point IMDCT of 18 values, times the given 36-entry window.
void Imdct36X1(const float* in, float* out, const float* window);
// Imdct36X1 on the four lanes of one group: in is 18 x 4, out 36 x 4.
void Imdct36X4(const float* in, float* out, const float* window);
// First half of z (36 x 4) plus the overlap (18 x 4) into out; the second half becomes the overlap.
void OverlapAddX4(const float* z, float* overlap, float* out);

class CMpegLayer3Base : public CMpegBase {
 public:
  CMpegLayer3Base();
  ~CMpegLayer3Base() override;

  // The base layer set-up plus the overlap memory; -1 when that memory cannot be had.
  int OpenLayer() override;
  // Zeroed overlap memory for both channels if there is none yet; -1 when the hooks give none.
  int OpenOverlap();

  void Dequantize(int ch, int gr, float* samples);
  // Joint stereo on both channels of a granule (no-op unless the mode is joint stereo).
  void Stereo(int gr, float (*samples)[GRANULE_LINES]);
  // Short-block granules: Huffman order into subband order.
  void Reorder(int ch, int gr, const float* inputSamples, float* outputSamples);
  void AntiAlias(int ch, int gr, float* samples);
  // In place on the grouped layout. Without overlap memory (none could be had) the previous
  // granule counts as silence.
  void Hybrid(int ch, int gr, float* outputSamples);
  // The LSF intensity factors of position is_pos for line i into k[0][i] (left) and k[1][i].
  void i_stereo_k_values(int is_pos, int io_type, int i, float (*k)[GRANULE_LINES]);

  Layer3Temp* mpTemp = nullptr;
  GranuleInfo mGranuleInfo[2][2] = {};
  Layer3ScaleFactors mScaleFactors[2] = {};
  float* mpPrevBlockX4 = nullptr;

 private:
  bool IsShortGranule(const GranuleInfo& gi) const;
  int LongBandsInMixedBlock() const;
  void DequantizeLongBands(const GranuleInfo& gi, const Layer3ScaleFactors& sf, int bands, float* samples);
  void DequantizeShortBands(const GranuleInfo& gi, const Layer3ScaleFactors& sf, int firstBand, float* samples);
  void HybridGroup(const GranuleInfo& gi, int group, float* block, float* overlap) const;
};

}  // namespace Snd
