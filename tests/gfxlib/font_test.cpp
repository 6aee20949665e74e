// The font functions over a driver that records what it is asked to draw: look-up, fallbacks,
// kerning in both entry forms, new lines, measuring, batches, the extension copy, the bounded
// formatted text, the checks of font files and the built-in font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/fontlib.h"
#include "testfonts.h"
#include "writers/standardfont.h"

namespace {

// One glyph as the driver received it. Both drawing paths fill this form, so a test reads the same
// list whether the glyphs came singly or in batches.
struct Drawn {
  int code;
  float x, y;
};

// glyphs runs on across strings and batches in drawing order. batches gets one count for each call
// of RecordArray, so it stays empty while glyphs are drawn one at a time.
struct Record {
  std::vector<Drawn> glyphs;
  std::vector<int> batches;
  int starts = 0, ends = 0, creates = 0, destroys = 0;
};
// The driver tables hold plain function pointers, which cannot carry a recorder object, so the
// record is global. SetUp empties it, and a test that checks several strings empties it again in
// between.
Record g_record;

void RecordDraw(FONT*, const FONTCHAR* e, float x, float y) { g_record.glyphs.push_back({e->code, x, y}); }
void RecordStart(FONT*) { ++g_record.starts; }
void RecordEnd(FONT*) { ++g_record.ends; }
void RecordCreate(FONT*) { ++g_record.creates; }
void RecordDestroy(FONT*) { ++g_record.destroys; }
// Copies code and position out of the batch at once, so the record does not depend on the glyph
// buffer after the call returns.
void RecordArray(FONT*, FONTCHARBUF* glyphs, int count) {
  g_record.batches.push_back(count);
  for (int i = 0; i < count; ++i) g_record.glyphs.push_back({glyphs[i].entry->code, glyphs[i].x, glyphs[i].y});
}

const FONTDRIVER kRecorder = {RecordDraw, RecordStart, RecordEnd, RecordCreate, RecordDestroy};
const FONTDRIVEREXT kRecorderExt = {FONT_DRIVEREXT_SIZE, RecordArray, {}};

class FontTest : public ::testing::Test {
 protected:
  // With no extension installed the glyphs come through RecordDraw one by one. A test that wants
  // batches installs kRecorderExt itself.
  void SetUp() override {
    g_record = {};
    FONT_installdriver(&kRecorder);
    FONT_installdriverextensions(nullptr);
  }
  // The installed driver is global state, so the recorder is taken out again before another test
  // can draw through it.
  void TearDown() override {
    FONT_installdriver(nullptr);
    FONT_installdriverextensions(nullptr);
  }

  // Goes through FONT_create, so each call also counts in g_record.creates. The check is an EXPECT
  // because gtest's ASSERT cannot be used in a function that returns a value; a failed creation
  // therefore still hands null to the test.
  static FONT* Create(const tools::FntgFont& font) {
    FONT* f = FONT_create(testfonts::Load(font));
    EXPECT_NE(f, nullptr);
    return f;
  }

  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const Drawn& d : g_record.glyphs) codes.push_back(d.code);
    return codes;
  }
};

