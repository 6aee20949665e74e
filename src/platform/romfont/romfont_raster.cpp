// Draws the host font's characters from a TrueType font of the system's font package, once,
// at the pixel size that fills the 24-pixel cell with ascender and descender.

#include <freetype/freetype.h>
#include <ft2build.h>

#include <cstring>

#include "platform/os/os.h"
#include "platform/romfont/romfont_local.h"

namespace {

// Shipped by the fonts-dejavu-core package.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// DejaVu's ascender and descender span 1.164 em: a 20-pixel em fits the 24-pixel cell.
constexpr FT_UInt kPixelSize = 20;

// Windows-1252 codes 0x80-0x9F as Unicode; 0 where the code page leaves a code unused.
const u16 kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Unicode of a code of the page; '?' stands for the unused ones (and DEL).
u32 CodePoint(u32 code) {
  if (code == 0x7F) return '?';
  if (code >= 0x80 && code <= 0x9F) {
    u16 u = kCp1252High[code - 0x80];
    return u ? u : '?';
  }
  return code;  // ASCII and Latin-1 agree with Unicode
}

void DrawGlyph(FT_Face face, u32 codePoint, u16 ascent, FontGlyph* glyph) {
  std::memset(glyph, 0, sizeof *glyph);
  if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
    OSReport("romfont: no glyph for U+%04X\n", static_cast<unsigned>(codePoint));
    return;
  }
  FT_GlyphSlot slot = face->glyph;
  long advance = (slot->advance.x + 32) >> 6;
  glyph->advance = static_cast<u8>(advance < 0 ? 0 : advance > kFontCell ? kFontCell : advance);

  const FT_Bitmap& bm = slot->bitmap;
  int left = slot->bitmap_left;
  // Keep the whole glyph inside its cell: a glyph that overhangs moves in.
  if (left + static_cast<int>(bm.width) > kFontCell) left = kFontCell - static_cast<int>(bm.width);
  if (left < 0) left = 0;
  int top = ascent - slot->bitmap_top;
  for (unsigned row = 0; row < bm.rows; ++row) {
    int y = top + static_cast<int>(row);
    if (y < 0 || y >= kFontCell) continue;
    const u8* src = bm.buffer + static_cast<long>(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; ++col) {
      int x = left + static_cast<int>(col);
      if (x >= kFontCell) break;
      glyph->coverage[y * kFontCell + x] = src[col];
    }
  }
}

}  // namespace

bool FontRasterize(FontRaster* out) {
  out->glyphs.assign(kFontLastChar - kFontFirstChar + 1, FontGlyph{});
  out->ascent = kFontCell * 4 / 5;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    OSReport("romfont: the font engine did not start\n");
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, kFontFile, 0, &face) != 0) {
    OSReport("romfont: cannot read the font \"%s\"\n", kFontFile);
    FT_Done_FreeType(library);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, kPixelSize);
  long ascent = (face->size->metrics.ascender + 63) >> 6;
  out->ascent = static_cast<u16>(ascent < 1 ? 1 : ascent >= kFontCell ? kFontCell - 1 : ascent);
  for (u32 code = kFontFirstChar; code <= kFontLastChar; ++code) {
    DrawGlyph(face, CodePoint(code), out->ascent, &out->glyphs[code - kFontFirstChar]);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}
