#pragma once
// Writes sample banks (".abk"): the big-endian head, the table of self-relative patch offsets,
// the patches with their tables (the header), then the sample data that goes to audio RAM.
// Samples are 16-bit PCM (big-endian), DSP ADPCM or XA ADPCM from our encoders; audio-RAM samples start on
// 32-byte boundaries of the sample block, main-memory samples sit in the header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "writers/bytewriter.h"
#include "writers/sndpatch.h"

namespace tools {

struct BankSample {
  // XA ADPCM plays only on software voices, so its data always sits in the header.
  // The layer-3 variant's frames come encoded (tools/writers/layer3variant) and sit in the header.
  enum Codec : uint8_t { kPcm = 7, kXa = 10, kAdpcm = 18, kLayer3 = 23 };
  Codec codec = kPcm;
  std::vector<int16_t> samples;  // one channel
  std::vector<uint8_t> encoded;  // kLayer3: the frame stream; samples.size() is still the frame count
  int rate = 32000;
  bool mainMemory = false;  // render mode 0x004, data in the header; else 0x200 from audio RAM
  int loopStart = -1;       // with a loop, it runs from here to the last sample
  // XA data version: above 2 a loop's body is stored apart, after the lead (the frames before the
  // loop), its blocks starting at the loop; 2 and below loop inside the one run of blocks.
  int xaVersion = 2;
  int priority = 50;
};

class BankWriter {
 public:
  explicit BankWriter(int numpatches);

  // The header being built (head and patch table are already in it).
  ByteWriter& Header() { return m_header; }
  // Points the table entry of patch `index` at the header's current end and writes "PT" there.
  PatchWriter BeginPatch(int index);
  // Appends bytes to the audio-RAM sample block, 32-byte aligned; their offset in the block.
  uint32_t AddSampleData(std::span<const uint8_t> bytes);
  // Tag 136 (or another sample-offset tag) for data at `blockOffset` of the sample block: sample
  // offsets count from the bank's start, so the first DSP timbre resolved marks where the block
  // starts; the header's size is added when the bank is finished.
  void SampleOffset(PatchWriter& w, uint32_t blockOffset, int tag = PTAG_SAMPLEOFFSET0);
  // A one-timbre "PT" patch that plays the sample (codebook and loop state carried in their tags).
  void AddSamplePatch(int index, const BankSample& sample);
  // The bank image; hdrsize and spusize written into the head, no other-processor data.
  std::vector<uint8_t> Finish();

 private:
  ByteWriter m_header;
  ByteWriter m_samples;
  int m_numpatches;
  std::vector<size_t> m_sampleRefs;
};

// Big-endian bytes of 16-bit samples.
std::vector<uint8_t> Pcm16BE(const std::vector<int16_t>& samples);

struct DspAdpcmSound;
// A DSP ADPCM timbre's codebook block (16 coefficients, then the first frame's header byte) and
// loop-state block (the two samples before the loop start, then its frame header), as their tags
// carry them.
std::vector<uint8_t> DspAdpcmCodebook(const DspAdpcmSound& sound);
std::vector<uint8_t> DspAdpcmLoopState(const DspAdpcmSound& sound);

}  // namespace tools