TEST_F(FontTest, CharactersAreFoundDirectlyOrBySearch) {
  // Dense from 32, then sparse: both paths, and a search over every table length up to 20.
  FONT* dense = Create(testfonts::Font({32, 33, 34, 35, 0x100, 0x2000}));
  // 32 to 35 follow each other without a gap, while 0x100 and 0x2000 stand alone behind them. The
  // misses below take one code just past the dense run and one just short of the last entry.
  for (int code : {32, 33, 34, 35, 0x100, 0x2000}) {
    const FONTCHAR* e = FONT_findchar(dense, code);
    ASSERT_NE(e, nullptr) << code;
    EXPECT_EQ(e->code, code);
  }
  EXPECT_EQ(FONT_findchar(dense, 36), nullptr);
  EXPECT_EQ(FONT_findchar(dense, 0x1FFF), nullptr);

  // The codes are 100, 103, 106 and so on. With n = 20 the last is 157, and 101 + 3i is never in
  // the table: it falls between two entries or, for the last i, just past the end at 158.
  for (int n = 1; n <= 20; ++n) {
    tools::FntgFont font = testfonts::Font({});
    for (int i = 0; i < n; ++i) font.chars.push_back(testfonts::Char(uint16_t(100 + 3 * i)));
    FONT* f = Create(font);
    for (int i = 0; i < n; ++i) {
      const FONTCHAR* e = FONT_bsearch(f, 100 + 3 * i);
      ASSERT_NE(e, nullptr) << n << " entries, code " << 100 + 3 * i;
      EXPECT_EQ(e->code, 100 + 3 * i);
      EXPECT_EQ(FONT_bsearch(f, 101 + 3 * i), nullptr);
    }
    // One below the first code, the miss at the lower end of the table.
    EXPECT_EQ(FONT_bsearch(f, 99), nullptr);
  }
}

// The two cases lie 32 apart, as in 0xC0 and 0xE0, and 0 means the code has no other case. '@' and
// '[' are the neighbours of 'A' and 'Z'; 0xD7 and 0xF7 are the multiplication and division signs
// inside the letter ranges. 0x1E9 has the low byte of 0xE9, so a look at that byte alone would
// wrongly find a letter.
TEST_F(FontTest, SwitchCaseCoversTheLatinLetters) {
  const struct {
    int in, out;
  } cases[] = {{'A', 'a'}, {'Z', 'z'},   {'a', 'A'},   {'z', 'Z'},   {0xC0, 0xE0}, {0xD6, 0xF6},
               {0xD7, 0},  {0xD8, 0xF8}, {0xDE, 0xFE}, {0xE9, 0xC9}, {0xF7, 0},    {0xFE, 0xDE},
               {0xFF, 0},  {'@', 0},     {'[', 0},     {'0', 0},     {0x1E9, 0}};
  for (const auto& c : cases) EXPECT_EQ(FONT_switchcase(c.in), c.out) << c.in;
}

TEST_F(FontTest, MissingCharactersFallBack) {
  // 0xE9 takes 0xC9's glyph; with 0x7F in the font, a character without either case takes it.
  FONT* f = Create(testfonts::Font({'A', 'B', 0xC9}));
  // The literal is split because a hex escape takes every hex digit that follows: "\xE9A" in one
  // piece would be a single escape.
  FONT_drawtexta(f, 10.0f, 20.0f,
                 "\xE9"
                 "A");
  EXPECT_EQ(Codes(), (std::vector<int>{0xC9, 'A'}));
  g_record = {};
  FONT* withBox = Create(testfonts::Font({'A', 0x7F}));
  // The font has both 'A' and 0x7F, so 'a' also shows that the other case is tried before the box.
  // '$' has no other case and goes straight to 0x7F.
  FONT_drawtexta(withBox, 0.0f, 0.0f, "a$");
  EXPECT_EQ(Codes(), (std::vector<int>{'A', 0x7F}));
}

TEST_F(FontTest, CharacterWithoutAnyFallbackIsSkippedAndThePenStays) {
  FONT* f = Create(testfonts::Font({'A', 'B'}));
  // Split for the same reason as any hex escape before a hex digit: 'B' would become part of \x01.
  FONT_drawtexta(f, 10.0f, 20.0f,
                 "A\x01"
                 "B");
  ASSERT_EQ(Codes(), (std::vector<int>{'A', 'B'}));
  // One advance from the start, which is the one of 'A'. The skipped character adds nothing to the
  // pen.
  EXPECT_EQ(g_record.glyphs[1].x, 10.0f + testfonts::kAdvance);
  // Start and end enclose the whole string once, not each glyph, and a skipped character does not
  // break the pair.
  EXPECT_EQ(g_record.starts, 1);
  EXPECT_EQ(g_record.ends, 1);
}

