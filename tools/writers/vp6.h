#pragma once
// Writes VP6 frames for fixtures, and the movie chunks that carry them. Not an encoder of real
// pictures: a key frame holds intra macroblocks whose 8 x 8 blocks have only a DC level (so a
// coarse picture of flat blocks can be painted), an inter frame repeats the previous picture in
// every macroblock with no residual. Both use the simple profile with two boolean-coded partitions:
// the first (modes and model updates) holds only 0 decisions, the second the coefficient tokens.
//
// The bitstream codes the picture from its bottom macroblock row up; the pictures given here are
// top row first, as seen.

#include <cstdint>
#include <vector>

#include "writers/chunkstream.h"

namespace tools {

// One level per 8 x 8 block of each plane, top row of blocks first: Y has (width / 8) x
// (height / 8) blocks, U and V (width / 16) x (height / 16). Width and height are multiples of 16
// and at most 4,080 (255 macroblocks).
struct Vp6BlockPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;
};

Vp6BlockPicture Vp6FlatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v);

// The quantiser index of the frame header: 0 is the coarsest DC step (about 6 levels), 63 the
// finest (a quarter level).
inline constexpr int VP6_QUANTISER_MAX = 63;

// The level a block written as `level` decodes to with `quantiser` (the nearest the DC step
// reaches).
int Vp6CodedLevel(uint8_t level, int quantiser);

// A key frame of `picture`; empty when its size is not a multiple of 16 in 1..4,080 or a plane
// has the wrong number of blocks.
std::vector<uint8_t> WriteVp6KeyFrame(const Vp6BlockPicture& picture, int quantiser);

// An inter frame in which every macroblock repeats the previous picture; empty for a size the key
// frame would refuse.
std::vector<uint8_t> WriteVp6RepeatFrame(int width, int height);

// Movie chunk tags: the four characters as they stand in the file, as the value the chunk writer
// stores little-endian.
uint32_t Vp6ChunkTag(const char (&text)[5]);

// The "MVhd" head chunk: picture size and frame rate (numerator / denominator).
ChunkDesc Vp6HeadChunk(uint16_t width, uint16_t height, uint32_t rateNumerator, uint16_t rateDenominator);
// "MV0K" carries a key frame, "MV0F" an inter frame.
ChunkDesc Vp6KeyFrameChunk(std::vector<uint8_t> frame);
ChunkDesc Vp6InterFrameChunk(std::vector<uint8_t> frame);

}  // namespace tools
