#pragma once
// The console's built-in font, hosted. The console's own font is not here: OSInitFont builds a
// bitmap font of ours, drawn from a font that the system's font package ships, in the same
// shape: a header, one advance width per character, and sheets of character cells in the
// graphics processor's 4-bit intensity texture format (8x8-texel tiles). Characters are
// single bytes of the Windows-1252 code page (0x99 is the trade mark sign).

#include "platform/os/types.h"

// Bytes a caller gives OSInitFont; the font never takes more.
constexpr u32 OS_FONT_SIZE_ANSI = 131360;

// OSFontHeader::fontType and OSGetFontEncode: the host font is always the single-byte one.
enum : u16 {
  OS_FONT_ENCODE_ANSI = 0,
  OS_FONT_ENCODE_SJIS = 1,
};

// Sheet texture format: the graphics processor's 4-bit intensity format (GX_TF_I4).
constexpr u16 OS_FONT_SHEET_I4 = 0;

struct OSFontHeader {
  u16 fontType;   // OS_FONT_ENCODE_*
  u16 firstChar;  // codes below or above the range are drawn as invalChar
  u16 lastChar;
  u16 invalChar;
  u16 ascent;     // pixels above the baseline
  u16 descent;    // pixels below it (ascent + descent = cell height)
  u16 width;      // the widest advance
  u16 leading;    // pixels from one line to the next
  u16 cellWidth;  // pixels of one character cell
  u16 cellHeight;
  u32 sheetSize;    // bytes of one sheet
  u16 sheetFormat;  // OS_FONT_SHEET_I4
  u16 sheetColumn;  // cells across a sheet
  u16 sheetRow;     // cells down a sheet
  u16 sheetWidth;   // texels
  u16 sheetHeight;
  u32 widthTable;  // offset from the header: one advance byte per code firstChar..lastChar
  u32 sheetImage;  // offset from the header of the first sheet (32-byte aligned)
};

// Fills `fontData` (OS_FONT_SIZE_ANSI bytes, 32-byte aligned) with the font and makes it the
// one the look-ups below use. FALSE when the font could not be drawn: the buffer then holds a
// font of the same shape whose characters are all blank.
BOOL OSInitFont(OSFontHeader* fontData);

u16 OSGetFontEncode();

// Looks up the character at `string`: the sheet that holds it, the texel position of its cell
// in the sheet and its advance width in pixels. Returns the next character. At the end of the
// string (or before OSInitFont) gives width 0, a null sheet, and returns `string`.
const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width);
// The advance width only.
const char* OSGetFontWidth(const char* string, s32* width);