TEST_F(FontTest, NewLineMovesDownByTheTruncatedSpacingAndBackToTheStart) {
  tools::FntgFont font = testfonts::Font({'A', 'B'});
  font.lineSpacing[0] = 10;
  font.lineSpacing[1] = 2;
  FONT* f = Create(font);
  // The spacing is the sum of both parts, 10 + 2 = 12, and the scale makes it 12 x 1.5 = 18. The
  // third glyph therefore stands at y = 3 + 18 = 21, with x back at the 7 the call was given.
  f->vScale = 1.5f;
  FONT_drawtexta(f, 7.0f, 3.0f, "AB\nB");
  ASSERT_EQ(g_record.glyphs.size(), 3u);
  EXPECT_EQ(g_record.glyphs[2].x, 7.0f);
  EXPECT_EQ(g_record.glyphs[2].y, 3.0f + 18.0f);

  // 12 x 1.3 = 15.6 moves 15.
  g_record = {};
  f->vScale = 1.3f;
  FONT_drawtexta(f, 0.0f, 0.0f, "\nA");
  ASSERT_EQ(g_record.glyphs.size(), 1u);
  EXPECT_EQ(g_record.glyphs[0].y, 15.0f);
}

// The font's own table is asked first: a new line that has an entry is an ordinary glyph. 'A' then
// follows one advance to the right on the same line.
TEST_F(FontTest, NewLineInTheFontIsDrawnAsAGlyph) {
  FONT* f = Create(testfonts::Font({'\n', 'A'}));
  FONT_drawtexta(f, 0.0f, 0.0f, "\nA");
  EXPECT_EQ(Codes(), (std::vector<int>{'\n', 'A'}));
  EXPECT_EQ(g_record.glyphs[1].x, float(testfonts::kAdvance));
}

// A pair is the character before and the one it moves. The wide form keeps the pairs with the
// moved character, the other form keeps them in one shared list that names both. "AVAW" contains
// the pairs A-V, V-A and A-W, of which just the first has an entry.
TEST_F(FontTest, KerningMovesThePairInBothEntryForms) {
  const struct {
    bool wide;
    float scale;
  } cases[] = {{false, 1.0f}, {true, 1.0f}, {false, 2.0f}, {true, 2.0f}};
  for (const auto& c : cases) {
    tools::FntgFont font = testfonts::Font({'A', 'V', 'W'}, c.wide);
    if (c.wide) {
      // 'V' is the second character of the font, so these are the pairs that move it: 5 after 'W'
      // and -2 after 'A'.
      font.chars[1].kerning = {{'W', 5}, {'A', -2}};
    } else {
      // The first name is the character before, the last the one moved. A look-up with the two
      // swapped would take W-A for A-W and shift the last glyph by 5.
      font.sharedKerning = {{'W', 5, 'A'}, {'A', -2, 'V'}, {'V', 3, 'W'}};
    }
    FONT* f = Create(font);
    f->hScale = c.scale;
    g_record = {};
    FONT_drawtexta(f, 0.0f, 0.0f, "AVAW");
    ASSERT_EQ(g_record.glyphs.size(), 4u);
    const float step = testfonts::kAdvance * c.scale;
    // The kerning is scaled with the advance: at scale 2 the pair closes by 4, not 2. The later
    // glyphs are measured from this one, so they show that the shift stays in the pen.
    EXPECT_EQ(g_record.glyphs[1].x, step - 2.0f * c.scale) << "wide " << c.wide;
    EXPECT_EQ(g_record.glyphs[2].x, g_record.glyphs[1].x + step) << "no kerning for the pair V, A";
    EXPECT_EQ(g_record.glyphs[3].x, g_record.glyphs[2].x + step) << "A, W has none either";
  }
}

