// Timeline and clip actions and the MovieClip members, run from assembled frame actions of a
// shown movie: frame navigation, the current target, properties by number and by name, dragging,
// URLs, trace, and the MovieClip methods.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "members.h"
#include "movieshow.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxlinker_local.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxstring_local.h"

namespace {

using vyxtest::Rec;

using vyxtest::ExpectMembers;
using vyxtest::MemberOf;
using vyxtest::MemberText;

// The cast is unchecked: the holder must really hold a sprite instance. A null holder gives null.
VyxCharacterSpriteInstBase* Sprite(VyxCIH* holder) {
  return holder ? static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance()) : nullptr;
}

// `result` = object.method(arguments...), the arguments written as movie-text items.
std::string Method(const std::string& result, const std::string& object, const std::string& method,
                   const std::vector<std::string>& arguments) {
  // The result name goes in first and so lies deepest, where the last SetVariable finds it under
  // the returned value. Arguments are pushed last first, then their count, then the object.
  // Method("s", "clip", "swapDepths", {"5"}) pushes "s", 5, 1, "clip". Text arguments must bring
  // their own quotes; a bare 5 is a number.
  std::string text = "Push \"" + result + "\"";
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) text += ", " + *it;
  text += ", " + std::to_string(arguments.size()) + ", \"" + object + "\"\nGetVariable\n";
  return text + "Push \"" + method + "\"\nCallMethod\nSetVariable\n";
}

// `name` = the value of the variable `path`.
std::string Read(const std::string& name, const std::string& path) {
  // GetVariable replaces only the path on top with its value, so the name below it is ready for
  // SetVariable.
  return "Push \"" + name + "\", \"" + path + "\"\nGetVariable\nSetVariable\n";
}

// `result` = object.method(the value of `argument`).
std::string MethodOnValue(const std::string& result, const std::string& object, const std::string& method,
                          const std::string& argument) {
  // The argument is looked up before the count and the object are pushed, so the method receives
  // the variable's value and not its name as text. The hit tests depend on this difference.
  return "Push \"" + result + "\", \"" + argument + "\"\nGetVariable\nPush 1, \"" + object +
         "\"\nGetVariable\nPush \"" + method + "\"\nCallMethod\nSetVariable\n";
}

// The item is inserted as it stands, so a number is written bare and a text needs its own quotes.
// The path may be dotted, as in "clip._x".
std::string Write(const std::string& path, const std::string& item) {
  return "Push \"" + path + "\", " + item + "\nSetVariable\n";
}

// A three-frame sprite (id 1) labelled "menu" on its second frame that stops on its first, a
// 100 x 20 shape (id 2) in it,
// placed as "clip" at depth 1 on the first frame of the main timeline; the main timeline's second
// frame runs `actions` and stops.
std::string ClipMovie(const std::string& actions, const std::string& extra = "", const char* version = "none") {
  // The extra text stands before the main timeline's first frame, which is where the tests put
  // their exports. The actions must end in a line break, because the closing Stop follows them
  // directly; that Stop keeps the main timeline on its second frame during later updates.
  return std::string("movie version=") + version +
         "\nshape 2 bounds=0,0,100,20\n"
         "sprite 1 {\n  frame\n  place depth=1 char=2\n  actions {\n    Stop\n  }\n  frame\n  label \"menu\"\n  "
         "frame\n}\n" +
         extra +
         "frame\nplace depth=1 char=1 name=\"clip\"\n"
         "frame\nactions {\n" +
         actions + "Stop\n}\n";
}

// Scripts leave their results in variables of the root or the clip, and the tests read those after
// the update. Tests that must change something between the first and the second frame call Show
// and VyxUpdate themselves instead of Run.
class TimelineTest : public vyxtest::ShownMovieTest {
 protected:
  // Shows the movie and runs the main timeline's second frame.
  VyxCIH* Run(const std::string& text) {
    VyxCIH* root = Show(text);
    // Show has already put the first frame up, so "clip" exists when this update runs the actions
    // that name it.
    VyxUpdate(33);
    return root;
  }
};

