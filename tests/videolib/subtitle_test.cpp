// Subtitle scripts, the look-up of a frame's entry, the word wrap of both character widths, and
// the drawing of an entry through a font driver that records where the glyphs went.
#include "videolib/subtitle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/locale.h"
#include "gfxlib/fontlib.h"
#include "movie_fixture.h"
#include "testing/low_memory.h"
#include "writers/fntg.h"
#include "writers/localefile.h"
#include "writers/shpg.h"
#include "writers/stfscript.h"

namespace videotest {
namespace {

// Every glyph 6 texels wide with an advance of 8: a line of n characters ends at 8n - 2.
FONT* TestFont() {
  static FONT* font = [] {
    tools::FntgFont f;
    for (uint16_t code = 32; code < 127; ++code) {
      tools::FntgChar c;
      c.code = code;
      c.width = 6;
      c.height = 7;
      c.advance = 8;
      f.chars.push_back(c);
    }
    f.image.id = 0x11;
    f.image.width = f.image.height = 8;
    f.image.pixels.assign(64, 255);
    return FONT_create(tools::LowCopy(tools::WriteFntg(f)).data());
  }();
  return font;
}

struct Glyph {
  float x, y;
  uint32_t colour;
  float hScale;
};
std::vector<Glyph> g_glyphs;
void RecordGlyph(FONT* font, const FONTCHAR*, float x, float y) {
  g_glyphs.push_back({x, y, font->colour, font->hScale});
}
const FONTDRIVER kRecorder = {RecordGlyph, nullptr, nullptr, nullptr, nullptr};

class Subtitles : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    ASSERT_NE(TestFont(), nullptr);
    g_glyphs.clear();
    FONT_installdriver(&kRecorder);
  }
  void TearDown() override {
    FONT_installdriver(nullptr);
    MovieTest::TearDown();
  }
  void Parse(const std::string& text) {
    m_text = text;
    m_table.Init(m_text.data(), uint32_t(m_text.size()));
  }
  std::string m_text;
  ZMVP::AV_SUBTITLE_ARRAY m_table;
};

TEST_F(Subtitles, AHeaderAloneOrNoKeywordGivesAnEmptyTable) {
  for (const char* text : {"FRAME\tSTRINGID\n", "frame\tstringid\n1\t2\n3\t4\n", "", "FRAME"}) {
    SCOPED_TRACE(text);
    Parse(text);
    EXPECT_EQ(m_table.GetNumberOfSubtitle(), 0u);
    EXPECT_EQ(m_table.FindSubtitle(100), nullptr);
  }
}

// Columns by their first keyword, unknown columns ignored, empty or unreadable fields keeping the
// previous entry's value, the defaults for the first, text after the last line feed dropped, and
// the script left as it was.
TEST_F(Subtitles, FieldsFillTheirColumnsAndEmptyOnesRepeat) {
  Parse(
      "NOTE\tFRAME\tSTRINGID\tJUSTIFY_X\tJUSTIFY_Y\tR\t B\tX\n"
      "first\t 10\t1\tright\tBottom\r\t300\t-1\t-5\n"
      "second\t20\t\tLEFT\t\t\tx\t\n"
      "third\t+30\t7\tsideways\tTOP\t12\n"
      "dropped\t40\t9\n"
      "40\t9");
  const std::string before = m_text;
  ASSERT_EQ(m_table.GetNumberOfSubtitle(), 4u);
  const ZMVP::AV_SUBTITLE& a = *m_table.GetSubtitle(0);
  EXPECT_EQ(a.mFrameNumber, 10u);
  EXPECT_EQ(a.mStrID, 1u);
  EXPECT_EQ(a.mJustifyX, ZMVP::JUSTIFY_RIGHT);
  EXPECT_EQ(a.mJustifyY, ZMVP::JUSTIFY_BOTTOM);
  EXPECT_EQ(a.mR, 300 & 0xFF);
  EXPECT_EQ(a.mB, 255);
  EXPECT_EQ(a.mPosX, -5);
  EXPECT_EQ(a.mPosY, 350);  // no column: the default
  EXPECT_EQ(a.mWidth, 600u);
  const ZMVP::AV_SUBTITLE& b = *m_table.GetSubtitle(1);
  EXPECT_EQ(b.mFrameNumber, 20u);
  EXPECT_EQ(b.mStrID, 1u);
  EXPECT_EQ(b.mJustifyX, ZMVP::JUSTIFY_LEFT);
  EXPECT_EQ(b.mJustifyY, ZMVP::JUSTIFY_BOTTOM);
  EXPECT_EQ(b.mR, 300 & 0xFF);
  EXPECT_EQ(b.mPosX, -5);
  const ZMVP::AV_SUBTITLE& c = *m_table.GetSubtitle(2);
  EXPECT_EQ(c.mFrameNumber, 30u);
  EXPECT_EQ(c.mJustifyX, ZMVP::JUSTIFY_LEFT);
  EXPECT_EQ(c.mJustifyY, ZMVP::JUSTIFY_TOP);
  EXPECT_EQ(c.mR, 12);
  EXPECT_EQ(m_table.GetSubtitle(3)->mFrameNumber, 40u);
  EXPECT_EQ(m_text, before);
}