TEST_F(FontTest, RectangleOfAStringAndOfNothing) {
  tools::FntgFont font = testfonts::Font({'A', 'B'});
  font.chars[0].xOffset = 1;
  font.chars[0].yOffset = 2;
  font.chars[1].yOffset = -1;
  font.lineSpacing[0] = 10;
  FONT* f = Create(font);
  float left = -1, top = -1, width = -1, height = -1;
  FONT_getrecta(f, "AB", &left, &top, &width, &height);
  EXPECT_EQ(left, 1.0f);
  EXPECT_EQ(top, -1.0f);
  // 'A' starts at its offset 1, and 'B' ends at the advance 8 plus its width 6, so the box is 14 -
  // 1 = 13 wide. In height 'A' covers 2 to 9 and 'B' -1 to 6, which gives 10.
  EXPECT_EQ(width, 8.0f + 6.0f - 1.0f);
  EXPECT_EQ(height, 2.0f + 7.0f + 1.0f);

  const unsigned short wide[] = {'A', '\n', 'B', 0};
  // Now 'B' stands one line down at x 0, so left is 0 and the right edge is that of 'A', 1 + 6 =
  // 7. 'A' begins at y 2 and 'B' ends at 10 - 1 + 7 = 16, which makes the height 14.
  FONT_getrectw(f, wide, &left, &top, &width, &height);
  EXPECT_EQ(left, 0.0f);
  EXPECT_EQ(width, 7.0f);
  EXPECT_EQ(height, 10.0f - 1.0f + 7.0f - 2.0f);

  FONT_getrecta(f, "", &left, &top, &width, &height);
  EXPECT_EQ(left, 0.0f);
  EXPECT_EQ(top, 0.0f);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(height, 0.0f);
  // Each output may be null; the call only has to return.
  FONT_getrecta(f, "AB", nullptr, nullptr, nullptr, nullptr);
}

// 0x3042 does not fit in a byte, so only the wide entry point can name it. The text is a row of
// 16-bit units ended by a zero unit.
TEST_F(FontTest, WideStringsDrawLikeNarrowOnes) {
  FONT* f = Create(testfonts::Font({'A', 'B', 0x3042}));
  const unsigned short text[] = {'A', 0x3042, 'B', 0};
  FONT_drawtextw(f, 1.0f, 2.0f, text);
  EXPECT_EQ(Codes(), (std::vector<int>{'A', 0x3042, 'B'}));
  EXPECT_EQ(g_record.glyphs[2].x, 1.0f + 2 * testfonts::kAdvance);
}

TEST_F(FontTest, GlyphsGoToTheDrawArrayFunctionInBatchesOf128) {
  FONT_installdriverextensions(&kRecorderExt);
  FONT* f = Create(testfonts::Font({'A'}));
  // 300 glyphs fill two batches of 128 and leave 44, which must still be sent at the end of the
  // string. The last glyph's position shows that the pen runs on across the batch borders.
  FONT_drawtexta(f, 0.0f, 0.0f, std::string(300, 'A').c_str());
  EXPECT_EQ(g_record.batches, (std::vector<int>{128, 128, 44}));
  ASSERT_EQ(g_record.glyphs.size(), 300u);
  EXPECT_EQ(g_record.glyphs[299].x, 299.0f * testfonts::kAdvance);
}

// size tells how many bytes of the caller's table are valid. The table is 28 bytes: size in the
// first 4, the draw function up to 8, then five reserved words. A size of 4 thus brings no
// function, 8 just brings it, and 0xFFFFFFFF is held to 28 so that nothing beyond the table is
// read or written.
TEST_F(FontTest, ExtensionCopyTakesAtMostOneTable) {
  const struct {
    uint32_t size;
    uint32_t kept;
    bool drawArray;
  } cases[] = {{0, 0, false}, {4, 4, false}, {8, 8, true}, {28, 28, true}, {0xFFFFFFFF, 28, true}};
  for (const auto& c : cases) {
    FONTDRIVEREXT ext = kRecorderExt;
    ext.size = c.size;
    // Any non-null value does: it makes the last reserved word show whether the copy reached the
    // end of the table.
    for (void*& r : ext.reserved) r = &ext;
    FONT_installdriverextensions(&ext);
    EXPECT_EQ(FONTcurrentdriverext.size, c.kept) << c.size;
    EXPECT_EQ(FONTcurrentdriverext.drawarray != nullptr, c.drawArray) << c.size;
    EXPECT_EQ(FONTcurrentdriverext.reserved[4] != nullptr, c.kept == 28) << c.size;
  }
  FONT_installdriverextensions(nullptr);
  EXPECT_EQ(FONTcurrentdriverext.drawarray, nullptr);
}