TEST_F(TimelineTest, GotoFrame2JumpsToALabelAndPlaysAndOnlyPopsForAMissingOne) {
  // In the second jump the label lies above "x" and "kept". The pair reaches SetVariable intact
  // only if GotoFrame2 pops exactly one value, even when the label is not found.
  VyxCIH* root =
      Run(ClipMovie("SetTarget \"clip\"\n"
                    "Push \"menu\"\nGotoFrame2 1\n"
                    "Push \"x\", \"kept\", \"nolabel\"\nGotoFrame2 0\nSetVariable\n"
                    "SetTarget \"\"\n"
                    "Push \"y\", \"root\"\nSetVariable\n"));
  VyxCIH* clip = Child(root, 1);
  ASSERT_NE(clip, nullptr);
  // getCurrentFrame counts from 0, so the second frame is 1 here, while _currentframe in scripts
  // counts from 1.
  EXPECT_EQ(Sprite(clip)->getCurrentFrame(), 1);
  // The clip had stopped itself on its first frame, so it plays because of the first jump. The
  // later jump with operand 0 finds no label and does not stop it.
  EXPECT_TRUE(Sprite(clip)->isPlaying());
  EXPECT_EQ(MemberText(clip, "x"), "kept") << "set under the tell-target, one value popped";
  EXPECT_EQ(MemberText(root, "y"), "root") << "'' ends the tell-target";
}

TEST_F(TimelineTest, NextFrameAdvancesAndStopsAPlayingClip) {
  VyxCIH* root = Show(
      "movie\nsprite 3 {\n  frame\n  actions {\n    NextFrame\n  }\n  frame\n  frame\n}\n"
      "frame\nplace depth=1 char=3 name=\"c\"\nframe\n");
  // Two updates leave time to run on to the third frame. A clip still at index 1 afterwards must
  // have been stopped by NextFrame.
  VyxUpdate(33);
  VyxUpdate(33);
  VyxCIH* c = Child(root, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Sprite(c)->getCurrentFrame(), 1);
  EXPECT_FALSE(Sprite(c)->isPlaying());
}

TEST_F(TimelineTest, SetTargetDotsGoUpOneLevelOnly) {
  // An inner sprite inside the clip sets a variable under '../..'.
  const std::string inner =
      "sprite 3 {\n  frame\n  actions {\n    SetTarget \"../..\"\n    Push \"a\", 1\n    SetVariable\n"
      "    SetTarget \"\"\n    Push \"b\", 2\n    SetVariable\n  }\n}\n"
      "sprite 4 {\n  frame\n  place depth=1 char=3 name=\"inner\"\n}\n";
  // The nesting is root, clip, inner. Going up two levels from inner would reach the root, so the
  // variable "a" tells which level '../..' really names.
  VyxCIH* root = Show("movie\n" + inner + "frame\nplace depth=1 char=4 name=\"clip\"\n");
  VyxCIH* clip = Child(root, 1);
  VyxCIH* innerClip = Child(clip, 1);
  ASSERT_NE(innerClip, nullptr);
  EXPECT_EQ(MemberText(clip, "a"), "1") << "one level up";
  EXPECT_EQ(MemberOf(root, "a"), nullptr);
  // An empty target returns to the sprite that runs the actions, not to the root.
  EXPECT_EQ(MemberText(innerClip, "b"), "2");
}

TEST_F(TimelineTest, PropertiesByNumber) {
  // Each read leaves its value above a variable name. The refused read of 22 must still push
  // something, or SetVariable would not find its pair; it pushes undefined.
  VyxCIH* root =
      Run(ClipMovie("Push \"n\", \"clip\", 13\nGetProperty\nSetVariable\n"
                    "Push \"clip\", 6, 50\nSetProperty\n"
                    "Push \"f\", \"clip\", 4\nGetProperty\nSetVariable\n"
                    // Numbers outside the table are refused.
                    "Push \"p\", \"clip\", 22\nGetProperty\nSetVariable\n"
                    "Push \"clip\", -1, 5\nSetProperty\n"
                    "Push \"clip\", 22, 5\nSetProperty\n"));
  VyxCIH* clip = Child(root, 1);
  EXPECT_EQ(MemberText(root, "n"), "clip");
  // The script value is a percentage: 50 becomes the factor 0.5.
  EXPECT_FLOAT_EQ(clip->getCXForm().multiply[0], 0.5f);
  EXPECT_EQ(MemberText(root, "f"), "1") << "the clip stopped on its first frame";
  EXPECT_EQ(MemberText(root, "p"), "undefined");
  int refused = 0;
  // Counts the reports of refused numbers: one read of 22 and the writes to -1 and 22 make three.
  for (const std::string& line : Rec().lines) refused += line.find("outside 0-21") != std::string::npos;
  EXPECT_EQ(refused, 3);
}

