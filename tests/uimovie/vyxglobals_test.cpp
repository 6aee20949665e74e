// The global functions of scripts (escape, unescape, isNaN, Boolean, setInterval, clearInterval),
// object creation by class name, enumeration, clip paths and the variables a game request
// returns, run from assembled frame actions of a shown movie.

#include <cstring>
#include <string>
#include <vector>

#include "members.h"
#include "movieshow.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxglobalfunctions_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxstring_local.h"

namespace {

using vyxtest::Rec;

using vyxtest::ExpectMembers;
using vyxtest::MemberOf;
using vyxtest::MemberText;
using vyxtest::ValueText;

// A call of `function` with `arguments` (movie-text items, the first argument first) whose result
// is stored in `result`.
std::string CallInto(const std::string& result, const std::string& function,
                     const std::vector<std::string>& arguments) {
  // The result name goes first, so it lies under everything the call consumes. Once CallFunction
  // has replaced its operands with the result, name and value lie in the order SetVariable takes.
  // An example: result "r3", function "escape" and the argument 12 give Push "r3", 12, 1,
  // "escape".
  std::string push = "Push \"" + result + "\"";
  // Arguments are pushed last to first, which leaves the first one nearest the top, just under the
  // count and the function name.
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) push += ", " + *it;
  push += ", " + std::to_string(arguments.size()) + ", \"" + function + "\"";
  return push + "\nCallFunction\nSetVariable\n";
}

// The closing brace is appended directly to `actions`, so a text that isn't empty must end with
// its own newline to keep the brace on a separate line.
std::string OneFrame(const std::string& actions, const char* version = "none") {
  return std::string("movie version=") + version + "\nframe\nactions {\n" + actions + "}\n";
}

class GlobalsTest : public vyxtest::ShownMovieTest {};

// One row of a table-driven test. `arguments` are movie-text items, so a string carries its own
// quotes; `expected` is compared with the text of the stored result.
struct Call {
  const char* function;
  std::vector<std::string> arguments;
  const char* expected;
};

// All calls run in one frame, each storing into its own variable r0, r1 and so on, so the checks
// after Show can name the failing row.
TEST_F(GlobalsTest, EscapeUnescapeAndBoolean) {
  const std::vector<Call> calls = {
      {"escape", {"\"a b\""}, "a%20b"},
      {"escape", {"\"x\\ny\""}, "x%0Ay"},
      {"escape", {"\"\\xc3-_.\""}, "%C3%2D%5F%2E"},
      {"escape", {"12"}, ""},
      {"escape", {}, ""},
      {"unescape", {"\"a+b%41\""}, "a bA"},
      {"unescape", {"\"%zz\""}, ""},
      {"unescape", {"\"%4a%4A\""}, "JJ"},
      // A '%' without two characters after it is copied; nothing past the text is read.
      {"unescape", {"\"ab%4\""}, "ab%4"},
      {"unescape", {"\"ab%\""}, "ab%"},
      // Without its argument unescape gives the empty text, whatever lies on the stack.
      {"unescape", {}, ""},
      {"Boolean", {"\"0\""}, "false"},
      {"Boolean", {"\"abc\""}, "false"},
      {"Boolean", {"\"2.5\""}, "true"},
      {"Boolean", {"true"}, "true"},
      {"Boolean", {"0"}, "false"},
      {"Boolean", {"0.5"}, "true"},
      {"Boolean", {"undefined"}, "false"},
      {"Boolean", {}, "undefined"},
  };
  std::string actions = "Push \"below\"\n";  // what an argument-less call must not read
  for (size_t i = 0; i < calls.size(); ++i) {
    actions += CallInto("r" + std::to_string(i), calls[i].function, calls[i].arguments);
  }
  // Pop takes off "below", which the calls above must have left in place. The last call is written
  // by hand because its argument comes from GetVariable on "_root", while CallInto emits a single
  // Push and can pass only literals.
  actions += "Pop\nPush \"clip\", \"_root\"\nGetVariable\nPush 1, \"Boolean\"\nCallFunction\nSetVariable\n";
  VyxCIH* root = Show(OneFrame(actions));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(MemberText(root, ("r" + std::to_string(i)).c_str()), calls[i].expected)
        << calls[i].function << " case " << i;
  }
  EXPECT_EQ(MemberText(root, "clip"), "true") << "Boolean of a clip";
}