TEST_F(FontTest, FormattedTextLongerThanItsBufferIsDrawnCut) {
  FONT_installdriverextensions(&kRecorderExt);
  FONT* f = Create(testfonts::Font({'A', 'x'}));
  const std::string longText(9000, 'A');
  FONT_drawtextfa(f, 0.0f, 0.0f, "%s", longText.c_str());
  // The last byte of the buffer holds the closing zero, so one character less than its size is
  // drawn.
  EXPECT_EQ(g_record.glyphs.size(), size_t(FONT_FORMATBUFFER - 1));
  g_record = {};
  FONT_drawtextfa(f, 0.0f, 0.0f, "%c%d", 'x', 7);
  EXPECT_EQ(Codes(), (std::vector<int>{'x'})) << "the digit has no glyph and no fallback";
}

TEST_F(FontTest, CreateAndDestroyGoThroughTheDriver) {
  FONT* f = Create(testfonts::Font({'A'}));
  EXPECT_EQ(g_record.creates, 1);
  FONT_destroy(f);
  // Destroying null returns without reaching the driver, so the count below stays at 1.
  FONT_destroy(nullptr);
  EXPECT_EQ(g_record.destroys, 1);
}

TEST_F(FontTest, NullFontOrTextDrawsNothing) {
  FONT* f = Create(testfonts::Font({'A'}));
  FONT_drawtexta(nullptr, 0, 0, "A");
  FONT_drawtexta(f, 0, 0, nullptr);
  // The call returns before the driver's start function, so there is no empty start and end pair
  // either.
  EXPECT_EQ(g_record.starts, 0);
  EXPECT_TRUE(g_record.glyphs.empty());
}

// Malformed files: each mutation of a good file is refused by FONT_create.
struct Mutation {
  const char* name;
  // Which of the two entry forms the good file is written in before it is changed.
  bool wide;
  // A plain function pointer, so the lambdas in the table cannot capture; the positions they need
  // come in through the layout.
  void (*apply)(std::vector<uint8_t>& file, const tools::FntgLayout& layout);
};

// The fields of the file are big-endian, except the size word at offset 4, which the mutations
// write with StoreLE.
void PutBE32(std::vector<uint8_t>& f, size_t at, uint32_t v) { corelib::StoreBE<uint32_t>(f.data() + at, v); }
void PutBE16(std::vector<uint8_t>& f, size_t at, uint16_t v) { corelib::StoreBE<uint16_t>(f.data() + at, v); }

