#pragma once
// The VUX block decoder: decodes one 16 x 16 macroblock (four luma and two chroma 8 x 8 blocks) at a
// time from the bitstream of the chunk it was started on. Its bit reader, tables and quantiser are
// one set for the whole program: one chunk is decoded at a time.

#include <cstddef>
#include <cstdint>

namespace ZMVP {

// Starts on a chunk's bitstream of `size` bytes (16-bit little-endian words, most significant bit
// first); `motion` for predicted chunks; `quality` scales the quantiser. Builds the tables on first
// use. Reads never leave the `size` bytes: past them the reader sees zero bits.
void VUX_initdecode(const uint8_t* src, size_t size, bool motion, int quality);

// How far a macroblock's motion vector may reach (whole luma pixels), so that every block it
// copies lies inside the reference picture.
struct VUX_VECTORLIMITS {
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// Decodes one macroblock into the destination planes (row stride `width` for luma, width / 2 for
// chroma). The source planes are the reference picture at the same place; only predicted chunks
// read them.
void VUX_decodemacroblock(const uint8_t* src_y, const uint8_t* src_cb, const uint8_t* src_cr, uint8_t* dest_y,
                          uint8_t* dest_cb, uint8_t* dest_cr, int width, const VUX_VECTORLIMITS& limits);

// True once the macroblocks decoded since VUX_initdecode needed more bits than the bitstream holds:
// the last of them was decoded from zero bits past its end.
bool VUX_overrun();

}  // namespace ZMVP