class IsNaNTest : public vyxtest::ShownMovieTest, public ::testing::WithParamInterface<int> {};

// "12e5" counts as a number and "1e5" does not, a missing argument is not a number, and only the
// undefined argument depends on the movie's version.
TEST_P(IsNaNTest, TextsNothingAndUndefinedByVersion) {
  const int version = GetParam();
  std::string actions;
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"a", {"\"12e5\""}}, {"b", {"\"1e5\""}}, {"c", {}}, {"d", {"undefined"}}, {"e", {"7"}}, {"f", {"\"x\""}},
  };
  for (const auto& [name, arguments] : cases) actions += CallInto(name, "isNaN", arguments);
  VyxSetSwfVersion(0);  // the first movie placed since then sets it
  // The parameter 6 stands for a movie whose text says "none"; only 7 is written out as a version.
  VyxCIH* root = Show(OneFrame(actions, version == 7 ? "7" : "none"));
  EXPECT_EQ(MemberText(root, "a"), "false");
  EXPECT_EQ(MemberText(root, "b"), "true");
  EXPECT_EQ(MemberText(root, "c"), "true");
  EXPECT_EQ(MemberText(root, "d"), version == 7 ? "true" : "false");
  EXPECT_EQ(MemberText(root, "e"), "false");
  EXPECT_EQ(MemberText(root, "f"), "true");
}

INSTANTIATE_TEST_SUITE_P(Versions, IsNaNTest, ::testing::Values(6, 7));

TEST_F(GlobalsTest, NewArrayTakesALengthOrItsElements) {
  VyxCIH* root =
      Show(OneFrame("Push \"a\", 3, 1, \"Array\"\nNewObject\nSetVariable\n"
                    "Push \"b\", -1, 1, \"Array\"\nNewObject\nSetVariable\n"
                    "Push \"c\", 2, 1, 2, \"Array\"\nNewObject\nSetVariable\n"
                    "Push \"d\", 0, \"MovieClip\"\nNewObject\nSetVariable\n"));
  // The static_cast checks nothing at run time, so the type index of `a` is asserted before it is
  // first used as an array.
  auto array = [&](const char* name) { return static_cast<VyxArray*>(MemberOf(root, name)); };
  ASSERT_EQ(MemberOf(root, "a")->getVtblIndex(), uint32_t(kVyxTypeArray));
  EXPECT_EQ(array("a")->getLength(), 3);
  EXPECT_TRUE(array("a")->get(0)->isUndefined());
  ASSERT_EQ(array("b")->getLength(), 1) << "a negative length is an element";
  EXPECT_EQ(ValueText(array("b")->get(0)), "-1");
  // The operands were pushed as 2, 1 and then the count 2. The first argument is the one nearest
  // the count, so element 0 is 1 and element 1 is 2.
  ASSERT_EQ(array("c")->getLength(), 2);
  EXPECT_EQ(ValueText(array("c")->get(0)), "1");
  EXPECT_EQ(ValueText(array("c")->get(1)), "2");
  EXPECT_EQ(MemberOf(root, "d")->getVtblIndex(), uint32_t(kVyxTypeMovieClip));
}

TEST_F(GlobalsTest, EnumerationListsOwnMembersThenThePrototypesThenTheEndMark) {
  Show(OneFrame(""));
  auto* prototype = new VyxObject();
  auto* object = new VyxObject();
  // The test holds its own reference across the enumeration, which takes the object off the stack,
  // and gives it back with Release before Drain.
  object->AddRef();
  const QelStringC inherited("inherited"), own("own"), proto("__proto__");
  prototype->GetNativeHashVirtual()->Set(&inherited, gpUndefinedValue);
  object->GetNativeHashVirtual()->Set(&own, gpUndefinedValue);
  object->GetNativeHashVirtual()->Set(&proto, prototype);
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  interpreter.Push(object);
  interpreter._doEnumerate(nullptr, nullptr);
  std::vector<std::string> names;
  // Reading from the top down reverses the push order: the end mark was pushed first and the
  // prototype's names last. Each text is copied out before Pop lets go of its value.
  while (interpreter.StackCount() > 0) {
    names.push_back(interpreter.Top()->isUndefined() ? "(end)" : ValueText(interpreter.Top()));
    interpreter.Pop();
  }
  // Exactly three entries also shows that the object itself was consumed and that "__proto__" is
  // followed but not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"inherited", "own", "(end)"})) << "top first";
  object->Release();
  VyxActionInterpreter::Drain();
}

