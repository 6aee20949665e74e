/*
 * Checks the ANSI font that OSInitFont unpacks: the header's arithmetic, the glyphs on the I4
 * sheets and how look-ups step through a string. Each test starts from a newly initialised buffer
 * whose start is read as the header, so the header and its sheets last as long as the fixture.
 * Glyphs are judged by counting lit texels in a cell, not against a stored image.
 */
#include "platform/romfont/romfont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// One texel of an I4 sheet (8x8 tiles of 32 bytes, left texel in the high nibble).
int Texel(const u8* sheet, int sheetWidth, int x, int y) {
  // On a sheet 16 texels wide, (9, 10) is in tile 1 * 2 + 1 = 3, at byte 96 + 2 * 4 + 0 = 104; x
  // is odd, so the low nibble.
  int tile = (y / 8) * (sheetWidth / 8) + x / 8;
  u8 b = sheet[tile * 32 + (y % 8) * 4 + (x % 8) / 2];
  return x % 2 == 0 ? b >> 4 : b & 0x0F;
}

class RomFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_buf.reset(static_cast<u8*>(std::aligned_alloc(32, OS_FONT_SIZE_ANSI)));
    m_font = reinterpret_cast<OSFontHeader*>(m_buf.get());
    ASSERT_TRUE(OSInitFont(m_font));
  }

  // Lit texels in the cell of the first character of `s`, and its advance.
  int Lit(const char* s, s32* advance = nullptr) {
    void* sheet = nullptr;
    s32 x = -1, y = -1, w = -1;
    const char* next = OSGetFontTexture(s, &sheet, &x, &y, &w);
    // `s` must not be empty, since the look-up has to step exactly one byte.
    EXPECT_EQ(next, s + 1);
    EXPECT_NE(sheet, nullptr);
    if (advance) *advance = w;
    int lit = 0;
    for (int j = 0; j < m_font->cellHeight; ++j) {
      for (int i = 0; i < m_font->cellWidth; ++i)
        lit += Texel(static_cast<u8*>(sheet), m_font->sheetWidth, x + i, y + j) > 0;
    }
    return lit;
  }

  // Memory from std::aligned_alloc goes back through std::free; the default deleter would use
  // delete.
  struct Free {
    void operator()(u8* p) const { std::free(p); }
  };
  std::unique_ptr<u8, Free> m_buf;
  OSFontHeader* m_font = nullptr;
};

TEST_F(RomFontTest, HeaderDescribesTheSheets) {
  const OSFontHeader& h = *m_font;
  EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
  EXPECT_EQ(h.fontType, OS_FONT_ENCODE_ANSI);
  EXPECT_EQ(h.sheetFormat, OS_FONT_SHEET_I4);
  EXPECT_EQ(h.firstChar, 0x20);
  EXPECT_EQ(h.lastChar, 0xFF);
  EXPECT_GT(h.cellHeight, 0);
  EXPECT_EQ(h.ascent + h.descent, h.cellHeight);
  EXPECT_GE(h.leading, h.cellHeight);
  EXPECT_EQ(h.sheetWidth, h.sheetColumn * h.cellWidth);
  EXPECT_EQ(h.sheetHeight, h.sheetRow * h.cellHeight);
  EXPECT_EQ(h.sheetSize, u32(h.sheetWidth) * h.sheetHeight / 2);
  EXPECT_EQ(h.sheetImage % 32, 0u);
  EXPECT_LE(h.sheetImage + h.sheetSize, OS_FONT_SIZE_ANSI);
  // One width byte per character, 0xFF - 0x20 + 1 = 224 of them, ends before the sheets begin.
  EXPECT_LE(h.widthTable + (h.lastChar - h.firstChar + 1), h.sheetImage);
}

TEST_F(RomFontTest, LettersAreDrawnAndSpacesAreBlank) {
  s32 wA = 0, wSpace = 0, wI = 0, wW = 0;
  EXPECT_GT(Lit("A", &wA), 20);
  EXPECT_EQ(Lit(" ", &wSpace), 0);
  EXPECT_GT(wSpace, 0) << "a space still advances";
  Lit("i", &wI);
  Lit("W", &wW);
  EXPECT_LT(wI, wA);
  EXPECT_LT(wA, wW);
  EXPECT_LE(wW, m_font->width);
  // The code page's upper half: the trade mark sign (0x99) and accented letters.
  EXPECT_GT(Lit("\x99"), 5);
  EXPECT_GT(Lit("\xE9"), Lit("e")) << "e acute has its accent";
}

TEST_F(RomFontTest, LookUpsWalkTheStringAndStopAtItsEnd) {
  const char* text = "Ab";
  s32 w = -1;
  const char* p = OSGetFontWidth(text, &w);
  EXPECT_EQ(p, text + 1);
  s32 wA = 0;
  Lit("A", &wA);
  EXPECT_EQ(w, wA);
  // The inner call steps over 'b' to the terminator; the outer one starts there, stays put and
  // sets the width to 0.
  p = OSGetFontWidth(OSGetFontWidth(p, &w), &w);
  EXPECT_EQ(p, text + 2) << "no step past the end";
  EXPECT_EQ(w, 0);

  // A control code is drawn as the invalid character.
  void* s1 = nullptr;
  void* s2 = nullptr;
  s32 x1, y1, x2, y2;
  OSGetFontTexture("\t", &s1, &x1, &y1, &w);
  OSGetFontTexture("?", &s2, &x2, &y2, &w);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
}

}  // namespace