TEST_F(TimelineTest, StartDragMoviePopsSevenWithAConstraintAndThreeWithout) {
  // From the top the first action finds the clip, lock 0, constraint flag 1, then bottom 4, right
  // 3, top 2 and left 1. The pair "x", "kept" below is stored correctly only if exactly these
  // seven are popped.
  VyxCIH* root = Show(
      "movie\nsprite 1 {\n  frame\n}\n"
      "frame\nplace depth=1 char=1 name=\"clip\"\n"
      "frame\nactions {\n  Push \"x\", \"kept\", 1, 2, 3, 4, 1, 0, \"clip\"\n  StartDragMovie\n  SetVariable\n}\n"
      "frame\nactions {\n  Push \"y\", \"kept\", true, 1, \"clip\"\n  StartDragMovie\n  SetVariable\n  Stop\n}\n");
  VyxCIH* clip = Child(root, 1);
  // The clip is moved off the origin before the drag starts; at the origin the offsets of lock 0
  // and lock 1 could not be told apart.
  clip->getMatrix().tx = 30;
  clip->getMatrix().ty = 40;
  VyxUpdate(33);
  EXPECT_EQ(MemberText(root, "x"), "kept") << "seven values popped";
  EXPECT_EQ(gpPool->dragTarget, clip);
  EXPECT_TRUE(gpPool->dragConstrained);
  EXPECT_EQ(gpPool->dragConstraint.left, 1);
  EXPECT_EQ(gpPool->dragConstraint.top, 2);
  EXPECT_EQ(gpPool->dragConstraint.right, 3);
  EXPECT_EQ(gpPool->dragConstraint.bottom, 4);
  EXPECT_EQ(gpPool->dragOffsetX, -30) << "lock 0: the clip keeps its distance to the pointer";
  EXPECT_EQ(gpPool->dragOffsetY, -40);
  // This update runs the third frame, whose drag replaces the one still active.
  VyxUpdate(33);
  EXPECT_EQ(MemberText(root, "y"), "kept") << "a boolean constraint flag: three values popped";
  EXPECT_FALSE(gpPool->dragConstrained);
  // The left edge of 1 from the first drag must not remain once a drag without a constraint
  // begins.
  EXPECT_EQ(gpPool->dragConstraint.left, -9999);
  EXPECT_EQ(gpPool->dragOffsetX, 0) << "lock 1: dragged by its origin";
}