TEST_F(GlobalsTest, PathsOfClipsAndGeneratedNames) {
  VyxCIH* root = Show(OneFrame(""));
  auto* named = new VyxCIH(kVyxTypeCIHSprite, root, "name");
  named->setDepth(0x4001);
  auto* unnamed = new VyxCIH(kVyxTypeCIHSprite, named, "");
  // 0x4005 is 16389, the number that appears in the generated name below.
  unnamed->setDepth(0x4005);
  auto* level2 = VyxCIH::FromValue(_VyxGetAnimationAtLevel(2));
  auto* onLevel2 = new VyxCIH(kVyxTypeCIHSprite, level2, "name");
  QelStringC path;
  // getName2 writes the slash form: a clip on level 0 gets no level prefix, one on another level
  // does, and the root of level 0 is a bare slash.
  VyxActionInterpreter::getName2(named, path);
  EXPECT_STREQ(path.c_str(), "/name");
  VyxActionInterpreter::getName2(onLevel2, path);
  EXPECT_STREQ(path.c_str(), "_level2/name");
  VyxActionInterpreter::getName2(root, path);
  EXPECT_STREQ(path.c_str(), "/");
  // getName writes the dotted form and, for a clip without a name, makes one from its depth. That
  // changes the clip and its parent, so asking for a path is not a pure read.
  VyxActionInterpreter::getName(unnamed, path);
  EXPECT_STREQ(path.c_str(), "_level0.name.instance16389");
  VyxActionInterpreter::getName(unnamed, path);
  EXPECT_STREQ(path.c_str(), "_level0.name.instance16389") << "the generated name is kept";
  EXPECT_EQ(MemberOf(named, "instance16389"), unnamed) << "and entered in its parent";

  // '/a.b' is an absolute path from the root of level 0, wherever it is read.
  const QelStringC a("a"), b("b"), absolute("/a.b");
  auto* object = new VyxObject();
  root->GetNativeHashVirtual()->Set(&a, object);
  object->GetNativeHashVirtual()->Set(&b, VyxInteger::Create(42));
  // The lookup starts from a clip on level 2, so 42 can be found only by going to level 0's root,
  // then to `a`, then to its member `b`.
  EXPECT_EQ(ValueText(gVyxActionInterpreter.getVariable(onLevel2, nullptr, &absolute, 1, 1, 0)), "42");
  // These holders were made with `new` and not by a display list, so the test clears their GC root
  // itself.
  for (VyxCIH* holder : {unnamed, named, onLevel2}) holder->setGCRoot(0);
}

TEST_F(GlobalsTest, IntervalsPassTheirExtraArgumentsAndClearOnlyTimersTheyName) {
  // `f` pushes "got" twice and looks up one of them, so the name stays under the old value while
  // a, b and c are appended to it; each run therefore extends the text. In the calls, "f" is on
  // top when GetVariable runs, which makes the function the first argument and 100 the second.
  VyxCIH* root = Show(OneFrame(
      "DefineFunction \"f\" (\"a\", \"b\", \"c\") {\n"
      "  Push \"got\", \"got\"\n  GetVariable\n  Push \"a\"\n  GetVariable\n  Add2\n  Push \"b\"\n  GetVariable\n"
      "  Add2\n  Push \"c\"\n  GetVariable\n  Add2\n  SetVariable\n}\n"
      "Push \"got\", \"\"\nSetVariable\n"
      "Push \"id\", \"z\", \"y\", \"x\", 100, \"f\"\nGetVariable\nPush 5, \"setInterval\"\nCallFunction\nSetVariable\n"
      // Eight extra arguments: the timer keeps six.
      "Push \"many\", \"8\", \"7\", \"6\", \"5\", \"4\", \"3\", \"2\", \"1\", 100, \"f\"\nGetVariable\nPush 10, "
      "\"setInterval\"\nCallFunction\n"
      "SetVariable\n"
      "Push \"none\", undefined, 1, \"setInterval\"\nCallFunction\nSetVariable\n"
      // Ids outside the table and a missing id clear nothing.
      "Push 9999, 1, \"clearInterval\"\nCallFunction\nPop\n"
      "Push -1, 1, \"clearInterval\"\nCallFunction\nPop\n"
      "Push 0, \"clearInterval\"\nCallFunction\nPop\n"));
  EXPECT_EQ(MemberText(root, "id"), "0");
  EXPECT_EQ(MemberText(root, "many"), "1");
  // 0 is also the first timer's id, so it is the count of two below that shows no third timer was
  // made. The same count shows that the three clearInterval calls left both timers alone.
  EXPECT_EQ(MemberText(root, "none"), "0") << "an undefined function makes no timer";
  EXPECT_EQ(gpPool->ActiveTimers(), 2);
  VyxUpdate(99);
  EXPECT_EQ(MemberText(root, "got"), "") << "not yet";
  // The argument is time since the last call: 99 + 66 = 165, past the interval of 100 and short of
  // 200. Each timer fires once, the first giving "xyz" and the second "123".
  VyxUpdate(66);
  EXPECT_EQ(MemberText(root, "got"), "xyz123") << "each timer passes its first three arguments";
  // Firing does not use a timer up; both stay active for the next interval.
  EXPECT_EQ(gpPool->ActiveTimers(), 2);
}