// Strictly below: a frame equal to an entry's frame finds the entry before it.
TEST_F(Subtitles, AFrameFindsTheLastEntryBelowIt) {
  Parse("FRAME\n10\n20\n30\n");
  const struct {
    uint32_t frame;
    uint32_t entry;
  } cases[] = {{0, 0}, {10, 0}, {11, 0}, {20, 0}, {21, 1}, {30, 1}, {31, 2}, {0xFFFFFFFF, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(m_table.FindSubtitle(c.frame), m_table.GetSubtitle(c.entry)) << c.frame;
  }
}

// Width 40 holds five characters.
TEST_F(Subtitles, WordWrapBreaksAtSpacesAndInsideLongWords) {
  const struct {
    int width;
    const char* in;
    const char* out;
  } cases[] = {
      {40, "abc defg hi", "abc\ndefg\nhi"},
      {40, "abcdefghijkl", "abcde\nfghij\nkl"},
      {40, "hi abcdefghijkl x", "hi\nabcde\nfghij\nkl x"},
      {3, "ab c", "a\nb\nc"},  // not even one character fits: one per line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const char* out = nullptr;
    bool owner = false;
    ZMVP::WordWrapString(TestFont(), c.width, c.in, &out, &owner);
    ASSERT_TRUE(owner);
    EXPECT_STREQ(out, c.out);
    ZMVP::ZMVP_free(const_cast<char*>(out));

    std::u16string wide(c.in, c.in + std::strlen(c.in));
    const uint16_t* wout = nullptr;
    ZMVP::WordWrapString(TestFont(), c.width, reinterpret_cast<const uint16_t*>(wide.c_str()), &wout, &owner);
    ASSERT_TRUE(owner);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wout)),
              std::u16string(c.out, c.out + std::strlen(c.out)));
    ZMVP::ZMVP_free(const_cast<uint16_t*>(wout));
  }
  const char* fits = "abcde";
  const char* out = nullptr;
  bool owner = true;
  ZMVP::WordWrapString(TestFont(), 40, fits, &out, &owner);
  EXPECT_FALSE(owner);
  EXPECT_EQ(out, fits);
}

// A string longer than the wrap bound is refused whole rather than copied.
TEST_F(Subtitles, AnOverlongStringIsNotWrapped) {
  const std::string huge(ZMVP::kMaxWrapLength + 1, 'a');
  const char* out = nullptr;
  bool owner = true;
  ZMVP::WordWrapString(TestFont(), 40, huge.c_str(), &out, &owner);
  EXPECT_FALSE(owner);
  EXPECT_EQ(out, huge.c_str());
}

class SubtitleDrawing : public Subtitles {
 protected:
  void SetUp() override {
    Subtitles::SetUp();
    tools::LocaleFileDesc desc;
    desc.languages = {{tools::NarrowLocaleString("short"), tools::NarrowLocaleString("far too long for the box")}};
    m_loc = tools::WriteLocaleFile(desc);
    ASSERT_NE(LOCALE_create(m_loc.data(), uint32_t(m_loc.size()), 0), nullptr);
  }
  std::vector<uint8_t> m_loc;
  ZMVP::VD_SUBTITLE m_renderer;
};

TEST_F(SubtitleDrawing, OnlyStringsThatDoNotFitAreCopied) {
  Parse("FRAME\tSTRINGID\tWIDTH\n0\t0\t100\n10\t1\t\n20\t2\t\n");
  m_renderer.Init(m_loc.data(), false, TestFont(), nullptr, &m_table);
  const ZMVP::AV_SUBTITLE& fits = *m_table.GetSubtitle(0);
  EXPECT_EQ(fits.mStringPtr, LOCALE_getstr(m_loc.data(), 0));
  EXPECT_EQ(fits.mWrapStringPtr, nullptr);
  const ZMVP::AV_SUBTITLE& wrapped = *m_table.GetSubtitle(1);
  ASSERT_NE(wrapped.mWrapStringPtr, nullptr);
  EXPECT_STREQ(static_cast<const char*>(wrapped.mWrapStringPtr), "far too long\nfor the box");
  // An id beyond the locale file shows nothing.
  const ZMVP::AV_SUBTITLE& missing = *m_table.GetSubtitle(2);
  EXPECT_EQ(missing.mStringPtr, nullptr);
  m_renderer.Draw(nullptr, &missing);
  EXPECT_TRUE(g_glyphs.empty());
}

