#pragma once
// Encodes 16-bit samples as DSP ADPCM for fixtures: 8-byte frames of a header byte (the
// coefficient pair in bits 4-6, the scale in bits 0-3) and 14 four-bit samples. Each frame
// takes the pair and scale that reproduce it best, decoding as the player does (the
// prediction is truncated before the scaled nibble is added, then clamped to 16 bits).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr size_t DSPADPCM_FRAME_BYTES = 8;
inline constexpr size_t DSPADPCM_FRAME_SAMPLES = 14;

struct DspAdpcmSound {
  std::vector<uint8_t> frames;  // ceil(count / 14) frames
  int16_t coefs[16] = {};       // eight pairs, 2,048 = 1.0
  uint16_t predScale = 0;       // header of the first frame
  int16_t yn1 = 0;              // history before the first sample: silence
  int16_t yn2 = 0;
  // The decoder's state on arriving at the loop start: that frame's header and the two
  // decoded samples before it.
  uint16_t loopPredScale = 0;
  int16_t loopYn1 = 0;
  int16_t loopYn2 = 0;
  std::vector<int16_t> decoded;  // what the frames decode to, sample for sample
};

// loopStart is the sample the loop goes back to (0 when the sound does not loop).
DspAdpcmSound EncodeDspAdpcm(const int16_t* samples, size_t count, size_t loopStart = 0);

// The nibble address of sample i of a sound whose frames start at nibble 0 (two header
// nibbles, then 14 samples, per 16 nibbles).
inline uint32_t DspAdpcmNibble(size_t i) {
  return uint32_t(i / DSPADPCM_FRAME_SAMPLES * 16 + 2 + i % DSPADPCM_FRAME_SAMPLES);
}

}  // namespace tools