TEST_F(GlobalsTest, ClearIntervalFreesTheTimerItNames) {
  VyxCIH* root =
      Show(OneFrame("DefineFunction \"f\" () {\n}\n"
                    "Push \"id\", 100, \"f\"\nGetVariable\nPush 2, \"setInterval\"\nCallFunction\nSetVariable\n"
                    "Push \"id\"\nGetVariable\nPush 1, \"clearInterval\"\nCallFunction\nPop\n"));
  EXPECT_EQ(MemberText(root, "id"), "0");
  // The variable `id` still holds 0 after the clear, so the pool's count is what shows the timer
  // gone.
  EXPECT_EQ(gpPool->ActiveTimers(), 0);
}

// The game's reply to a variable request.
std::string* gRequestedName = nullptr;
// A plain function pointer can carry no state, so the requested name goes out through
// gRequestedName, which must point at a live string whenever this is called.
char* Reply(const char* url) {
  *gRequestedName = url;
  static const char kReply[] = "name=Big%20One&lives=3&=ignored&broken&after=no";
  // sizeof counts the ending zero, so the copy is a complete C string. The block is handed to the
  // caller and not freed here.
  char* reply = static_cast<char*>(gVyxFuncs.memAlloc(sizeof kReply));
  std::memcpy(reply, kReply, sizeof kReply);
  return reply;
}

TEST_F(GlobalsTest, LoadedVariablesStopAtAPairWithoutEquals) {
  std::string requested;
  gRequestedName = &requested;
  // The callback has to be in place before Show, because the frame's actions make the request
  // while Show runs.
  gVyxFuncs.loadVariables = Reply;
  VyxCIH* root = Show(OneFrame("Push \"profile:get\", \"_root\"\nGetUrl2\n"));
  EXPECT_EQ(requested, "profile:get");
  EXPECT_EQ(MemberText(root, "name"), "Big One");
  EXPECT_EQ(MemberText(root, "lives"), "3");
  EXPECT_EQ(MemberOf(root, "after"), nullptr) << "decoding stops at 'broken'";
  gRequestedName = nullptr;
}

TEST(UrlCodec, DecodesPairsUpToTheNextAmpersand) {
  // This test has no fixture, so it installs the recorder, the function table and the string
  // callbacks itself, and takes the last two away at the end.
  vyxtest::Rec() = vyxtest::Recorder();
  gVyxFuncs = vyxtest::RecordingTable();
  QelStringC::sVyxCallbacks = &gVyxFuncs;
  {
    // The strings live in an inner scope so that they are destroyed while the callbacks are still
    // set, and before the live blocks are counted.
    QelStringC name, value;
    const char* text = "a=b=c&x";
    const char* next = urlDecode(text, name, value);
    // The '&' is at index 5, so decoding resumes at 6, on "x". That rest has no '=', and the next
    // call returns null.
    EXPECT_EQ(next, text + 6);
    EXPECT_STREQ(name.c_str(), "a=b") << "split at the last '='";
    EXPECT_STREQ(value.c_str(), "c");
    EXPECT_EQ(urlDecode(next, name, value), nullptr);
    EXPECT_EQ(isFSCommand("FSCommand:quit"), 1);
    EXPECT_EQ(isFSCommand("fscommand:quit"), 0);
  }
  QelStringC::sVyxCallbacks = nullptr;
  gVyxFuncs = VyxUserFunctions();
  EXPECT_EQ(vyxtest::LiveBlocks(), 0u);
}

}  // namespace
