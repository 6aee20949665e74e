/*
 * Builds a small movie from text, dumps it and builds the dump again, expecting the same image and
 * constants from both builds. Each step feeds the next, so the first one that fails ends the test
 * and shows its error.
 */
#include <gtest/gtest.h>

#include "writers/vyxdump.h"
#include "writers/vyxmovietext.h"

TEST(Smoke, Dump) {
  const char* text = R"(
movie version=7 duration=40
shape 1 bounds=0,0,100,50
edittext 2 bounds=0,0,100,20 font=3 align=1 color=0xff102030 size=14 words=1,0,5 text="hi" var="$score"
font 3 name="Sans" glyphs=1,1
button 4 {
  record states=0xf char=1 word=2 matrix=1,0,0,1,5,6
  action cond=0x8 key=13 {
    Play
  }
  sounds 0,6,0,0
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
stext 10 bounds=0,0,10,10 {
  text font=3 x=1 y=2 height=12 glyphs=0:10,1:-12
}
frame
  label "start"
  place depth=16385 char=5 name="clip" clipdepth=16390 {
    event 0x2 {
      Push "a", 1, 2.5, true, undefined, r:3, pool:2
      PushByte 3
      PushFloat 1.5
    }
  }
  actions {
  top:
    DefineFunction2 "f" regs=3 flags=0x2a (r:1 "x", r:2 "y") {
      Try "e" {
        With {
          BranchIfFalse top
        }
      } catch {
        Return
      } finally {
        Push "a"
      }
    }
    GetUrl "FSCommand:quit", none
    BranchAlways top
  }
  remove 16385
  background 0xff336699
  startsound 6
  init 5 {
    DefineFunction "g" ("a") {
      Push 1
    }
  }
  item 9
import "lib" "Sym" 11
export "__Packages.Foo" 5
)";
  tools::VyxMovieImage movie;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText(text, movie, &error)) << error;
  std::string out;
  ASSERT_TRUE(tools::DumpVyxMovie(movie.image, movie.constants, out, &error)) << error;
  // Printed before the second build, so the dump can be read in the test's output even when that
  // build rejects it.
  std::printf("%s\n", out.c_str());
  tools::VyxMovieImage again;
  ASSERT_TRUE(tools::BuildVyxMovieText(out, again, &error)) << error;
  // Image and constants are compared separately, because actions can match while the table they
  // refer to differs.
  EXPECT_EQ(movie.image, again.image);
  EXPECT_EQ(movie.constants, again.constants);
}
