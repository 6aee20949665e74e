#pragma once
// Writes MT speech codec data from given parameters, for fixtures: no speech encoder, the caller
// chooses coefficient indices, pitch, gain, amplitude and excitation values. Bits are written
// least significant first. Codec version 0 writes the stream header and the frames as one bit
// stream; version 1 puts a flag byte before each frame, ends each frame on a byte boundary and
// writes a PCM patch after a flagged frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tools {

class MtBitWriter {
 public:
  // The low n bits of value, bit 0 first (bits past bit 31 are zeros).
  void Put(uint32_t value, int n);
  // A code in reading order, as a text of '0' and '1'.
  void PutCode(std::string_view bits);
  // Pads the last byte with zero bits.
  void AlignToByte();
  void PutByte(uint8_t b);
  void PutBE16(int16_t v);
  size_t BitCount() const { return m_bits; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_bits = 0;
};

struct MtStreamHeader {
  int mode = 0;            // 0: all 108 values per subframe; 1: every second one
  int thresholdCode = 0;   // voicing threshold 32 - code (4 bits)
  int stepBaseCode = 0;    // first step (code + 1) x 8 (4 bits)
  int stepGrowthCode = 0;  // growth 1.04 + code x 0.001 (6 bits)
};

// One excitation symbol: a value, or (voiced frames only) a zero run of 7 + runCode zeros.
struct MtSymbol {
  int value = 0;
  int runCode = -1;  // 0..63 for a zero run
};

struct MtSubframeParams {
  int pitch = 0;      // lag 108 + pitch (8 bits)
  int gain = 0;       // gain / 15 (4 bits)
  int amplitude = 0;  // step index (6 bits)
  int phase = 0;      // mode 1
  int fill = 0;       // mode 1: 1 leaves the skipped positions at 0
  // Coded values in order (108 in mode 0, 54 in mode 1), written as they stand; voiced frames use
  // zero runs where `symbols` asks for them, or for runs of 7 and more zeros when built by MtValues.
  std::vector<MtSymbol> symbols;
};

struct MtFrameParams {
  // Entries of the coefficient table: 0 to 63 for coefficients 0 to 3, 16 to 47 for 4 to 11 (they
  // are written as entry - 16 in 5 bits). Entry 32 is 0.0. The frame is voiced when entry 0 is
  // below the threshold.
  std::array<int, 12> coeffIndex{32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
  std::array<MtSubframeParams, 4> subframes;
  // Version 1: the flag byte (0xEE: a patch follows), the patch's offset and samples.
  uint8_t flag = 0x00;
  int16_t patchOffset = 0;
  std::vector<int16_t> patch;
  int patchCountOverride = -1;  // written in place of the patch's size when set (bad fixtures)
};

// Values as symbols: runs of 7 or more zeros become zero runs (a run reaching the end of the
// values may use the longest run, which the decoder cuts) when `zeroRuns` is set.
std::vector<MtSymbol> MtValues(const std::vector<int>& values, bool zeroRuns = true);

class MtWriter {
 public:
  // `withHeader` false writes frames that continue a stream (a continuing packet).
  MtWriter(int codecVersion, const MtStreamHeader& header, bool withHeader = true);
  // False when a value has no code (ternary frames hold only 0 and +-2, and no zero runs).
  bool Frame(const MtFrameParams& frame);
  // The bytes, the last one padded with zero bits.
  std::vector<uint8_t> Finish();
  MtBitWriter& Bits() { return m_bits; }

 private:
  bool Excitation(const MtSubframeParams& sub, bool voiced);
  void Value(int value, int& table);

  int m_version;
  MtStreamHeader m_header;
  bool m_headerPending;
  MtBitWriter m_bits;
};

}  // namespace tools
