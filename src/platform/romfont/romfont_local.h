#pragma once
// Drawing the host font, internal to the romfont layer.

#include <vector>

#include "platform/os/types.h"

// The cell grid of the host font: codes 0x20-0xFF, 16 cells across and 14 down one sheet.
constexpr u16 kFontFirstChar = 0x20;
constexpr u16 kFontLastChar = 0xFF;
constexpr u16 kFontCell = 24;
constexpr u16 kFontColumns = 16;
constexpr u16 kFontRows = 14;
constexpr u16 kFontSheetWidth = kFontColumns * kFontCell;
constexpr u16 kFontSheetHeight = kFontRows * kFontCell;

// One character drawn in its cell: 8-bit coverage, row by row, kFontCell x kFontCell.
struct FontGlyph {
  u8 coverage[kFontCell * kFontCell];
  u8 advance;
};

struct FontRaster {
  u16 ascent = 0;
  std::vector<FontGlyph> glyphs;  // one per code kFontFirstChar..kFontLastChar
};

// Draws the code page from the system's font file. False (with a debug print) when the font
// file or the font engine is missing.
bool FontRasterize(FontRaster* out);