// Offsets 20, 24 and 28 of the header point to the character table, the kerning and the image.
// 0xFFFFFFF0 is chosen because adding 16 or more wraps round to a small number in 32 bits. In the
// wide rows the file holds two kerning pairs, so a run that starts at 2 or counts 3 leaves the
// table. The rows that cut the file lower just the size word; the vector keeps its length.
const Mutation kMutations[] = {
    {"magic", false, [](auto& f, auto&) { f[3] = 'X'; }},
    {"size below the header", false, [](auto& f, auto&) { corelib::StoreLE<uint32_t>(f.data() + 4, 100); }},
    {"count past the table", false, [](auto& f, auto&) { PutBE16(f, 10, 0xFFFF); }},
    {"table offset past the size", false, [](auto& f, auto&) { PutBE32(f, 20, uint32_t(f.size())); }},
    {"table inside the header", false, [](auto& f, auto&) { PutBE32(f, 20, 64); }},
    {"table offset huge", false, [](auto& f, auto&) { PutBE32(f, 20, 0xFFFFFFF0); }},
    {"kerning offset outside", false, [](auto& f, auto&) { PutBE32(f, 24, uint32_t(f.size()) - 2); }},
    {"kerning count too large", false, [](auto& f, auto& l) { PutBE32(f, l.kernTable, 0x40000000); }},
    {"kerning without a table", false,
     [](auto& f, auto& l) {
       // Offset 0 stands for a font without kerning, which is valid in itself. The entry that
       // still claims a pair makes the file bad.
       PutBE32(f, 24, 0);
       f[l.charTable + 11] = 1;
     }},
    {"kerning run past the table", true, [](auto& f, auto& l) { PutBE16(f, l.charTable + 16 + 12, 2); }},
    {"kerning run too long", true, [](auto& f, auto& l) { f[l.charTable + 11] = 3; }},
    {"image offset outside", false, [](auto& f, auto&) { PutBE32(f, 28, uint32_t(f.size()) - 8); }},
    {"image at the character table", false, [](auto& f, auto& l) { PutBE32(f, 28, l.charTable); }},
    {"image type without a texture format", false, [](auto& f, auto& l) { f[l.image] = 0x01; }},
    {"palettised type without a palette", false, [](auto& f, auto& l) { f[l.image] = 0x18; }},
    {"image width 0", false, [](auto& f, auto& l) { PutBE16(f, l.image + 4, 0); }},
    {"image wider than the hardware", false, [](auto& f, auto& l) { PutBE16(f, l.image + 4, 2048); }},
    {"image taller than the file", false, [](auto& f, auto& l) { PutBE16(f, l.image + 6, 64); }},
    {"file cut inside the pixels", false,
     [](auto& f, auto& l) { corelib::StoreLE<uint32_t>(f.data() + 4, l.image + 100); }},
    {"untiled image too small for its tiles", false,
     [](auto& f, auto& l) {
       // 32 x 3 untiled: 96 bytes stored, while the texture reads 32 x 4 texels of tiles.
       PutBE16(f, l.image + 6, 3);
       // Clears the one bit that marks the image as tiled and keeps the other flags.
       f[l.image + 12] &= 0xDF;
       // The size now ends exactly behind the 16-byte image header and the 96 stored bytes. A
       // check of width x height alone would pass; the tiles need 32 x 4 = 128.
       corelib::StoreLE<uint32_t>(f.data() + 4, l.image + 16 + 96);
     }},
};

TEST_F(FontTest, MalformedFilesAreRefused) {
  for (const Mutation& m : kMutations) {
    tools::FntgFont font = testfonts::Font({'A', 'V'}, m.wide);
    if (m.wide) {
      font.chars[0].kerning = {{'V', 1}};
      font.chars[1].kerning = {{'A', -2}};
    }
    tools::FntgLayout layout;
    std::vector<uint8_t> file = tools::WriteFntg(font, &layout);
    // The unchanged file must be accepted first, otherwise a refusal below could have another
    // cause than the mutation. Load is called anew for each creation.
    ASSERT_NE(FONT_create(testfonts::Load(file)), nullptr) << m.name << ": the unchanged file";
    m.apply(file, layout);
    // Drops the creation of the good file, so the count below belongs to the changed one: a
    // refused file must not reach the driver's create function.
    g_record = {};
    EXPECT_EQ(FONT_create(testfonts::Load(file)), nullptr) << m.name;
    EXPECT_EQ(g_record.creates, 0) << m.name;
  }
}

