// Built movies read back field by field at the offsets of the stored format.

#include <gtest/gtest.h>

#include <bit>

#include "corelib/bytereader.h"
#include "writers/vyxmovie.h"
#include "writers/vyxmovietext.h"

namespace {

using tools::VyxMovieImage;

// Reads one big-endian word. A position outside the buffer fails the test without stopping it, and
// a failed seek returns 0xDEADBEEF, so one bad offset can cause several failures in a row.
uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) {
  corelib::ByteReader r(bytes.data(), bytes.size());
  uint32_t v = 0xDEADBEEF;
  EXPECT_TRUE(r.Seek(at) && r.ReadBE(v)) << "word at " << at << " outside " << bytes.size();
  return v;
}

// Stops at the terminating zero or at the end of the buffer; ending at the buffer's end means the
// zero was missing and is reported.
std::string Text(const std::vector<uint8_t>& bytes, uint32_t at) {
  std::string out;
  for (; at < bytes.size() && bytes[at]; ++at) out += char(bytes[at]);
  EXPECT_LT(at, bytes.size()) << "text not terminated";
  return out;
}

// Floats are compared by bit pattern, so the checks can treat every field as a word.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

VyxMovieImage Build(const std::string& text) {
  VyxMovieImage movie;
  std::string error;
  // EXPECT is used because ASSERT would need a function that returns void. After a failed build
  // the caller goes on with whatever the movie holds.
  EXPECT_TRUE(tools::BuildVyxMovieText(text, movie, &error)) << error;
  return movie;
}

// The image has no fixed place for its main record; word 0x14 of the constant table gives the
// offset.
uint32_t MainRecord(const VyxMovieImage& m) { return Word(m.constants, 0x14); }

// A field: follow the offsets at each step of `path` from the start, then read at `at`: a word,
// or the text the word there points at.
struct Check {
  // Offsets to add and load through, one after another. An empty path stays in the starting
  // record.
  std::vector<uint32_t> path;
  uint32_t at;
  uint32_t word;
  // When set, the word at `at` is taken as the offset of a text and `word` is ignored, which is
  // why such checks pass 0 for it.
  const char* text = nullptr;
};

uint32_t Follow(const VyxMovieImage& m, uint32_t start, const std::vector<uint32_t>& path) {
  // Stored offsets count from the start of the image, so each loaded word replaces the base
  // instead of being added to it. From a sprite, {0xc, 4, 0} goes to the frame array, then to the
  // items of frame 0, then to its first item.
  for (uint32_t step : path) start = Word(m.image, start + step);
  return start;
}

void Expect(const VyxMovieImage& m, uint32_t start, const std::vector<Check>& checks, const std::string& what) {
  for (const Check& c : checks) {
    uint32_t base = Follow(m, start, c.path);
    uint32_t v = Word(m.image, base + c.at);
    if (c.text) {
      EXPECT_EQ(Text(m.image, v), c.text) << what << " at +0x" << std::hex << c.at;
    } else {
      EXPECT_EQ(v, c.word) << what << " at +0x" << std::hex << c.at;
    }
  }
}

TEST(MovieLayout, SignatureMainRecordAndCharacterTable) {
  // Ids 1, 3 and the imported 4 are used, so the table has five entries, 0 to 4. Entry 0 is the
  // movie, and entries 2 and 4 stay zero.
  VyxMovieImage m = Build(R"(
movie version=7 duration=40
shape 1
sound 3
import "lib" "Sym" 4
export "snd" 3
export "__Packages.Foo" 1
frame
frame
)");
  // Guards the two direct index reads that follow.
  ASSERT_GE(m.image.size(), 12u);
  EXPECT_EQ(m.image[8], ':');
  EXPECT_EQ(m.image[9], '7');
  EXPECT_EQ(m.image.size() % 4, 0u);
  uint32_t main = MainRecord(m);
  EXPECT_EQ(main % 4, 0u);
  Expect(m, main, {{{}, 0x00, 9},         {{}, 0x04, 0x09876543}, {{}, 0x08, 2},
                   {{}, 0x10, 0},         {{}, 0x14, 5},          {{}, 0x1c, 0},
                   {{}, 0x20, 0},         {{}, 0x24, 40},         {{}, 0x28, 1},
                   {{}, 0x30, 2},         {{}, 0x38, 0},          {{0x18}, 0, main},  // entry 0: the movie itself
                   {{0x18}, 8, 0},                                                    // no character 2
                   {{0x18}, 16, 0},                                                   // 4 is filled by the import
                   {{0x0c}, 0, 0},  // frame 0: no items, no item array
                   {{0x0c}, 4, 0},        {{0x2c}, 0, 0, "lib"},  {{0x2c}, 4, 0, "Sym"},
                   {{0x2c}, 8, 4},        {{0x2c}, 12, 0},  // file reference, written at fix-up
                   {{0x34}, 0, 0, "snd"}, {{0x34}, 4, 3},         {{0x34}, 8, 0, "__Packages.Foo"},
                   {{0x34}, 12, 1}},
         "main record");
  // Table entries are four bytes each, so id 1 is at +4 and id 3 at +12. Both must match the
  // offsets the builder recorded under the character's name.
  EXPECT_EQ(Word(m.image, Word(m.image, main + 0x18) + 4), m.fields["char1"]);
  EXPECT_EQ(Word(m.image, Word(m.image, main + 0x18) + 12), m.fields["char3"]);

  VyxMovieImage plain = Build("shape 1");
  EXPECT_NE(plain.image[8], ':');  // default form: version 6
  // Without frames, imports or exports the array offsets are 0, and the duration falls back to 33.
  Expect(plain, MainRecord(plain), {{{}, 0x08, 0}, {{}, 0x0c, 0}, {{}, 0x24, 33}, {{}, 0x2c, 0}, {{}, 0x34, 0}},
         "plain movie");
}

