// The checks a movie passes before loading writes anything: a movie holding every kind of
// character, frame item, import and export passes; each kind of damage, made with the
// assembler's patch and truncate helpers, is refused with its fault named and nothing written.

#include "uimovie/vyxmoviecheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "corelib/byteorder.h"
#include "writers/vyxmovietext.h"
#include "writers/vyxpatch.h"

namespace {

const char* const kEveryKind = R"(movie duration=33
shape 1
edittext 2 text="hello" var="v"
font 3 glyphs=1,1
button 4 {
  record char=1
  action {
    Play
  }
  sounds 6,0,0,0
}
sprite 5 {
  frame
  actions {
    Stop
  }
}
sound 6
bitmap 7
morph 8 start=1 end=1
stext 10 {
  text
}
import "other" "thing" 11
export "click" 6
export "__Packages.A" 5
frame
label "start"
actions {
  Push "x", 1
  SetVariable
}
place depth=1 char=5 name="clip" {
  event 1 {
    Stop
  }
}
remove 1
background 0xff000000
startsound 6
init 5 {
  Stop
}
item 77
)";

tools::VyxMovieImage Build(const std::string& text) {
  tools::VyxMovieImage movie;
  std::string error;
  EXPECT_TRUE(tools::BuildVyxMovieText(text, movie, &error)) << error;
  return movie;
}

// The fault the check names for the movie placed in the arena; the bytes must stay as they were.
std::string Check(const tools::VyxMovieImage& movie) {
  ArenaMovie placed(movie);
  const std::vector<uint8_t> image(placed.image(), placed.image() + placed.imageSize());
  const std::vector<uint8_t> constants(placed.constants(), placed.constants() + placed.constantsSize());
  const VyxConstFile constFile{placed.constants(), uint32_t(placed.constantsSize())};
  const char* fault = VyxCheckMovie(placed.image(), uint32_t(placed.imageSize()), constFile);
  EXPECT_EQ(std::vector<uint8_t>(placed.image(), placed.image() + placed.imageSize()), image);
  EXPECT_EQ(std::vector<uint8_t>(placed.constants(), placed.constants() + placed.constantsSize()), constants);
  return fault ? fault : "";
}

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) { return corelib::LoadBE<uint32_t>(bytes.data() + at); }

uint32_t Field(const tools::VyxMovieImage& movie, const std::string& name) { return movie.fields.at(name); }

TEST(VyxMovieCheck, AMovieOfEveryKindPasses) {
  EXPECT_EQ(Check(Build(kEveryKind)), "");
  EXPECT_EQ(Check(Build("movie\nframe\n")), "");
}

TEST(VyxMovieCheck, DamagedMoviesAreRefusedWithTheirFault) {
  const tools::VyxMovieImage good = Build(kEveryKind);
  const uint32_t imageSize = uint32_t(good.image.size());
  const struct {
    const char* fault;
    const char* field;
    uint32_t delta;
    uint32_t value;
  } patches[] = {
      {"frame duration below 1 ms", "main", 0x24, 0},
      {"main movie record of another kind", "main", 0, 5},
      {"character table outside the image", "main", 0x14, 0x40000000},
      {"empty character table", "main", 0x14, 0},
      {"character 0 is not the main movie record", "chartable", 0, 4},
      {"character record outside the image", "chartable", 4, imageSize},
      {"character of no kind", "char1", 0, 11},
      {"character of no kind", "char1", 0, 9},
      {"edit text without its texts", "char2", 0x34, imageSize + 10},
      {"font glyph of no character", "", 0, 0},     // patched below, in the glyph array
      {"button record of no character", "", 0, 0},  // patched below, in the records
      {"morph of no shapes", "char8", 0x0c, 12},
      {"frames outside the image", "main", 0x08, 0x1000000},
      {"imports outside the image", "main", 0x28, 0x1000000},
      {"exports outside the image", "main", 0x30, 0x1000000},
      {"import of no free character", "imports", 8, 0},
      {"import of no free character", "imports", 8, 1},
      {"import without its names", "imports", 0, imageSize},
      {"export of no character", "exports", 4, 12},
      {"export without its name", "exports", 0, 0},
      {"a word that loading rewrites is shared by two fields", "", 0, 0},             // patched below
      {"a count, kind, id or text overlaps a word that loading rewrites", "", 0, 0},  // patched below
  };
  for (const auto& p : patches) {
    SCOPED_TRACE(std::string(p.field) + " -> " + p.fault);
    tools::VyxMovieImage bad = good;
    const std::string expected = p.fault;
    if (expected == "font glyph of no character") {
      const uint32_t glyphs = Word(bad.image, Field(bad, "char3") + 0x10);
      ASSERT_TRUE(tools::PatchVyxWord(bad.image, glyphs + 4, 99));
    } else if (expected == "button record of no character") {
      const uint32_t records = Word(bad.image, Field(bad, "char4") + 0x30);
      ASSERT_TRUE(tools::PatchVyxWord(bad.image, records + 4, 12));
    } else if (expected == "a word that loading rewrites is shared by two fields") {
      // Character 2's entry names character 1's record: its fields would be fixed up twice.
      ASSERT_TRUE(tools::PatchVyxField(bad, "chartable", 8, Field(bad, "char1")));
    } else if (expected == "a count, kind, id or text overlaps a word that loading rewrites") {
      // An export named by the bytes of the main record's owner word, which fix-up rewrites.
      ASSERT_TRUE(tools::PatchVyxField(bad, "exports", 0, Field(bad, "main") + 4));
    } else {
      ASSERT_TRUE(tools::PatchVyxField(bad, p.field, p.delta, p.value));
    }
    EXPECT_EQ(Check(bad), expected);
  }
}

TEST(VyxMovieCheck, DamagedStreamsAndShortFilesAreRefused) {
  const tools::VyxMovieImage good = Build(kEveryKind);
  {
    tools::VyxMovieImage bad = good;
    // The first stream's first action becomes a code no action has.
    bad.image[Field(bad, "stream0")] = 0xff;
    EXPECT_NE(Check(bad), "");
  }
  {
    tools::VyxMovieImage bad = good;
    ASSERT_TRUE(tools::PatchVyxWord(bad.constants, 0x1c, uint32_t(bad.constants.size()) + 8));
    EXPECT_EQ(Check(bad), "constant item array outside the constant table");
  }
  {
    tools::VyxMovieImage bad = good;
    tools::TruncateVyx(bad.constants, 0x10);
    EXPECT_EQ(Check(bad), "constant table shorter than its header");
  }
  // Cut anywhere, the image is refused.
  for (size_t size : {size_t(4), good.image.size() / 2, good.image.size() - 4}) {
    SCOPED_TRACE(size);
    tools::VyxMovieImage bad = good;
    tools::TruncateVyx(bad.image, size);
    EXPECT_NE(Check(bad), "");
  }
}

}  // namespace
