// Movie text -> bytes -> dump -> bytes gives the same bytes; movie-text errors name their line.

#include <gtest/gtest.h>

#include "corelib/byteorder.h"
#include "writers/bytewriter.h"
#include "writers/vyxactions.h"
#include "writers/vyxdump.h"
#include "writers/vyxmovietext.h"
#include "writers/vyxtextpool.h"

namespace {

// One movie text used by both the byte comparison and the damage test. It mixes characters with
// and without their optional keys, empty blocks, jumps to labels ahead, behind and by offset, and
// numbers that a careless dump would lose: -0.0 equals 0.0 in a numeric comparison, and the bits
// 0x7fc00000 are a NaN, which equals nothing, so only comparing bytes shows that they survive.
const char* kEverything = R"(
movie version=7 duration=40
shape 1 bounds=0,0,100,50.25
edittext 2 bounds=0,0,100,20 font=3 align=1 color=0xff102030 size=14 words=1,0,5 text="h\"i\n" var="$score"
edittext 9
font 3 name="Sans" glyphs=1,1
button 4 {
  record states=0xf char=1 word=2 matrix=1,0,0,1,5,6
  record states=0x8 char=1 cxform=0.5,1,1,1,0,0,0,-0.25
  action cond=0x8 key=13 {
    Play
  }
  action cond=0x1 {
  }
  sounds 0,6,0,0
}
sprite 5 {
  frame
    actions {
      Stop
    }
  frame
  frame
    label "end"
}
sound 6
bitmap 7
morph 8 start=1 end=1
stext 10 bounds=0,0,10,10 {
  text font=3 x=1 y=2 height=12 glyphs=0:10,1:-12
  text font=3
}
frame
  label "start"
  place depth=16385 char=5 name="clip" clipdepth=16390 {
    event 0x2 {
      Push "a", -1, 2.5, -0.0, f:0x7fc00000, true, false, undefined, r:3, pool:2
      PushByte -3
      PushFloat 0.1
      PushWord -300
      PushDWord -100000
    }
    event 0x20000 key=13 {
    }
  }
  place depth=2 move ratio=0.75 cxform=1,2,3,4,5,6,7,8 matrix=0.5,0,0,0.5,-3,4
  place depth=3 char=1 flags=0xff
  place depth=4 flags=0
  actions {
  top:
    DefineFunction2 "f" regs=3 flags=0x2a (r:1 "x", r:0 "y") {
      Try "e" {
        With {
          BranchIfFalse top
          BranchIfTrue done
        }
      } catch {
        Return
      } finally {
        Push "a"
      }
      Try r:2 {
      } catch {
      }
      Try {
        Throw
      } finally {
      }
    }
    DefineFunction none () {
    }
    GetUrl "FSCommand:quit", none
    SetTarget "_root"
    GotoLabel "end"
    GotoFrame 3
    GotoFrame2 0
    StoreRegister 255
    PushString ""
    PushStringGetVar "v"
    PushStringGetMember "m"
    PushStringSetVar "v"
    PushStringSetMember "m"
    PushStringDictByte 0
    PushStringDictWord 65535
    StringDictByteGetVar 1
    StringDictByteGetMember 2
    DictCallFuncPop 3
    DictCallFuncSetVar 4
    DictCallMethodPop 5
    DictCallMethodSetVar 6
    DefineDictionary "a", "b"
    BranchAlways top
    BranchAlways +3
    .byte 0x02
  done:
  }
frame
  remove 16385
  background 0xff336699
  startsound 6
  init 5 {
    DefineFunction "g" ("a", "b") {
      Push 1
    }
  }
  item 9
frame
import "lib" "Sym" 11
export "__Packages.Foo" 5
export "snd" 6
)";

// Each build writes its own image and constant table, and both must match byte for byte. The dump
// need not look like the source text, so it is compared with a second dump instead: once a movie
// has been dumped, dumping its rebuilt form must change nothing.
TEST(RoundTrip, TextBytesDumpBytes) {
  std::string text = kEverything;
  tools::VyxMovieImage first;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText(text, first, &error)) << error;
  std::string dump;
  ASSERT_TRUE(tools::DumpVyxMovie(first.image, first.constants, dump, &error)) << error;
  tools::VyxMovieImage second;
  ASSERT_TRUE(tools::BuildVyxMovieText(dump, second, &error)) << error << "\n" << dump;
  EXPECT_EQ(first.image, second.image) << dump;
  EXPECT_EQ(first.constants, second.constants) << dump;
  std::string again;
  ASSERT_TRUE(tools::DumpVyxMovie(second.image, second.constants, again, &error)) << error;
  EXPECT_EQ(dump, again);
}