TEST_F(TimelineTest, GetUrlSendsCommandsAndLoadsMovies) {
  // Static, because the lambda below captures nothing and could not reach an ordinary local. It is
  // cleared since a static keeps its contents if the test is repeated.
  static std::vector<std::pair<std::string, std::string>> commands;
  commands.clear();
  gVyxFuncs.fsCommand = [](const char* command, const char* arguments) { commands.emplace_back(command, arguments); };
  // The prefix of 10 characters and 1100 more make 1110, beyond the limit of 1024 named in the
  // report.
  const std::string longUrl = "FSCommand:" + std::string(1100, 'x');
  VyxCIH* root =
      Run(ClipMovie("GetUrl \"FSCommand:quit\", \"now\"\n"
                    "GetUrl \"" +
                    longUrl +
                    "\", \"now\"\n"
                    "Push \"FSCommand:save\", \"slot1\"\nGetUrl2\n"
                    "Push \"menu.SWF\", \"clip\"\nGetUrl2\n"));
  // Only two commands arrive: the overlong one is dropped whole, not cut short, and the actions
  // after it still run.
  EXPECT_EQ(commands, (std::vector<std::pair<std::string, std::string>>{{"quit", "now"}, {"save", "slot1"}}));
  ASSERT_EQ(m_game.requests.size(), 1u);
  // The extension is matched in any case and removed before the game is asked for the movie.
  EXPECT_STREQ(m_game.requests[0]->m_name.c_str(), "menu");
  VyxCIH* clip = Child(root, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_NE(gpLinker->EntryFor(clip), nullptr);
  // The holder stays in its place at depth 1 but has become a bare one while the request is still
  // open.
  EXPECT_EQ(clip->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  int refused = 0;
  for (const std::string& line : Rec().lines) refused += line.find("1024") != std::string::npos;
  EXPECT_EQ(refused, 1);
}

TEST_F(TimelineTest, GetUrl2WithAnEmptyUrlUnloadsTheTarget) {
  VyxCIH* root = Show(ClipMovie("Push \"\", \"clip\"\nGetUrl2\n", "", "none"));
  VyxCIH* clip = Child(root, 1);
  // The load is started between the two frames, so the script's GetUrl2 meets an entry that is
  // still pending.
  gpLinker->Load("menu", "_level0.clip");
  ASSERT_NE(gpLinker->EntryFor(clip), nullptr);
  m_game.requests.clear();
  VyxUpdate(33);
  EXPECT_EQ(gpLinker->EntryFor(clip), nullptr) << "the pending load is dropped";
  // Dropping the entry does not bring the old sprite back; the holder stays bare.
  EXPECT_EQ(clip->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
}

// The parameter is the version to test: 7 is written into the movie, while 6 makes a movie that
// states none.
class TraceTest : public vyxtest::ShownMovieTest, public ::testing::WithParamInterface<int> {};

TEST_P(TraceTest, UndefinedPrintsByVersion) {
  const int version = GetParam();
  VyxSetSwfVersion(0);  // the first movie placed since then sets it
  Show(std::string("movie version=") + (version == 7 ? "7" : "none") +
       "\nframe\nactions {\n  Push undefined\n  Trace\n  Push \"text\"\n  Trace\n}\n");
  std::vector<std::string> traces;
  for (const std::string& line : Rec().lines) {
    // Only lines that begin with the prefix count, so other log output cannot disturb the
    // comparison.
    if (line.rfind("VyxTrace: ", 0) == 0) traces.push_back(line);
  }
  // Before version 7 undefined prints as an empty text, yet the line itself is still written. The
  // second trace shows that ordinary text is the same in both versions.
  EXPECT_EQ(traces,
            (std::vector<std::string>{version == 7 ? "VyxTrace: undefined\n" : "VyxTrace: \n", "VyxTrace: text\n"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, TraceTest, ::testing::Values(6, 7));

class MovieClipTest : public TimelineTest {};

TEST_F(MovieClipTest, PropertiesReadAndWriteInTheirUnits) {
  // All reads and writes run in one action block. Each read copies the value into its own root
  // variable at that moment, so w1, w2 and r1 to r3 keep the intermediate states that later writes
  // replace.
  VyxCIH* root = Run(
      ClipMovie(Read("alpha", "clip._alpha") + Read("visible", "clip._visible") + Read("frame", "clip._currentframe") +
                Read("total", "clip._totalframes") + Read("width", "clip._width") + Read("height", "clip._height") +
                Write("clip._width", "-3") + Read("w1", "clip._xscale") + Write("clip._width", "0") +
                Read("w2", "clip._xscale") + Write("clip._height", "40") + Read("h", "clip._yscale") +
                Write("clip._rotation", "270") + Read("r1", "clip._rotation") + Write("clip._rotation", "-270") +
                Read("r2", "clip._rotation") + Write("clip._rotation", "540") + Read("r3", "clip._rotation") +
                Write("clip._alpha", "50") + Read("name", "clip._name") + Read("target", "clip._target") +
                Read("url", "clip._url") + Read("geturl", "clip.getURL") + Read("interval", "clip.setInterval")));
  VyxCIH* clip = Child(root, 1);
  EXPECT_EQ(MemberText(root, "alpha"), "100");
  EXPECT_EQ(MemberOf(root, "visible")->getVtblIndex(), uint32_t(kVyxTypeFloat)) << "a number, not a Boolean";
  EXPECT_EQ(MemberText(root, "visible"), "1");
  EXPECT_EQ(MemberText(root, "frame"), "1");
  EXPECT_EQ(MemberText(root, "total"), "3");
  EXPECT_EQ(MemberText(root, "width"), "100");
  EXPECT_EQ(MemberText(root, "height"), "20");
  EXPECT_EQ(MemberText(root, "w1"), "100") << "a negative width changes nothing";
  // The scale is a percentage: 100 times 0.0001 is 0.01. It does not become 0, so a scale can
  // still be computed from the width later.
  EXPECT_FLOAT_EQ(MemberOf(root, "w2")->toFloat(), 0.01f) << "width 0 is 0.0001 of the current width";
  // The shape is 20 high, so a height of 40 means a scale of 200 percent.
  EXPECT_FLOAT_EQ(MemberOf(root, "h")->toFloat(), 200.0f);
  // 270 and 540 each come back less 360, as -90 and 180. In the other direction nothing is added:
  // -270 reads as -270.
  EXPECT_FLOAT_EQ(MemberOf(root, "r1")->toFloat(), -90.0f);
  EXPECT_FLOAT_EQ(MemberOf(root, "r2")->toFloat(), -270.0f);
  EXPECT_FLOAT_EQ(MemberOf(root, "r3")->toFloat(), 180.0f);
  EXPECT_FLOAT_EQ(clip->getCXForm().multiply[0], 0.5f);
  EXPECT_EQ(MemberText(root, "name"), "clip");
  // The two paths differ in form: _target uses slashes and leaves out the level, _url uses dots
  // and begins with it.
  EXPECT_EQ(MemberText(root, "target"), "/clip");
  EXPECT_EQ(MemberText(root, "url"), "_level0.clip");
  EXPECT_EQ(MemberText(root, "geturl"), "undefined") << "getURL is no member of clips";
  // Compared by pointer: the clip hands out the shared built-in function object and not one of its
  // own.
  EXPECT_EQ(MemberOf(root, "interval"), static_cast<VyxValue*>(gpCBsetInterval));
}

TEST_F(MovieClipTest, FrameMethodsDepthsAndAttachedClips) {
  // The steps build on each other: f1 shows that the frame from before survives a missing label,
  // and swapDepths needs "att" at depth 5 to have something to change places with. The movie
  // exports "linked" but the script asks for "Linked", so linkage names match without regard to
  // case.
  VyxCIH* root = Run(ClipMovie(
      Method("g", "clip", "gotoAndStop", {"0"}) + Read("f0", "clip._currentframe") +
          Method("g", "clip", "gotoAndStop", {"\"nolabel\""}) + Read("f1", "clip._currentframe") +
          Method("g", "clip", "gotoAndPlay", {"\"menu\""}) + Read("f2", "clip._currentframe") +
          Method("g", "clip", "stop", {}) + Method("att", "_root", "attachMovie", {"\"Linked\"", "\"att\"", "5"}) +
          Method("d0", "clip", "getDepth", {}) + Method("d1", "att", "getDepth", {}) +
          Method("s", "clip", "swapDepths", {"5"}) + Method("d2", "clip", "getDepth", {}) +
          Method("d3", "att", "getDepth", {}) + Method("none", "_root", "attachMovie", {"\"absent\"", "\"x\"", "6"}),
      "export \"linked\" 1\n"));
  // Script depths are the stored depths less 0x4000 (16384). File depth 1 therefore reads as 1 -
  // 16384 = -16383, and script depth 5 is stored as 0x4005.
  ExpectMembers(root, {{"f0", "1", "gotoAndStop(0) does nothing"},
                       {"f1", "1", "a missing label does nothing"},
                       {"f2", "2"},
                       {"d0", "-16383", "a timeline instance at file depth 1"},
                       {"d1", "5"},
                       {"d2", "5", "swapped"},
                       {"d3", "-16383"},
                       {"none", "undefined", "no export of that name"}});
  // The display list must agree with what getDepth reported: the clip now sits at 0x4005 and the
  // attached one at file depth 1.
  EXPECT_EQ(Child(root, 0x4005), MemberOf(root, "clip"));
  EXPECT_EQ(Child(root, 1), MemberOf(root, "att"));
}

TEST_F(MovieClipTest, HitTestsAndBounds) {
  // Both clips show the same 100 x 20 shape. With "att" at x 100 they span 0 to 100 and 100 to 200
  // and share an edge; at 101 there is a gap. The point 150, 10 then lies inside "att" but outside
  // "clip", so it also shows that only the called clip is tested.
  VyxCIH* root = Run(ClipMovie(
      Method("att", "_root", "attachMovie", {"\"linked\"", "\"att\"", "5"}) + Write("att._x", "100") +
          MethodOnValue("self", "clip", "hitTest", "clip") + Method("text", "clip", "hitTest", {"\"clip\""}) +
          MethodOnValue("edge", "clip", "hitTest", "att") + Write("att._x", "101") +
          MethodOnValue("apart", "clip", "hitTest", "att") + Method("in", "clip", "hitTest", {"50", "10", "true"}) +
          Method("out", "clip", "hitTest", {"150", "10", "true"}) + Write("clip._x", "100") + Write("clip._y", "50") +
          Method("b", "clip", "getBounds", {}) + Read("xMin", "b.xMin") + Read("xMax", "b.xMax") +
          Read("yMin", "b.yMin") + Read("yMax", "b.yMax"),
      "export \"linked\" 1\n"));
  // Before getBounds the clip was moved to 100, 50, so it covers 100 to 200 and 50 to 70. Taking
  // its position off gives 0 to 100 and 0 to 20.
  ExpectMembers(root, {{"self", "1"},
                       {"text", "0", "a text is no clip"},
                       {"edge", "1", "touching edges overlap"},
                       {"apart", "0"},
                       // Without a shape test from the game the bounding rectangle answers.
                       {"in", "1"},
                       {"out", "0"},
                       {"xMin", "0", "bounds less the clip's own position"},
                       {"xMax", "100"},
                       {"yMin", "0"},
                       {"yMax", "20"}});
}

TEST_F(MovieClipTest, EmptyAndDuplicatedClipsOwnTheirRecords) {
  // Every call stores into the same "r", so the checks go by depth and member name instead. Script
  // depths 7 to 10 are stored as 0x4007 to 0x400a.
  VyxCIH* root = Run(ClipMovie(Method("r", "_root", "createEmptyMovieClip", {"\"e\""}) +
                               Method("r", "_root", "createEmptyMovieClip", {"\"e\"", "7", "1"}) +
                               Method("r", "_root", "createEmptyMovieClip", {"\"e\"", "7"}) +
                               Method("r", "e", "duplicateMovieClip", {"\"e2\"", "8"}) +
                               Method("r", "clip", "duplicateMovieClip", {"\"c2\"", "9"}) +
                               Method("r", "clip", "duplicateMovieClip", {"\"c3\"", "10"}) +
                               Method("r", "c3", "removeMovieClip", {})));
  EXPECT_EQ(Child(root, 0x4007), MemberOf(root, "e"));
  // The comparison above would also hold if both sides were null, so the clip's existence is
  // asserted separately before it is used.
  ASSERT_NE(Child(root, 0x4007), nullptr);
  VyxCIH* copy = Child(root, 0x4008);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(MemberOf(root, "e2"), copy);
  // A copy of a clip made by script is itself marked as made by script and gets a new character
  // record.
  EXPECT_EQ(Sprite(copy)->m_scriptCreated, 1);
  EXPECT_NE(copy->getCharacter(), Child(root, 0x4007)->getCharacter()) << "each frees only its own record";
  VyxCIH* timelineCopy = Child(root, 0x4009);
  ASSERT_NE(timelineCopy, nullptr);
  // A copy of a clip placed by the file shares the file's character record. It must stay unmarked,
  // because that record is not its own to free.
  EXPECT_EQ(timelineCopy->getCharacter(), Child(root, 1)->getCharacter());
  EXPECT_EQ(Sprite(timelineCopy)->m_scriptCreated, 0);
  EXPECT_EQ(Child(root, 0x400a), nullptr) << "removeMovieClip took the third copy off";
}

TEST_F(MovieClipTest, LoadMovieTakesTheBareNameOfASwfAndUnloadsWithNothing) {
  // The two calls differ in the name and in the extension, so the single request can be traced to
  // the second call. The extension may be in mixed case, and the rest of the name keeps its own
  // case.
  VyxCIH* root = Run(
      ClipMovie(Method("r", "clip", "loadMovie", {"\"menu\""}) + Method("r", "clip", "loadMovie", {"\"Menu.SwF\""})));
  ASSERT_EQ(m_game.requests.size(), 1u) << "a name without the extension loads nothing";
  EXPECT_STREQ(m_game.requests[0]->m_name.c_str(), "Menu");
  VyxCIH* clip = Child(root, 1);
  EXPECT_NE(gpLinker->EntryFor(clip), nullptr);
  // An empty name given to the linker directly cancels the entry for that path, as the empty URL
  // does in GetUrl2.
  gpLinker->Load("", "_level0.clip");
  EXPECT_EQ(gpLinker->EntryFor(clip), nullptr);
}

// A second movie loaded into the clip: it exports nothing, so attachMovie on the clip finds the
// linkage name among the exports of the level-0 movie above it.
VyxValue* NewText(const char* text) {
  // Makes a text value that can be pushed from C++, where no movie text builds the arguments.
  VyxString* made = VyxString::Create();
  made->m_string = QelStringC(text);
  return made;
}

// The movie's memory is a fixture member and not a local of the test, because locals are destroyed
// before TearDown runs.
class AncestorExportTest : public MovieClipTest {
 protected:
  std::unique_ptr<ArenaMovie> m_loaded;  // outlives the runtime's shutdown, which unresolves it
};

TEST_F(AncestorExportTest, AttachMovieFindsAnAncestorsExport) {
  VyxCIH* root = Show(
      "movie\nshape 2 bounds=0,0,10,10\nsprite 1 {\n  frame\n  place depth=1 char=2\n}\n"
      "sprite 3 {\n  frame\n}\nexport \"linked\" 1\nframe\nplace depth=1 char=3 name=\"clip\"\n");
  // Load only registers the wish for this path; the request to the game is looked for after the
  // next tick.
  gpLinker->Load("inner", "_level0.clip");
  VyxUpdate(33);  // a tick runs the linker
  ASSERT_EQ(m_game.requests.size(), 1u);
  std::string error;
  tools::VyxMovieImage built;
  // The inner movie has one empty frame and no exports, so a successful attach can only have found
  // the name further up.
  ASSERT_TRUE(tools::BuildVyxMovieText("movie\nframe\n", built, &error)) << error;
  m_loaded = std::make_unique<ArenaMovie>(built);
  // Plays the part of the game finishing its load: image and constants are passed as pointers into
  // m_loaded, with their sizes.
  VyxCompleteAnimationAsyncLoad(m_game.requests[0], m_loaded->image(), uint32_t(m_loaded->imageSize()),
                                m_loaded->constants(), uint32_t(m_loaded->constantsSize()), nullptr);
  m_game.requests.clear();
  VyxUpdate(33);  // a tick runs the linker
  VyxCIH* clip = Child(root, 1);
  ASSERT_NE(clip, nullptr);
  // Asserted and not merely expected: if the clip still showed the old sprite, the attach below
  // would not test the search from one movie to another.
  ASSERT_EQ(clip->getVtblIndex(), uint32_t(kVyxTypeCIHMovie)) << "the clip shows the loaded movie";

  const QelStringC attach("attachMovie");
  VyxValue* method = clip->objectMemberLookup(clip, &attach);
  ASSERT_NE(method, nullptr);
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  // Pushed last first, as the movie actions do: depth 5, then the name "att", then the linkage
  // name on top. "LINKED" against the export "linked" again shows that case does not matter.
  for (VyxValue* argument :
       std::initializer_list<VyxValue*>{VyxInteger::Create(5), NewText("att"), NewText("LINKED")}) {
    interpreter.Push(argument);
  }
  // Called directly and not from an action block, so no SetVariable takes the result off the stack
  // and the test can look at it.
  interpreter.callFunction(clip, method, 3);
  VyxCIH* attached = Child(clip, 0x4005);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(interpreter.Top(), attached) << "the result is the new member";
  EXPECT_EQ(attached->getVtblIndex(), uint32_t(kVyxTypeCIHSprite));
  EXPECT_EQ(MemberOf(clip, "att"), attached);
  // The result is popped before the drain, so the stack is left without it.
  interpreter.Pop();
  VyxActionInterpreter::Drain();
}

}  // namespace