TEST(MovieLayout, EveryCharacterKind) {
  struct Case {
    const char* text;
    // Position in the character table, used below to find the record.
    int id;
    // Offsets are relative to the character's own record, not to the main record.
    std::vector<Check> checks;
  };
  // Some values are packed. The button condition holds the key from bit 9 up: 0x8 | (13 << 9) is
  // 0x1A08. A glyph word has the index in its upper half and a signed advance in the lower one, so
  // 1:-12 becomes 0x0001FFF4. The short forms, "edittext 2" and "button 4", pin the defaults: font
  // -1, size 12, and 0 for absent texts and arrays.
  const Case cases[] = {
      {"shape 1 bounds=1,2,3,4",
       1,
       {{{}, 0, 1}, {{}, 4, 0x09876543}, {{}, 8, Bits(1)}, {{}, 0x14, Bits(4)}, {{}, 0x18, 1}}},
      {"edittext 2 bounds=0,0,100,20 font=3 align=1 color=0xff102030 size=14 words=1,0,5 text=\"hi\" var=\"$score\"",
       2,
       {{{}, 0, 2},
        {{}, 4, 0x09876543},
        {{}, 0x10, Bits(100)},
        {{}, 0x18, 3},
        {{}, 0x1c, 1},
        {{}, 0x20, 0xff102030},
        {{}, 0x24, Bits(14)},
        {{}, 0x28, 1},
        {{}, 0x2c, 0},
        {{}, 0x30, 5},
        {{}, 0x34, 0, "hi"},
        {{}, 0x38, 0, "$score"}}},
      {"edittext 2", 2, {{{}, 0x18, uint32_t(-1)}, {{}, 0x24, Bits(12)}, {{}, 0x34, 0}, {{}, 0x38, 0}}},
      {"font 3 name=\"Sans\" glyphs=1,4",
       3,
       {{{}, 0, 3}, {{}, 8, 0, "Sans"}, {{}, 0xc, 2}, {{0x10}, 0, 1}, {{0x10}, 4, 4}}},
      {"button 4 {\n record states=0xf char=1 word=2 matrix=1,0,0,1,5,6 cxform=0.5,1,1,1,0,0,0,0.25\n"
       " action cond=0x8 key=13 {\n  Play\n }\n sounds 0,6,0,0\n}",
       4,
       {{{}, 0, 4},
        {{}, 0x24, 0},
        {{}, 0x28, 0},
        {{}, 0x2c, 1},
        {{0x30}, 0, 0xf},
        {{0x30}, 4, 1},
        {{0x30}, 8, 2},
        {{0x30}, 12, Bits(1)},
        {{0x30}, 28, Bits(5)},
        {{0x30}, 32, Bits(6)},
        {{0x30}, 36, Bits(0.5)},
        {{0x30}, 64, Bits(0.25)},
        {{}, 0x34, 1},
        {{0x38}, 0, 0x8 | (13 << 9)},
        {{0x3c}, 0, 0},
        {{0x3c}, 4, 6},
        {{0x3c}, 12, 0}}},
      {"button 4", 4, {{{}, 0x2c, 0}, {{}, 0x30, 0}, {{}, 0x34, 0}, {{}, 0x38, 0}, {{}, 0x3c, 0}}},
      {"sprite 5 {\n frame\n  actions {\n   Stop\n  }\n frame\n}",
       5,
       {{{}, 0, 5}, {{}, 8, 2}, {{}, 0x10, 0}, {{0xc}, 0, 1}, {{0xc}, 8, 0}, {{0xc}, 12, 0}, {{0xc, 4, 0}, 0, 1}}},
      {"sound 6", 6, {{{}, 0, 6}, {{}, 4, 0x09876543}, {{}, 8, 6}}},
      {"bitmap 7", 7, {{{}, 0, 7}, {{}, 8, 7}}},
      {"morph 8 start=1 end=2", 8, {{{}, 0, 8}, {{}, 8, 1}, {{}, 0xc, 2}}},
      {"stext 10 bounds=0,0,10,10 matrix=2,0,0,2,1,1 {\n text font=3 cxform=1,0.5,1,1,0,0,0,0 x=1 y=2 height=12 "
       "glyphs=0:10,1:-12\n}",
       10,
       {{{}, 0, 10},
        {{}, 0x18, Bits(2)},
        {{}, 0x28, Bits(1)},
        {{}, 0x30, 1},
        {{0x34}, 0, 3},
        {{0x34}, 8, Bits(0.5)},
        {{0x34}, 0x24, Bits(1)},
        {{0x34}, 0x28, Bits(2)},
        {{0x34}, 0x2c, Bits(12)},
        {{0x34}, 0x30, 2},
        {{0x34, 0x34}, 0, 0x0000000A},
        {{0x34, 0x34}, 4, 0x0001FFF4}}},
  };
  for (const Case& c : cases) {
    VyxMovieImage m = Build(c.text);
    // Main record, then the table at +0x18, then the entry for this id.
    uint32_t record = Word(m.image, Word(m.image, MainRecord(m) + 0x18) + 4 * c.id);
    // A zero entry means no such character; following it would compare the start of the image with
    // the expected fields.
    ASSERT_NE(record, 0u) << c.text;
    EXPECT_EQ(record % 4, 0u);
    Expect(m, record, c.checks, c.text);
  }
}

