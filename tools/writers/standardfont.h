#pragma once
// The built-in font: its glyph sheet (8 x 8 glyphs drawn for this project) and the font file the
// build compiles into the graphics library as FONTstandfile.

#include <cstdint>
#include <vector>

#include "writers/fntg.h"

namespace tools {

// 111 characters 0x20 to 0x8E in 12-byte entries without kerning, width and height 8 (space 0),
// advance 8, each on a cell of 10 texels (ten cells a row) of a 96 x 120 tiled 4-bit image with
// an RGB5A3 palette: index 0 clear, 1 white. White, bilinear, no depth test.
FntgFont StandardFont();

// True where the glyph of `code` (0x20 to 0x8E) has ink at (x, y) of its 8 x 8 cell.
bool StandardGlyphInk(int code, int x, int y);

// The file: 7,408 bytes, the same bytes on every build.
std::vector<uint8_t> StandardFontFile();

}  // namespace tools
