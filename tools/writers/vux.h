#pragma once
// Writes VUX video for fixtures: intra frames coded from a picture (forward DCT, quantisation by
// the decoder's matrix, its scan order and coefficient codes), predicted frames whose macroblocks
// copy blocks from the reference with chosen vectors and brightness deltas or code them anew, and
// the "VUXk", "VUXm" and "VUXe" chunks that carry them.

#include <array>
#include <cstdint>
#include <vector>

#include "writers/chunkstream.h"

namespace tools {

// Y (width x height), Cb and Cr (width / 2 x height / 2), rows top to bottom. Width and height
// are multiples of 16.
struct VuxPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, cb, cr;
};

VuxPicture VuxFlatPicture(int width, int height, uint8_t y, uint8_t cb, uint8_t cr);

// Bits into 16-bit little-endian words, most significant bit first; the last word is padded with
// zero bits.
class VuxBitWriter {
 public:
  // The low `count` bits of `bits`, count <= 16.
  void Put(uint32_t bits, int count);
  std::vector<uint8_t> Take();

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_pending = 0;
  int m_count = 0;
};

// One block's levels by position in the decoder's coefficient block (row x 8 + column, the row
// being the horizontal frequency). Position 0 is the DC level, the block's mean sample - 128
// (-128..127); the others are AC levels (-511..511; 0 is not coded).
using VuxBlockLevels = std::array<int, 64>;

// The DC level, the AC levels in scan order (a table code where the run and level have one, else
// the escape) and the end of block.
void VuxPutBlock(VuxBitWriter& w, const VuxBlockLevels& levels);
// A motion or brightness delta, -16..16 (clamped).
void VuxPutDelta(VuxBitWriter& w, int delta);

// The levels of the 8 x 8 samples at `samples` (row stride `stride`): the orthonormal DCT, the DC
// as the mean, the AC divided by quality x matrix / 8 and rounded.
VuxBlockLevels VuxQuantiseBlock(const uint8_t* samples, int stride, int quality);

// How a macroblock of a predicted frame is coded: the blocks named in `copyMask` (bit 0 Y
// top-left, 1 Y top-right, 2 Y bottom-left, 3 Y bottom-right, 4 Cb, 5 Cr) are the reference's,
// moved by the vector, plus 2 x delta; the others are coded from the picture. A macroblock with no
// copied block sends its vector only when `withVector` is set.
struct VuxMacroblockPlan {
  uint8_t copyMask = 0;
  bool withVector = false;
  int vx = 0, vy = 0;
  std::array<int, 6> delta{};
};

// The bitstream of an intra frame of `picture`.
std::vector<uint8_t> WriteVuxIntraFrame(const VuxPicture& picture, int quality);
// The bitstream of a predicted frame: one plan per macroblock, rows top to bottom (missing plans
// code their macroblock from the picture).
std::vector<uint8_t> WriteVuxPredictedFrame(const VuxPicture& picture, int quality,
                                            const std::vector<VuxMacroblockPlan>& plans);

enum class VuxFrameKind { kKey, kReference, kDisposable };

struct VuxChunkHead {
  int32_t period = 0;  // see VuxPeriod
  uint16_t width = 0;
  uint16_t height = 0;
  int8_t quality = 0;
};

// The period field for a frame rate: a frame's length in milliseconds scaled by 65535.
int32_t VuxPeriod(double framesPerSecond);

// "VUXk", "VUXm" or "VUXe" with its head and bitstream.
ChunkDesc VuxFrameChunk(VuxFrameKind kind, const VuxChunkHead& head, const std::vector<uint8_t>& bitstream);

}  // namespace tools
