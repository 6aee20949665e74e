#pragma once
// Writes a bank the way other authoring tools write them: a looping DSP ADPCM patch with its
// codebook and loop state carried in their tags, two layers sharing their tables through
// self-relative offsets (some pointing back into the bytes of the layer before), a stereo DSP
// ADPCM patch with azimuth and time-stretch tags, an empty entry, a generic patch and a main-memory
// PCM patch written with padding, a marker, unknown tags, a 32-bit length, a 3-byte -1 and a
// 44,100 Hz rate in two bytes, then a plain audio-RAM PCM patch.
// Tests play it; the sound-bank fuzz target starts from it.

#include <cstdint>
#include <vector>

namespace tools {

struct PatchFormsBank {
  std::vector<uint8_t> image;
  double hz[7] = {};   // each patch's tone
  int frames[7] = {};  // each patch's total frames
  int rate[7] = {};
  int channels[7] = {};             // 0 for the empty entry
  std::vector<int16_t> samples[7];  // channel 0 as written (the sum of the layers for patch 1)
};

PatchFormsBank WritePatchFormsBank();

}  // namespace tools
