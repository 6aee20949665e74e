// Script functions called from game code: on level 0 or on a holder named by a path, texts as
// arguments with the first on top, the result written as text cut to the caller's capacity,
// and the stack left as it was.

#include <string>

#include "movieshow.h"
#include "scriptrun.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxruntimestate.h"

namespace {

// Frame actions that define "join", which gives its two arguments joined.
const std::string kDefineJoin = R"(actions {
  DefineFunction "join" ("a", "b") {
    PushStringGetVar "a"
    PushStringGetVar "b"
    StringAdd
    Return
  }
)";

class CallFunctionTest : public vyxtest::ScriptTest {};

TEST_F(CallFunctionTest, TextArgumentsInAndTheResultOutCutToItsCapacity) {
  const auto& movie = LoadMovie("frame\n" + kDefineJoin + R"(  Push "called"
  Push "yes"
  SetVariable
}
)");
  VyxCIH* level0 = MakeHolder(kVyxTypeCIHMovie);
  VyxCIH* clip = MakeHolder(kVyxTypeCIHSprite, level0, "clip");
  RunFrame(movie.streams[0], level0);
  SetMember(clip, "join", Member(level0, "join"));
  vyxtest::SetLevel(0, level0);
  const int before = gVyxActionInterpreter.StackCount();

  char result[32] = "stale";
  VyxCallFunction("join", result, sizeof result, nullptr, 2, "ab", "cd");
  EXPECT_STREQ(result, "abcd");
  VyxCallFunction("join", result, 5, nullptr, 2, "abc", "defgh");
  EXPECT_STREQ(result, "abcd") << "cut and terminated";
  VyxCallFunction("join", result, sizeof result, "clip", 2, "x", "y");
  EXPECT_STREQ(result, "xy");
  VyxCallFunction("join", nullptr, 0, nullptr, 0);
  VyxCallFunction("nothing", result, sizeof result, nullptr, 1, "a");
  EXPECT_STREQ(result, "") << "a name that is no function gives undefined";
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), before);
  VyxActionInterpreter::Drain();
}

TEST_F(CallFunctionTest, WithoutLevel0NothingIsCalled) {
  char result[8] = "stale";
  VyxCallFunction("join", result, sizeof result, nullptr, 1, "a");
  EXPECT_STREQ(result, "");
}

}  // namespace

namespace {

class CallFunctionOnAMovieTest : public vyxtest::ShownMovieTest {};

TEST_F(CallFunctionOnAMovieTest, TheGameCallsAFunctionOfThePlayingMovie) {
  char result[8] = "stale";
  VyxCallFunction("join", result, sizeof result, nullptr, 2, "a", "b");
  EXPECT_STREQ(result, "") << "no movie yet: the call finds no function";
  Show("movie duration=40\nsprite 2 {\nframe\n}\nframe\nplace depth=1 char=2 name=\"clip\"\n" + kDefineJoin +
       R"(  Push "/clip:join"
  PushStringGetVar "join"
  SetVariable
}
frame
)");
  VyxUpdate(40);
  VyxCallFunction("join", result, 5, nullptr, 2, "abc", "defgh");
  EXPECT_STREQ(result, "abcd") << "cut and terminated";
  VyxCallFunction("join", result, sizeof result, "clip", 2, "x", "y");
  EXPECT_STREQ(result, "xy");
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  VyxShutdown(0);
  VyxCallFunction("join", result, sizeof result, nullptr, 2, "a", "b");
  EXPECT_STREQ(result, "") << "nothing is called once the runtime stopped";
}

}  // namespace