TEST(MovieLayout, EveryFrameItemAndPlaceFlags) {
  // The items cover the actions, label, place, remove, background, startsound and init forms, plus
  // a bare item type. The four places differ in their options, so that the flags derived from them
  // can be told apart.
  VyxMovieImage m = Build(R"(
frame
  actions {
    Stop
  }
  label "start"
  place depth=16385 char=5
  place depth=2 move matrix=1,0,0,1,10,20 cxform=128,255,255,255,0,0,0,10 ratio=0.5 name="n" clipdepth=9
  place depth=3 char=1 {
    event 0x2 {
      Stop
    }
    event 0x20000 key=13 {
      Play
    }
  }
  place depth=4 char=1 flags=0x40
  remove 16385
  background 0xff336699
  startsound 6
  init 5 {
    Stop
  }
  item 9
)");
  uint32_t main = MainRecord(m);
  EXPECT_EQ(Word(m.image, main + 8), 1u);
  // Four places and seven other items make 11 in the single frame.
  EXPECT_EQ(Word(m.image, Word(m.image, main + 0xc)), 11u);
  // Frame array at +0xc, item array of frame 0 at +4, then one four-byte offset per item. Item 4
  // is therefore {0xc, 4, 16}, which the checks on clip events spell out in order to extend it.
  auto item = [](uint32_t i) { return std::vector<uint32_t>{0xc, 4, 4 * i}; };
  const uint32_t p = 4;  // the place record follows the type word
  // Place flags follow from the options given. A character alone sets 0x02; move, matrix, cxform,
  // ratio, name and clipdepth together set the six bits of 0x7D; a character with events gives
  // 0x82. An explicit flags=0x40 replaces the derived value, so 0x02 is not added. Colour values
  // are packed a byte each with the first on top: 128,255,255,255 becomes 0x80FFFFFF. Omitted
  // fields still get defaults, such as -1 for the character and clip depth. Event records are 12
  // bytes, so the second starts at 12.
  Expect(m, main,
         {{item(0), 0, 1},
          {item(1), 0, 2},
          {item(1), 4, 0, "start"},
          {item(2), 0, 3},
          {item(2), p + 0x00, 0x02},
          {item(2), p + 0x04, 16385},
          {item(2), p + 0x08, 5},
          {item(2), p + 0x0c, Bits(1)},
          {item(2), p + 0x18, Bits(1)},
          {item(2), p + 0x20, 0},
          {item(2), p + 0x24, 0xFFFFFFFF},
          {item(2), p + 0x28, 0},
          {item(2), p + 0x2c, 0},
          {item(2), p + 0x30, 0},
          {item(2), p + 0x34, uint32_t(-1)},
          {item(2), p + 0x38, 0},
          {item(3), p + 0x00, 0x7D},
          {item(3), p + 0x08, uint32_t(-1)},
          {item(3), p + 0x1c, Bits(10)},
          {item(3), p + 0x20, Bits(20)},
          {item(3), p + 0x24, 0x80FFFFFF},
          {item(3), p + 0x28, 0x0000000A},
          {item(3), p + 0x2c, Bits(0.5)},
          {item(3), p + 0x30, 0, "n"},
          {item(3), p + 0x34, 9},
          {item(4), p + 0x00, 0x82},
          {{0xc, 4, 16, p + 0x38}, 0, 2},
          {{0xc, 4, 16, p + 0x38, 4}, 0, 0x2},
          {{0xc, 4, 16, p + 0x38, 4}, 4, 0},
          {{0xc, 4, 16, p + 0x38, 4}, 12, 0x20000},
          {{0xc, 4, 16, p + 0x38, 4}, 16, 13},
          {item(5), p + 0x00, 0x40},
          {item(5), p + 0x34, uint32_t(-1)},
          {item(6), 0, 4},
          {item(6), 4, 16385},
          {item(7), 0, 5},
          {item(7), 4, 0xff336699},
          {item(8), 0, 6},
          {item(8), 4, 6},
          {item(9), 0, 8},
          {item(9), 4, 5},
          {item(10), 0, 9}},
         "frame items");
  // Streams start with their first action: Stop, Stop, Play, Stop.
  for (const char* stream : {"stream0", "stream1", "stream3"}) EXPECT_EQ(m.image[m.fields[stream]], 0x07) << stream;
  // Streams are numbered in the order they appear in the text: the frame actions, the two clip
  // events, then init. The key event is therefore stream2, and it starts with Play.
  EXPECT_EQ(m.image[m.fields["stream2"]], 0x06);
  // The stream offset follows the type word directly in an actions item, but comes after the
  // character id in an init item, hence +4 here and +8 below.
  EXPECT_EQ(Word(m.image, Follow(m, main, item(0)) + 4), m.fields["stream0"]);
  EXPECT_EQ(Word(m.image, Follow(m, main, item(9)) + 8), m.fields["stream3"]);
}

