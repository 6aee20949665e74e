#pragma once
// Fixtures of the in-house layer-3 variant (tests and benchmarks only). Short synthetic signals are
// encoded as MP3 by the system's MP3 encoder library (constant bit rate, no bit reservoir, no info
// frame), and each MP3 granule is re-packed as one variant frame: a skipped byte, the header byte
// (version, rate index, mode, mode extension), the granule bit, the scfsi bits with granule 1 of
// MPEG-1, each channel's side information as the MP3 carries it, each channel's main data, padding
// to a byte; then, on request, a PCM patch. Frames the encoder never makes (intensity stereo, mixed
// blocks, odd edge cases) are written by hand with Layer3FrameWriter.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tools {

struct Mp3EncodeOptions {
  int rate = 44100;
  int channels = 2;
  int kbps = 128;
  bool jointStereo = true;  // else plain stereo; ignored for one channel
};

// Interleaved 16-bit samples as MP3 frames; empty when the encoder refuses the settings.
std::vector<uint8_t> EncodeMp3(std::span<const int16_t> interleaved, const Mp3EncodeOptions& options);

struct Layer3PcmPatch {
  size_t granule = 0;            // the granule (counted from 0 in the stream) the patch follows
  int16_t offset = 0;            // d: the patch starts d samples before the granule's end
  std::vector<int16_t> samples;  // n samples per channel, interleaved in stereo
};

struct Layer3VariantStream {
  std::vector<uint8_t> bytes;
  size_t granules = 0;
  int channels = 0;
  int rate = 0;
};

// Every MP3 frame re-packed granule by granule, with the patches after their granules. Empty (no
// bytes) when a frame is not layer 3, uses the bit reservoir or free format, or is cut short.
Layer3VariantStream TranscodeMp3ToLayer3Variant(std::span<const uint8_t> mp3,
                                                std::span<const Layer3PcmPatch> patches = {});

// The bytes of a PCM patch with the given channel count.
std::vector<uint8_t> Layer3PatchBytes(const Layer3PcmPatch& patch, int channels);

// Synthetic test signals, interleaved when stereo (the right channel differs from the left).
std::vector<int16_t> Layer3Sine(int frames, int channels, int rate, double hz, double amplitude);
std::vector<int16_t> Layer3Sweep(int frames, int channels, int rate, double fromHz, double toHz, double amplitude);
std::vector<int16_t> Layer3Noise(int frames, int channels, uint32_t seed, double amplitude);

// Hand-made variant frames, most significant bit first.
class Layer3FrameWriter {
 public:
  void Put(uint32_t value, int bits);
  // Value pair (x, y) with the pair table `table` (linbits and signs included).
  void PutPair(int table, int x, int y);
  // A count1 quadruple (each value -1, 0 or 1) with table A (0) or B (1).
  void PutQuad(int table, int v, int w, int x, int y);
  size_t Bits() const { return m_bits; }
  // The bytes so far, the last one padded with zeros.
  std::vector<uint8_t> Bytes() const { return m_bytes; }

 private:
  void PutValueExtras(int table, int value);
  std::vector<uint8_t> m_bytes;
  size_t m_bits = 0;
};

// Side information of one channel as the frame carries it.
struct Layer3SideInfo {
  uint32_t part2And3Length = 0;
  uint32_t bigValues = 0;
  uint32_t globalGain = 210;
  uint32_t scaleFacCompress = 0;
  uint32_t windowSwitchingFlag = 0;
  uint32_t blockType = 0;
  uint32_t mixedBlockFlag = 0;
  uint32_t tableSelect[3] = {0, 0, 0};
  uint32_t subBlockGain[3] = {0, 0, 0};
  uint32_t region0Count = 0;
  uint32_t region1Count = 0;
  uint32_t preFlag = 0;
  uint32_t scaleFacScale = 0;
  uint32_t count1TableSelect = 0;
};

// Header byte: version 3 (MPEG-1), 2 (MPEG-2) or 0 (MPEG-2.5); mode 3 is one channel.
uint8_t Layer3HeaderByte(int version, int rateIndex, int mode, int modeExt);
// Writes the side information of one channel (59 bits for MPEG-1, 63 for LSF).
void PutLayer3SideInfo(Layer3FrameWriter& w, const Layer3SideInfo& side, bool lsf);

// A hand-made granule: the header byte's fields, the scfsi bits (MPEG-1 granule 1) and for each
// channel its side information and main data (scale factor bits, then Huffman bits);
// part2And3Length is set from the main data's length.
struct Layer3HandChannel {
  Layer3SideInfo side;
  std::vector<std::pair<uint32_t, int>> mainBits;  // value, width
};
struct Layer3HandGranule {
  int version = 3;
  int rateIndex = 0;
  int mode = 1;
  int modeExt = 0;
  uint32_t scfsi[2] = {0, 0};
  Layer3HandChannel channel[2];
};

// Appends the Huffman bits of 576 quantised lines: big values (pairs up to the last non-zero line)
// with `table` in every region, no count1 part. Sets bigValues and the table selections.
void AppendLayer3Spectrum(Layer3HandChannel& channel, const int* lines, int table);

// The granule as a variant frame (without the skipped byte).
std::vector<uint8_t> Layer3VariantFrame(const Layer3HandGranule& g, int granuleBit);
// The granules as a standard MP3 frame (no CRC, no bit reservoir) of the given bit-rate index:
// two granules for MPEG-1, one for LSF. Empty when the main data does not fit.
std::vector<uint8_t> Layer3Mp3Frame(std::span<const Layer3HandGranule> granules, int bitRateIndex);

}  // namespace tools
