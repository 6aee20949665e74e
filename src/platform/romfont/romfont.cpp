// The font image handed to OSInitFont's caller, and the character look-ups over it.

#include "platform/romfont/romfont.h"

#include <cstring>
#include <new>

#include "platform/os/os.h"
#include "platform/romfont/romfont_local.h"

namespace {

// Codes 0x20 to 0xFF make 224 characters, exactly the 16 x 14 cells of one sheet.
constexpr u32 kGlyphCount = kFontLastChar - kFontFirstChar + 1;
constexpr u32 kTile = 8;  // I4 tiles are 8x8 texels, 32 bytes
constexpr u32 kSheetSize = kFontSheetWidth * kFontSheetHeight / 2;
constexpr u32 Align32(u32 n) { return (n + 31) & ~31u; }
constexpr u32 kWidthTable = Align32(sizeof(OSFontHeader));
// The header's 44 bytes round up to 64, where the widths start; 64 + 224 = 288 is already a
// multiple of 32, so the sheet starts there. Its 384 x 336 / 2 = 64512 bytes end at 64800, within
// the caller's buffer.
constexpr u32 kSheetImage = Align32(kWidthTable + kGlyphCount);
static_assert(kFontSheetWidth % kTile == 0 && kFontSheetHeight % kTile == 0);
static_assert(kGlyphCount <= kFontColumns * kFontRows, "one sheet holds the whole code page");
static_assert(kSheetImage + kSheetSize <= OS_FONT_SIZE_ANSI);

// The font the look-ups use: the one OSInitFont filled last.
const OSFontHeader* s_font = nullptr;

// Writes one texel of an I4 sheet: tiles left to right, then down; inside a tile rows of four
// bytes, the left texel of each pair in the high nibble.
void PutTexel(u8* sheet, u32 x, u32 y, u8 intensity) {
  u32 tilesAcross = kFontSheetWidth / kTile;
  // For x = 10, y = 9 with 48 tiles across, the tile is 48 + 1 = 49 and the byte is 49 * 32 + 4 +
  // 1 = 1573, high nibble.
  u32 tile = (y / kTile) * tilesAcross + x / kTile;
  u8* byte = sheet + tile * 32 + (y % kTile) * 4 + (x % kTile) / 2;
  if (x % 2 == 0) {
    *byte = static_cast<u8>((*byte & 0x0F) | (intensity << 4));
  } else {
    *byte = static_cast<u8>((*byte & 0xF0) | intensity);
  }
}

void BuildImage(const FontRaster& raster, bool drawn, u8* image) {
  std::memset(image, 0, OS_FONT_SIZE_ANSI);
  auto* h = new (image) OSFontHeader{};
  h->fontType = OS_FONT_ENCODE_ANSI;
  h->firstChar = kFontFirstChar;
  h->lastChar = kFontLastChar;
  h->invalChar = '?';
  h->ascent = raster.ascent;
  h->descent = static_cast<u16>(kFontCell - raster.ascent);
  h->leading = kFontCell;
  h->cellWidth = kFontCell;
  h->cellHeight = kFontCell;
  h->sheetSize = kSheetSize;
  h->sheetFormat = OS_FONT_SHEET_I4;
  h->sheetColumn = kFontColumns;
  h->sheetRow = kFontRows;
  h->sheetWidth = kFontSheetWidth;
  h->sheetHeight = kFontSheetHeight;
  h->widthTable = kWidthTable;
  h->sheetImage = kSheetImage;
  // The header is complete by now, and the cleared buffer leaves zero widths and empty cells, so
  // look-ups work on a blank font too.
  if (!drawn) return;

  u8* widths = image + kWidthTable;
  u8* sheet = image + kSheetImage;
  for (u32 i = 0; i < kGlyphCount; ++i) {
    const FontGlyph& g = raster.glyphs[i];
    widths[i] = g.advance;
    if (g.advance > h->width) h->width = g.advance;
    // 'A' (0x41) has index 33, so its cell is column 1, row 2, at texel (24, 48).
    u32 cellX = (i % kFontColumns) * kFontCell, cellY = (i / kFontColumns) * kFontCell;
    for (u32 y = 0; y < kFontCell; ++y) {
      for (u32 x = 0; x < kFontCell; ++x) {
        // 8-bit coverage to 4-bit intensity, rounded.
        u8 i4 = static_cast<u8>((g.coverage[y * kFontCell + x] * 15 + 127) / 255);
        // Coverage 128 becomes (1920 + 127) / 255 = 8. Zeros need no write because the buffer was
        // cleared first.
        if (i4) PutTexel(sheet, cellX + x, cellY + y, i4);
      }
    }
  }
}

// The image is drawn once per process; every OSInitFont copies it.
struct FontImage {
  alignas(32) u8 bytes[OS_FONT_SIZE_ANSI];
  bool drawn;
};

const FontImage& Image() {
  // A failed drawing is kept like a good one: later calls copy the blank font and return FALSE
  // without trying again.
  static const FontImage* image = [] {
    auto* img = new FontImage;
    FontRaster raster;
    img->drawn = FontRasterize(&raster);
    BuildImage(raster, img->drawn, img->bytes);
    return img;
  }();
  return *image;
}

}  // namespace

BOOL OSInitFont(OSFontHeader* fontData) {
  if (!fontData) return FALSE;
  const FontImage& image = Image();
  std::memcpy(fontData, image.bytes, OS_FONT_SIZE_ANSI);
  // The copy is finished before the pointer switches, so a look-up never starts on a new buffer
  // that is half filled. The pointer is to the caller's buffer, which must stay alive while
  // look-ups use it.
  BOOL level = OSDisableInterrupts();
  s_font = fontData;
  OSRestoreInterrupts(level);
  return image.drawn ? TRUE : FALSE;
}

u16 OSGetFontEncode() { return OS_FONT_ENCODE_ANSI; }

const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width) {
  BOOL level = OSDisableInterrupts();
  const OSFontHeader* font = s_font;
  OSRestoreInterrupts(level);
  // Each output may be null, and those given are zeroed before the early return, so callers never
  // read stale values.
  if (image) *image = nullptr;
  if (x) *x = 0;
  if (y) *y = 0;
  if (width) *width = 0;
  if (!string || *string == '\0' || !font) return string;

  // The cast to u8 matters where char is signed: 0xE9 would otherwise turn negative and fall
  // outside the range.
  u32 code = static_cast<u8>(*string);
  if (code < font->firstChar || code > font->lastChar) code = font->invalChar;
  u32 index = code - font->firstChar;
  u32 perSheet = static_cast<u32>(font->sheetColumn) * font->sheetRow;
  u32 cell = index % perSheet;
  const u8* base = reinterpret_cast<const u8*>(font);
  // The sheet pointer leads into the buffer given to OSInitFont, not to a copy.
  if (image) *image = const_cast<u8*>(base + font->sheetImage + (index / perSheet) * font->sheetSize);
  if (x) *x = static_cast<s32>((cell % font->sheetColumn) * font->cellWidth);
  if (y) *y = static_cast<s32>((cell / font->sheetColumn) * font->cellHeight);
  if (width) *width = base[font->widthTable + index];
  return string + 1;
}

const char* OSGetFontWidth(const char* string, s32* width) {
  return OSGetFontTexture(string, nullptr, nullptr, nullptr, width);
}