TEST(MovieLayout, ConstantTableHeaderAndItems) {
  // "hi" is pushed twice to show that repeated items keep their own entries while sharing one
  // text.
  VyxMovieImage m = Build("frame\n actions {\n  Push \"hi\", 3, 1.5, \"hi\", r:2\n }\n");
  const auto& c = m.constants;
  for (uint32_t at = 0; at < 0x14; at += 4) EXPECT_EQ(Word(c, at), 0u);
  EXPECT_EQ(Word(c, 0x14), m.fields["main"]);
  EXPECT_EQ(Word(c, 0x18), 0u);
  // The word at 0x1c gives the start of the items, directly behind this header. Each item takes 8
  // bytes, a type word and then its value.
  EXPECT_EQ(Word(c, 0x1c), 0x20u);
  EXPECT_EQ(Word(c, 0x20), 1u);
  EXPECT_EQ(Text(c, Word(c, 0x24)), "hi");
  EXPECT_EQ(Word(c, 0x28), 7u);
  EXPECT_EQ(Word(c, 0x2c), 3u);
  EXPECT_EQ(Word(c, 0x30), 6u);
  EXPECT_EQ(Word(c, 0x34), Bits(1.5));
  EXPECT_EQ(Word(c, 0x38), 1u);
  EXPECT_EQ(Word(c, 0x3c), Word(c, 0x24));  // one copy of each text
  EXPECT_EQ(Word(c, 0x40), 4u);
  EXPECT_EQ(Word(c, 0x44), 2u);
  // Five items of 8 bytes from 0x20 end at 0x48, where the texts begin. The table is then padded
  // to a multiple of four.
  EXPECT_EQ(Word(c, 0x24), 0x48u);
  EXPECT_EQ(c.size() % 4, 0u);
}

TEST(MovieLayout, RefusedMovies) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"shape 1\nimport \"a\" \"b\" 1", "import id 1 is not a free character id"},
      {"movie count=2\nshape 3", "character id beyond the count"},
      {"frame\n actions {\n  Fly\n }", "main timeline frame 0 item 0: line 3: unknown action Fly"},
      {"sprite 2 {\n frame\n  place depth=1 {\n   event 1 {\n    Push 1e\n   }\n  }\n}",
       "character 2 frame 0 item 0 clip action 0: line 5: bad item 1e"},
  };
  for (const Case& c : cases) {
    VyxMovieImage m;
    std::string error;
    EXPECT_FALSE(tools::BuildVyxMovieText(c.text, m, &error)) << c.text;
    // The whole message is compared, so both the prefix and the line number are fixed by this
    // test.
    EXPECT_EQ(error, c.message) << c.text;
  }
}

}  // namespace