// "RIGHT" puts the text at the box's left edge, "LEFT" at its right edge; the entry's colour and
// the renderer's scale hold while it draws and the font's own come back after.
TEST_F(SubtitleDrawing, JustificationColourAndScale) {
  Parse(
      "FRAME\tSTRINGID\tX\tY\tWIDTH\tHEIGHT\tJUSTIFY_X\tJUSTIFY_Y\tR\tG\tB\tA\n"
      "0\t0\t100\t200\t300\t40\tRIGHT\tTOP\t1\t2\t3\t4\n"
      "1\t\t\t\t\t\tLEFT\tBOTTOM\n"
      "2\t\t\t\t\t\tCENTER\tCENTER\n");
  m_renderer.Init(m_loc.data(), false, TestFont(), nullptr, &m_table);
  FONT* font = TestFont();
  const uint32_t colour = font->colour;
  const float hScale = font->hScale;
  std::vector<Glyph> firsts;
  for (uint32_t i = 0; i < 3; ++i) {
    g_glyphs.clear();
    m_renderer.Draw(nullptr, m_table.GetSubtitle(i));
    ASSERT_EQ(g_glyphs.size(), 5u);  // "short"
    firsts.push_back(g_glyphs[0]);
  }
  EXPECT_EQ(firsts[0].colour, 0x01020304u);
  EXPECT_EQ(firsts[0].hScale, 1.0f);
  EXPECT_EQ(font->colour, colour);
  EXPECT_EQ(font->hScale, hScale);
  const float textRight = 8 * 5 - 2;
  EXPECT_FLOAT_EQ(firsts[0].x, 100);
  EXPECT_FLOAT_EQ(firsts[1].x, 100 + 300 - textRight);
  EXPECT_FLOAT_EQ(firsts[2].x, std::floor(100 + (300 - textRight) / 2));
  EXPECT_FLOAT_EQ(firsts[0].y, 200);
  EXPECT_FLOAT_EQ(firsts[1].y, 200 + 40 - 7);
  EXPECT_FLOAT_EQ(firsts[2].y, std::floor(200 + (40 - 7) / 2.0f));

  g_glyphs.clear();
  m_renderer.SetScale(2.0f, 2.0f);
  m_renderer.Draw(nullptr, m_table.GetSubtitle(1));
  ASSERT_FALSE(g_glyphs.empty());
  EXPECT_EQ(g_glyphs[0].hScale, 2.0f);
  EXPECT_FLOAT_EQ(g_glyphs[0].x, 100 + 600 - (2 * textRight));
  EXPECT_EQ(font->hScale, hScale);
}

// The writer's script reads back as it was described.
TEST_F(Subtitles, WrittenScriptsReadBack) {
  tools::StfScript script;
  script.rows = {{5, 0}, {50, 1}};
  script.rows[1].justifyX = "LEFT";
  Parse(tools::WriteStfScript(script));
  ASSERT_EQ(m_table.GetNumberOfSubtitle(), 2u);
  EXPECT_EQ(m_table.GetSubtitle(0)->mFrameNumber, 5u);
  EXPECT_EQ(m_table.GetSubtitle(1)->mStrID, 1u);
  EXPECT_EQ(m_table.GetSubtitle(1)->mJustifyX, ZMVP::JUSTIFY_LEFT);
  EXPECT_EQ(m_table.GetSubtitle(0)->mJustifyX, ZMVP::JUSTIFY_CENTER);
}

}  // namespace
}  // namespace videotest

namespace videotest {
namespace {

// A background image with exactly two hot spots: the text wraps to the width between them, and an
// entry whose image index is past the archive keeps its own width.
TEST_F(SubtitleDrawing, TheBackgroundsHotSpotsGiveTheWrapWidth) {
  tools::ShpgImage image;
  image.name = "bg";
  image.id = 0x11;
  image.width = image.height = 8;
  image.pixels.assign(64, 128);
  image.hotSpots = {{10, 0}, {106, 20}};  // 96 wide: twelve characters
  const std::vector<uint8_t> archive = tools::WriteShpg({image});
  void* background = tools::LowCopy(archive).data();
  Parse("FRAME\tSTRINGID\tSHAPE\tWIDTH\n0\t1\t0\t40\n1\t1\t5\t40\n");
  m_renderer.Init(m_loc.data(), false, TestFont(), background, &m_table);
  EXPECT_EQ(m_renderer.GetNumTextures(), 1u);
  ASSERT_NE(m_table.GetSubtitle(0)->mWrapStringPtr, nullptr);
  EXPECT_STREQ(static_cast<const char*>(m_table.GetSubtitle(0)->mWrapStringPtr), "far too long\nfor the box");
  ASSERT_NE(m_table.GetSubtitle(1)->mWrapStringPtr, nullptr);
  EXPECT_STREQ(static_cast<const char*>(m_table.GetSubtitle(1)->mWrapStringPtr), "far\ntoo\nlong\nfor\nthe\nbox");
}

}  // namespace
}  // namespace videotest