TEST_F(FontTest, PalettisedImagesNeedAPaletteOfTheTables) {
  tools::FntgFont font = testfonts::Font({'A'});
  font.image.id = 0x18;
  // Two texels share a byte, so 32 x 32 texels take 512 bytes; 0x11 gives both of them index 1.
  // The palette has two entries of two bytes, enough for that index.
  font.image.pixels.assign(32 * 32 / 2, 0x11);
  font.image.paletteId = 0x31;
  font.image.paletteEntries = 2;
  font.image.palette = {0, 0, 0xFF, 0xFF};
  EXPECT_NE(FONT_create(testfonts::Load(font)), nullptr);
  // Only the palette's type changes here, and it is put back before the next case, so each refusal
  // has a single cause.
  font.image.paletteId = 0x20;
  EXPECT_EQ(FONT_create(testfonts::Load(font)), nullptr);
  font.image.paletteId = 0x31;
  font.image.paletteEntries = 0;
  font.image.palette.clear();
  EXPECT_EQ(FONT_create(testfonts::Load(font)), nullptr);
}

TEST_F(FontTest, BuiltInFontIsTheWritersFile) {
  ASSERT_EQ(sizeof FONTstandfile, 7408u);
  EXPECT_EQ(corelib::LoadLE<uint32_t>(FONTstandfile + 4), 7408u);
  const std::vector<uint8_t> written = tools::StandardFontFile();
  ASSERT_EQ(written.size(), sizeof FONTstandfile);
  // A second run must give the same bytes, so the file does not depend on state left by the first.
  EXPECT_EQ(written, tools::StandardFontFile());
  // The header's run-time fields (32 on) change once the font is created.
  EXPECT_EQ(std::memcmp(written.data(), FONTstandfile, 32), 0);
  EXPECT_EQ(std::memcmp(written.data() + 128, FONTstandfile + 128, written.size() - 128), 0);
  // The GX hardware takes texture data at 32-byte boundaries, and the image is used in place
  // inside this array.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(FONTstandfile) % 32, 0u);

  const auto* font = reinterpret_cast<FONT*>(FONTstandfile);
  EXPECT_EQ(font->count, 111);
  EXPECT_EQ(FONT_findchar(font, 0x20)->width, 0);
  // 0x21 to 0x8E are 110 codes; with the space at 0x20, whose glyph has width 0, they make the 111
  // entries counted above.
  for (int code = 0x21; code <= 0x8E; ++code) {
    const FONTCHAR* e = FONT_findchar(font, code);
    ASSERT_NE(e, nullptr) << code;
    EXPECT_EQ(e->width, 8);
    EXPECT_EQ(e->height, 8);
    EXPECT_EQ(FONT_advance(font, e), 8);
  }
  const SHAPE* image = FONT_image(const_cast<FONT*>(font));
  EXPECT_EQ(image->id, 0x18);
  EXPECT_EQ(image->width, 96);
  EXPECT_EQ(image->height, 120);
  ASSERT_NE(SHAPE_clut(image), nullptr);
  // 16 colours are what a 4-bit index can reach.
  EXPECT_EQ(SHAPE_clut(image)->width, 16);
}

// FONT_init makes the font only while none exists, and FONT_restore destroys it and clears
// FONTstand, which is what allows the next FONT_init to make it again.
TEST_F(FontTest, StandardFontIsMadeOnceAndRestored) {
  FONT_init();
  ASSERT_EQ(FONTstand, reinterpret_cast<FONT*>(FONTstandfile));
  EXPECT_EQ(g_record.creates, 1);
  FONT_init();
  EXPECT_EQ(g_record.creates, 1);
  // The exit list calls this at the end of the program (running the whole list here would end
  // the other modules' services too).
  FONT_restore();
  EXPECT_EQ(FONTstand, nullptr);
  EXPECT_EQ(g_record.destroys, 1);
  FONT_restore();
  EXPECT_EQ(g_record.destroys, 1) << "nothing left to destroy";
  FONT_init();
  EXPECT_EQ(g_record.creates, 2) << "made again after a restore";
  // The font goes while the recorder is still installed; TearDown takes the driver away right
  // after.
  FONT_restore();
}

}  // namespace
