// Timelines of an assembled movie resolved in place and unresolved again: labels map to their
// frames, every offset becomes an address, and unresolving gives back the assembler's bytes,
// run init actions included.

#include "uimovie/vyxmovie_local.h"

#include <string>
#include <vector>

#include "scriptrun.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxmoviecheck.h"

namespace {

using MovieTest = vyxtest::ScriptTest;

const char* const kTimelines = R"(movie
sprite 1 {
  frame
  actions {
    Push "in sprite"
  }
}
frame
label "start"
actions {
  Push "x", 1
  SetVariable
}
place depth=1 char=1 name="clip" {
  event 1 {
    Push "clip event"
  }
}
init 1 {
  Push "init"
}
item 77
frame
label "second"
)";

TEST_F(MovieTest, TimelinesResolveAndUnresolveToTheirStoredBytes) {
  tools::VyxMovieImage built;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText(kTimelines, built, &error)) << error;
  ArenaMovie placed(built);
  const std::vector<uint8_t> stored(placed.image(), placed.image() + placed.imageSize());
  const VyxConstFile constFile{placed.constants(), uint32_t(placed.constantsSize())};
  ASSERT_EQ(VyxCheckMovie(placed.image(), uint32_t(placed.imageSize()), constFile), nullptr);

  VyxImageWords image(placed.image(), uint32_t(placed.imageSize()));
  const uint32_t sprite = built.fields.at("char1") + kVyxMovieTimeline;
  const uint32_t main = built.fields.at("main") + kVyxMovieTimeline;
  int counter = 0;
  // Streams in fix-up order: characters by id, the movie itself (0) first.
  ASSERT_TRUE(VyxMovie::resolve(image, main, &constFile, &counter));
  ASSERT_TRUE(VyxMovie::resolve(image, sprite, &constFile, &counter));
  EXPECT_EQ(counter, 5) << "one per list item";

  VyxNativeHash* labels = VyxMovie::Labels(image, main);
  ASSERT_NE(labels, nullptr);
  const QelStringC start("START"), second("second");
  EXPECT_EQ(Text(labels->Lookup(&start)), "0");
  EXPECT_EQ(Text(labels->Lookup(&second)), "1");
  EXPECT_EQ(VyxMovie::Labels(image, sprite)->GetFirstItem(), nullptr);

  // Frame 0's fourth item is the init action; running it negates its id.
  const uint32_t frames = image.OffsetAt(main + 4);
  const uint32_t items = image.OffsetAt(frames + 4);
  const uint32_t place = image.OffsetAt(items + 8);
  EXPECT_STREQ(image.Pointer<const char>(place + 4 + kVyxPlaceName), "clip");
  const uint32_t init = image.OffsetAt(items + 12);
  ASSERT_EQ(image.Stored(init), uint32_t(kVyxControlInitAction));
  image.SetStored(init + 4, uint32_t(-1));
  // The first frame's action stream runs as resolved.
  RunFrame(image.Pointer<const unsigned char>(image.OffsetAt(items + 4) + 4), MakeHolder(kVyxTypeCIHMovie));

  int again = 0;
  VyxMovie::unresolve(image, main, &again);
  VyxMovie::unresolve(image, sprite, &again);
  EXPECT_EQ(again, counter);
  EXPECT_EQ(std::vector<uint8_t>(placed.image(), placed.image() + placed.imageSize()), stored);
}

}  // namespace
