#pragma once
// Encodes 16-bit samples as XA ADPCM for fixtures: 15-byte blocks of 28 samples (filter in the
// header's high nibble, shift in its low nibble, data nibbles high first), or on request 61-byte
// raw blocks (0xEE, the two history values, 28 big-endian samples). Each block takes the filter
// and shift whose decoding, done as the player does it in single precision, is closest to the
// input. The history runs on from one Encode call to the next, as it does in the player across
// the feeds of a loop or a stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tools {

inline constexpr size_t XA_BLOCK_SAMPLES = 28;
inline constexpr size_t XA_BLOCK_BYTES = 15;
inline constexpr size_t XA_RAW_BLOCK_BYTES = 61;

struct XaEncodeOptions {
  // Block k (counted within one Encode call) is written raw when rawBlocks[k] is set.
  std::vector<bool> rawBlocks;
  // Limits the choice, so fixtures can pin a filter or a shift range; the shift searched runs
  // from minShift to maxShift (at most 15: shifts above 12 only predict).
  int onlyFilter = -1;
  int minShift = 0;
  int maxShift = 12;
};

class XaEncoder {
 public:
  // Blocks for the samples, the last one padded with silence.
  std::vector<uint8_t> Encode(std::span<const int16_t> samples, const XaEncodeOptions& options = {});
  // What the player decodes from the blocks written so far, sample for sample (padding included).
  const std::vector<float>& Decoded() const { return m_decoded; }
  // The history the next block predicts from: the latest sample, then the one before it.
  float Sample1() const { return m_s1; }
  float Sample2() const { return m_s2; }
  void SetHistory(float s1, float s2) {
    m_s1 = s1;
    m_s2 = s2;
  }

 private:
  void EncodeAdpcmBlock(const int16_t* in, const XaEncodeOptions& options, std::vector<uint8_t>& out);
  void EncodeRawBlock(const int16_t* in, std::vector<uint8_t>& out);

  float m_s1 = 0.0f;
  float m_s2 = 0.0f;
  std::vector<float> m_decoded;
};

// One run of blocks from a fresh history.
std::vector<uint8_t> EncodeXaAdpcm(std::span<const int16_t> samples, const XaEncodeOptions& options = {});

// The run's ADPCM blocks in the 16-byte layout other decoders of the format read: the header, a
// flag byte of 0, then the data bytes with their nibbles swapped (the low nibble first).
std::vector<uint8_t> XaAdpcmSixteenByteBlocks(std::span<const uint8_t> run);

// Bytes of the blocks that hold `frames` samples, none raw.
inline size_t XaAdpcmBytes(size_t frames) {
  return (frames + XA_BLOCK_SAMPLES - 1) / XA_BLOCK_SAMPLES * XA_BLOCK_BYTES;
}

}  // namespace tools