TEST(RoundTrip, StreamDumpNamesBranchTargets) {
  tools::ByteWriter w;
  tools::VyxTextPool texts;
  tools::VyxConstTable constants;
  std::string error;
  // Four filler bytes put the first action at offset 4, the same offset that DumpVyxActions is
  // given below.
  w.Fill(4);
  ASSERT_TRUE(tools::AssembleVyxActions("back:\nPush \"x\"\nBranchIfTrue back\nBranchAlways out\nStop\nout:", w, texts,
                                        constants, &error))
      << error;
  // The pool is flushed after assembly and before Take, so that the image holds the pooled text as
  // well as the actions.
  texts.Flush(w);
  std::vector<uint8_t> image = w.Take();
  std::vector<uint8_t> table = constants.Build(0);
  std::string out;
  ASSERT_TRUE(tools::DumpVyxActions(image, 4, table, out, &error)) << error;
  // The source names back and out do not come back: labels are numbered in the order they stand.
  // L2 marks the end of the stream, where no action follows, and must still be written.
  EXPECT_EQ(out, "L1:\nPush \"x\"\nBranchIfTrue L1\nBranchAlways L2\nStop\nL2:\n");
}

TEST(RoundTrip, DumpRefusesBytesOutsideTheImage) {
  tools::VyxMovieImage m;
  std::string error, out;
  ASSERT_TRUE(tools::BuildVyxMovieText("frame\n actions {\n  Push 1\n  Stop\n }", m, &error)) << error;
  // Keeps the image up to four bytes past the offset recorded as stream0, so the dump finds the
  // stream's start but not all that belongs to it.
  std::vector<uint8_t> cut(m.image.begin(), m.image.begin() + m.fields["stream0"] + 4);
  EXPECT_FALSE(tools::DumpVyxMovie(cut, m.constants, out, &error));
  EXPECT_FALSE(error.empty());
  // Here the image is whole and the constants are cut to their first 0x20 bytes, so the error has
  // to speak of the constant table.
  std::vector<uint8_t> noItems(m.constants.begin(), m.constants.begin() + 0x20);
  EXPECT_FALSE(tools::DumpVyxMovie(m.image, noItems, out, &error));
  EXPECT_NE(error.find("outside the constant table"), std::string::npos) << error;
}

TEST(MovieText, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"shape 1\nwidget 2", "line 2: unknown line widget"},
      {"label \"x\"", "line 1: label before the first frame line"},
      {"shape 1\nshape 1", "line 2: character 1 defined twice"},
      {"shape 0", "line 1: expected a character id from 1 to 65535"},
      {"shape 1 bounds=1,2,3", "line 1: bounds takes 4 values"},
      {"shape 1 colour=3", "line 1: unknown key colour"},
      {"frame\n\n  actions {\n    Stop\n    Fly\n  }", "main timeline frame 0 item 0: line 5: unknown action Fly"},
      {"frame\n  actions {\n    Stop\n", "line 2: action block not closed"},
      {"sprite 2 {\n  frame\n", "line 1: block not closed"},
      {"button 2 {\n  action cond=0x200 {\n  }\n}", "line 2: key codes go in key=, not in cond="},
      {"frame\n  place depth=1 spin", "line 2: unknown place word spin"},
      {"movie version=12", "line 1: version takes a digit or none"},
      {"import \"a\" 3", "line 1: import \"movie\" \"symbol\" id"},
      {"frame\n  item 3", "line 2: item takes a type without a line of its own"},
  };
  for (const Case& c : cases) {
    tools::VyxMovieImage m;
    std::string error;
    EXPECT_FALSE(tools::BuildVyxMovieText(c.text, m, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

}  // namespace

namespace {

// Only the image is damaged; the constant table stays whole throughout.
TEST(RoundTrip, DumpOfDamagedMoviesStaysInsideTheBytes) {
  tools::VyxMovieImage m;
  std::string error, out;
  ASSERT_TRUE(tools::BuildVyxMovieText(kEverything, m, &error)) << error;
  // Every cut and every word overwritten with a large value: the dump answers, and reads
  // nothing outside the bytes it was given (the checked build would stop on such a read).
  for (size_t size = 0; size < m.image.size(); size += 3) {
    std::vector<uint8_t> cut(m.image.begin(), m.image.begin() + size);
    out.clear();
    bool dumped = tools::DumpVyxMovie(cut, m.constants, out, &error);
    // Asserted only when at least four bytes are gone. For an image of 100 bytes, the cut to 96
    // must fail, while the cut to 99 may give either result.
    if (size + 4 <= m.image.size()) {
      EXPECT_FALSE(dumped) << size;  // the last text is cut
    }
  }
  for (size_t at = 0; at + 4 <= m.image.size(); at += 4) {
    // The first value wraps past zero when 16 or more is added in 32 bits, the second is the
    // largest signed 32-bit number, and the third is an offset inside the image with only two
    // bytes left after it.
    for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu, uint32_t(m.image.size() - 2)}) {
      // A fresh copy for each value keeps the damage to one word at a time.
      std::vector<uint8_t> damaged = m.image;
      corelib::StoreBE<uint32_t>(damaged.data() + at, value);
      out.clear();
      tools::DumpVyxMovie(damaged, m.constants, out, &error);
    }
  }
}

}  // namespace
