// The object and call actions run from assembled streams: member access, method calls with the
// call and apply fallbacks, construction, function definition, With, the class actions,
// exceptions, the compact call forms, and counts that do not match the stack.

#include <algorithm>
#include <cstring>
#include <string>

#include "scriptrun.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxscriptfunction.h"

namespace {

using vyxtest::Rec;

// Runs short assembled scripts against two holders, a root at level 0 and its child sprite "clip",
// then reads back the members and messages they leave. Frame runs actions directly on a holder;
// Result wraps them in a function and returns what that function gives as text. SetUp makes new
// holders and empties the recorder, but within one test members and recorded lines build up, so
// later expectations rest on earlier runs. Where a script can't show enough, tests drive the
// shared interpreter and its stacks directly and must take off what they push.
class ObjectsTest : public vyxtest::ScriptTest {
 protected:
  // Room for calls nested up to the interpreter's depth limit.
  void Configure(VyxInitParmsT& parms) override {
    // The last two tests depend on this size too: their count of 1000000 and their array of 10000
    // elements must both exceed it.
    parms.valueStackSize = 1024;
    parms.auxStackSize = 256;
  }

  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    // Level 0 is needed by the absolute path in WithBlocks and by the fallback for clips without a
    // character.
    vyxtest::SetLevel(0, m_root);
    m_clip = MakeHolder(kVyxTypeCIHSprite, m_root, "clip");
    // Drops whatever the set-up itself recorded, so that counts start from zero.
    Rec().lines.clear();
    Rec().externSets.clear();
  }

  // The text of the result of `actions` run as the body of a function called from a frame of
  // m_clip: the lowest value they leave.
  std::string Result(const std::string& actions) {
    // "result" is pushed before the call and waits beneath it as the variable name: CallFunction
    // takes "body" and the count 0, puts the returned value on top, and SetVariable stores the
    // pair. Variables and named functions that the actions create still land on m_clip, where
    // tests look for them.
    Frame("DefineFunction \"body\" () {\n" + actions + "\n}\nPush \"result\", 0, \"body\"\nCallFunction\nSetVariable");
    return Text(Member(m_clip, "result"));
  }

  // Runs `actions` as a frame of `holder` (m_clip by default).
  void Frame(const std::string& actions, VyxCIH* holder = nullptr) {
    RunFrame(Load(actions), holder ? holder : m_clip);
  }

  int LinesWith(const char* text) const {
    // Counts lines, not occurrences: a line holding the text twice counts once.
    return int(std::count_if(Rec().lines.begin(), Rec().lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_clip = nullptr;
};

const char* ExternReply(const char* name) {
  const std::string text = std::string("game:") + name;
  // The reply comes from the runtime's own allocator and is not kept here, so it passes to the
  // caller. The extra byte is for the terminating null.
  char* reply = static_cast<char*>(gVyxFuncs.memAlloc(unsigned(text.size() + 1)));
  std::memcpy(reply, text.c_str(), text.size() + 1);
  return reply;
}

TEST_F(ObjectsTest, MembersOfArraysObjectsAndTheExternValue) {
  SetMember(m_clip, "ext", gpExternValue);
  // The function table is global, so the hook is put back once the cases have run.
  const auto saved = gVyxFuncs.getExternVariable;
  gVyxFuncs.getExternVariable = ExternReply;
  // Push works from left to right, leaving its last value on top. InitArray takes the count first
  // and then element 0, so "Push 3, 2, 1, 3" makes 1,2,3. Storing at index 5 of an empty array
  // gives it length 6. InitObject also works down from the top: for "k", 1, "k", 2 it stores 2
  // first and then overwrites it with 1.
  const struct {
    const char* actions;
    const char* result;
  } cases[] = {
      {"Push 3, 2, 1, 3\nInitArray", "1,2,3"},
      {"Push 2, 1, 2\nInitArray\nPush 3\nGetMember\nTypeOf", "undefined"},
      {"Push 2, 1, 2\nInitArray\nPush 1\nGetMember", "2"},
      {"Push 0\nInitArray\nStoreRegister 1\nPush 5, \"x\"\nSetMember\nPush r:1, \"length\"\nGetMember", "6"},
      {"Push 0\nInitArray\nStoreRegister 1\nPush 5, \"x\"\nSetMember\nPush r:1, 5\nGetMember", "x"},
      // The pair written first in the script wins; __proto__ is an ordinary member there.
      {"Push \"k\", 1, \"k\", 2, 2\nInitObject\nPushStringGetMember \"k\"", "1"},
      {"Push \"o\", \"k\", 7, 1\nInitObject\nSetVariable\nPushStringGetVar \"o\"\nPush \"k\", 8\nSetMember\n"
       "PushStringGetVar \"o\"\nPushStringGetMember \"k\"",
       "8"},
      {"Push undefined, \"k\"\nGetMember\nTypeOf", "undefined"},
      {"PushStringGetVar \"ext\"\nPush \"score\"\nGetMember", "game:score"},
      {"PushStringGetVar \"ext\"\nPushStringGetMember \"lives\"", "game:lives"},
  };
  for (const auto& c : cases) EXPECT_EQ(Result(c.actions), c.result) << c.actions;
  gVyxFuncs.getExternVariable = saved;

  // The second SetMember has the integer 5 as its object and must not reach the extern hook, hence
  // the single recorded set. The number 12 arrives there as text.
  Frame("PushStringGetVar \"ext\"\nPush \"score\", 12\nSetMember\nPush 5, \"n\", 1\nSetMember");
  ASSERT_EQ(Rec().externSets.size(), 1u);
  EXPECT_EQ(Rec().externSets[0].first, "score");
  EXPECT_EQ(Rec().externSets[0].second, "12");
}

TEST_F(ObjectsTest, MethodCallsAndTheirFallbacks) {
  // f joins this.tag and its two arguments, so a result shows at once which object was this and in
  // what order the arguments came. g shows only the type of this.
  const std::string functions = R"(DefineFunction "f" ("a", "b") {
  PushStringGetVar "this"
  PushStringGetMember "tag"
  PushStringGetVar "a"
  Add2
  PushStringGetVar "b"
  Add2
  Return
}
DefineFunction "g" () {
  PushStringGetVar "this"
  TypeOf
  Return
}
Push "o", "tag", "T", 1
InitObject
SetVariable
)";
  // CallMethod takes the name, the object, the count and then the arguments, first one on top.
  // With "call" the first argument becomes this, so a count of 3 covers o, 1 and 2 and gives
  // "T12"; with "apply" the 1 and 2 come from the array. In the last case, arguments left behind
  // would keep Add2 from reaching "keep".
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Push 2, 1\nPushStringGetVar \"o\"\nPush 3\nPushStringGetVar \"f\"\nPush \"call\"\nCallMethod", "T12"},
      {"Push 2, 1, 2\nInitArray\nPushStringGetVar \"o\"\nPush 2\nPushStringGetVar \"f\"\nPush \"apply\"\nCallMethod",
       "T12"},
      {"Push 0\nPushStringGetVar \"g\"\nPush \"call\"\nCallMethod", "undefined"},
      // A method found as a member: this is the object.
      {"PushStringGetVar \"o\"\nPush \"m\"\nPushStringGetVar \"f\"\nSetMember\nPush 4, 3, 2\n"
       "PushStringGetVar \"o\"\nPush \"m\"\nCallMethod",
       "T34"},
      // On undefined: the name, the object, the count and both arguments go, undefined stays.
      {"Push \"keep\", 1, 2, 2, undefined, \"m\"\nCallMethod\nTypeOf\nAdd2", "keepundefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(Result(functions + c.call), c.result) << c.call;
}

TEST_F(ObjectsTest, ArrayPopByMethodCallLeavesOnlyTheStacksReference) {
  VyxArray* array = new VyxArray();
  array->set(0, new VyxObject());
  SetMember(m_clip, "arr", array);
  const unsigned char* stream = Load("Push 0\nPushStringGetVar \"arr\"\nPush \"pop\"\nCallMethod");
  // The first run, without a clip, serves only to find where the stream ends; the second gets that
  // distance less one byte as its length. Running the stream directly lets the checks below
  // examine the result while it is on the value stack.
  const int length = int(gVyxActionInterpreter.runStream(stream, nullptr, -1) - stream) - 1;
  gVyxActionInterpreter.runStream(stream, m_clip, length);
  ASSERT_EQ(gVyxActionInterpreter.StackCount(), 1);
  EXPECT_EQ(gVyxActionInterpreter.Top()->getVtblIndex(), kVyxTypeObject);
  // The array has given up its reference, so the stack's is the only one; a count of 2 would mean
  // the object outlives the Pop below.
  EXPECT_EQ(gVyxActionInterpreter.Top()->getRefCount(), 1u);
  EXPECT_EQ(array->getLength(), 0);
  gVyxActionInterpreter.Pop();
  VyxActionInterpreter::Drain();
}

// Defining an anonymous function leaves it on the stack, while a named one leaves nothing, which
// is why "after" is the lowest value. In the pool case q reads index 1 as "p1", although the pool
// in force at the call holds just "other".
TEST_F(ObjectsTest, DefinedFunctionsNamedAndAnonymous) {
  EXPECT_EQ(Result("DefineFunction none () {\n  Push 7\n}\nTypeOf"), "function");
  EXPECT_EQ(Result("DefineFunction \"h\" () {\n  Push 7\n}\nPush \"after\""), "after");
  ASSERT_NE(Member(m_clip, "h"), nullptr);
  EXPECT_EQ(Member(m_clip, "h")->getVtblIndex(), kVyxTypeScriptFunction);
  // Relies on the h that the earlier Result call stored on m_clip.
  EXPECT_EQ(Result("Push 0, \"h\"\nCallFunction"), "7");
  // A function runs with the pool in force where it was defined.
  EXPECT_EQ(Result("DefineDictionary \"p0\", \"p1\"\nDefineFunction \"q\" () {\n  PushStringDictByte 1\n}\n"
                   "DefineDictionary \"other\"\nPush 0, \"q\"\nCallFunction"),
            "p1");
}

TEST_F(ObjectsTest, NestedFunctionsKeepTheirOuterLocalsPerCall) {
  // Each call of mk returns an inner function that reads v after mk has ended. Separate locals
  // give 5 + 6 = 11; if both functions shared the latest v, the sum would be 12.
  EXPECT_EQ(Result(R"(DefineFunction "mk" ("v") {
  DefineFunction none () {
    PushStringGetVar "v"
  }
}
Push "g1", 5, 1, "mk"
CallFunction
SetVariable
Push "g2", 6, 1, "mk"
CallFunction
SetVariable
Push 0, "g1"
CallFunction
Push 0, "g2"
CallFunction
Add2)"),
            "11");
}

TEST_F(ObjectsTest, WithBlocks) {
  // With on undefined skips its block, and the script carries on behind it: x is missing but y is
  // set.
  Frame("Push undefined\nWith {\n  Push \"x\", 1\n  SetVariable\n}\nPush \"y\", 2\nSetVariable");
  EXPECT_EQ(Member(m_clip, "x"), nullptr);
  EXPECT_EQ(Text(Member(m_clip, "y")), "2");

  VyxCIH* inner = MakeHolder(kVyxTypeCIHSprite, m_clip, "inner");
  // Inside the block variables are set on the named clip; after it the scope is m_clip again, so w
  // must not land on inner.
  Frame("Push \"inner\"\nWith {\n  Push \"z\", 3\n  SetVariable\n}\nPush \"w\", 4\nSetVariable");
  EXPECT_EQ(Text(Member(inner, "z")), "3");
  EXPECT_EQ(Member(inner, "w"), nullptr);
  EXPECT_EQ(Text(Member(m_clip, "w")), "4");

  // Text paths, absolute and relative, name the object; one that names nothing skips the block.
  VyxCIH* deep = MakeHolder(kVyxTypeCIHSprite, inner, "deep");
  Frame("Push \"/clip.inner.deep\"\nWith {\n  Push \"p\", 5\n  SetVariable\n}");
  EXPECT_EQ(Text(Member(deep, "p")), "5");
  // The block also reads through its object: p is the 5 that the previous frame stored on deep.
  // StackSwap puts the name "seen" below the value, the order SetVariable expects.
  Frame(
      "Push \"inner.deep\"\nWith {\n  Push \"q\", 6\n  SetVariable\n  PushStringGetVar \"p\"\n"
      "  Push \"seen\"\n  StackSwap\n  SetVariable\n}");
  EXPECT_EQ(Text(Member(deep, "q")), "6");
  EXPECT_EQ(Text(Member(deep, "seen")), "5");
  Frame("Push \"inner.nothing\"\nWith {\n  Push \"r\", 7\n  SetVariable\n}");
  // Checked on both clips, because neither the running clip nor the part of the path that does
  // resolve may stand in for the missing object.
  EXPECT_EQ(Member(m_clip, "r"), nullptr);
  EXPECT_EQ(Member(inner, "r"), nullptr);
}

TEST_F(ObjectsTest, TryCatchFinally) {
  Frame(R"(Try "e" {
  Push "boom"
  Throw
  Push "no", 1
  SetVariable
} catch {
  Push "caught"
  PushStringGetVar "e"
  SetVariable
} finally {
  Push "fin", 1
  SetVariable
}
Push "after", 1
SetVariable)");
  // The text thrown is readable as e in the catch block. Throw skips the rest of the try block, so
  // "no" is not set, and the frame continues after the finally block.
  EXPECT_EQ(Text(Member(m_clip, "caught")), "boom");
  EXPECT_EQ(Text(Member(m_clip, "fin")), "1");
  EXPECT_EQ(Text(Member(m_clip, "after")), "1");
  EXPECT_EQ(Member(m_clip, "no"), nullptr);
  EXPECT_EQ(LinesWith("un-caught"), 0);

  // Without a catch the exception passes on after the finally block.
  Frame(R"(Try {
  Push "boom2"
  Throw
} finally {
  Push "fin2", 1
  SetVariable
}
Push "after2", 1
SetVariable)");
  EXPECT_EQ(Text(Member(m_clip, "fin2")), "1");
  // The exception ends the frame, so the actions after the block do not run, and it is reported
  // once.
  EXPECT_EQ(Member(m_clip, "after2"), nullptr);
  EXPECT_EQ(LinesWith("un-caught"), 1);

  // Here the catch receives the exception in register 2 instead of a named variable.
  EXPECT_EQ(Result("Try r:2 {\n  Push \"v\"\n  Throw\n} catch {\n  Push \"rc\", r:2\n  SetVariable\n}\n"
                   "PushStringGetVar \"rc\""),
            "v");
  // A Return inside a try block ends only the block.
  EXPECT_EQ(Result(R"(DefineFunction "f" () {
  Try {
    Push 1
    Return
  } finally {
    Push 2
  }
  Push "went on"
  Return
}
Push 0, "f"
CallFunction)"),
            "went on");
}

TEST_F(ObjectsTest, AThrowInANestedCallLeavesNoResult) {
  LoadMovie(R"(frame
actions {
  DefineFunction "g" () {
    Push "deep"
    Throw
  }
  DefineFunction "f" () {
    Push 0, "g"
    CallFunction
    Push "not reached"
  }
}
)");
  // Running the first stream only defines f and g; the call itself is made by hand below.
  RunFrame(m_movies.back().streams[0], m_clip);
  VyxActionSetup setup;
  // Prepares the interpreter for a call made outside a running frame; the saved value and setup
  // must go back to CleanupAfterExecution.
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  // A marker below the call: f takes no arguments, so a count of 1 afterwards means that neither f
  // nor g left a result. A normal return would make it 2.
  gVyxActionInterpreter.Push(gpUndefinedValue);
  gVyxActionInterpreter.callFunction(m_clip, Member(m_clip, "f"), 0);
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 1);
  EXPECT_NE(gVyxActionInterpreter.PendingException(), nullptr);
  gVyxActionInterpreter.Pop();
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  // One report, although the exception passed through two calls.
  EXPECT_EQ(LinesWith("un-caught"), 1);
}

TEST_F(ObjectsTest, EndlessRecursionStopsAtTheDepthLimit) {
  // Each level makes a local, a text and a call frame.
  Frame(
      "DefineFunction \"r\" (\"n\") {\n  Push \"v\", \"level\"\n  DefineLocal\n  Push \"t\", 1\n  Add2\n"
      "  Push 1, \"r\"\n  CallFunction\n}\nPush \"x\", 0\nSetVariable");
  const unsigned char* recurse = Load("Push \"x\", 0, \"r\"\nCallFunction\nSetVariable");
  // A first run fills the value free lists; a second may not keep a block more.
  RunFrame(recurse, m_clip);
  // Unreachable values are collected before both block counts, so that garbage awaiting collection
  // does not look like a leak.
  VyxGC::CleanUnreachable();
  const size_t blocks = vyxtest::LiveBlocks();
  RunFrame(recurse, m_clip);
  // One message per run, not one for each level being unwound.
  EXPECT_EQ(LinesWith("nested too deeply"), 2);
  // Stopping at the limit must unwind everything the levels built up: values, this entries, call
  // depth and function frames.
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  EXPECT_EQ(gVyxActionInterpreter.ThisStack().count, 0);
  EXPECT_EQ(gVyxActionInterpreter.Depth(), 0);
  EXPECT_EQ(VyxScriptFunctionBase::spFrameStack, nullptr);
  EXPECT_NE(Member(m_clip, "x"), nullptr);
  VyxGC::CleanUnreachable();
  EXPECT_EQ(vyxtest::LiveBlocks(), blocks);
}

TEST_F(ObjectsTest, CreationMakesAMissingPrototypeLinkedToItsConstructor) {
  // Delete removes F's own prototype and Pop drops its result, so NewObject finds none and has to
  // make one.
  Frame(R"(DefineFunction "F" () {
}
PushStringGetVar "F"
Push "prototype"
Delete
Pop
Push "made", 0, "F"
NewObject
SetVariable)");
  VyxValue* constructor = Member(m_clip, "F");
  VyxValue* prototype = constructor->GetNativeHashVirtual()->GetPrototypeLink();
  ASSERT_NE(prototype, nullptr);
  ASSERT_EQ(prototype->getVtblIndex(), uint32_t(kVyxTypePrototype));
  // The constructor's hash goes on holding this prototype, so it must not be marked for deferred
  // deletion.
  EXPECT_FALSE(prototype->isDeferredDelete());
  // A prototype made by creation names F itself here, whereas the one Extends makes for G below
  // names the superclass F.
  EXPECT_EQ(static_cast<VyxPrototype*>(prototype)->GetSuperConstructor(), constructor);
  // The new object must link to the same prototype that the constructor now holds, not to a second
  // one.
  EXPECT_EQ(VyxProtoLinkOf(Member(m_clip, "made")), prototype);

  // Extends makes a missing prototype too, not deferred either, and links it to the superclass.
  Frame(R"(DefineFunction "G" () {
}
PushStringGetVar "G"
Push "prototype"
Delete
Pop
PushStringGetVar "G"
PushStringGetVar "F"
Extends)");
  VyxValue* made = Member(m_clip, "G")->GetNativeHashVirtual()->GetPrototypeLink();
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->isDeferredDelete());
  EXPECT_EQ(static_cast<VyxPrototype*>(made)->GetSuperConstructor(), constructor);
}

// The counterpart of InstanceOfThroughImplementedInterfaces: the same steps with LoadVars in place
// of the script function K turn true into false.
TEST_F(ObjectsTest, InterfacesAreCopiedOnlyFromScriptClassesAndPlainObjects) {
  // A built-in constructor may carry a list, but its objects do not take it.
  EXPECT_EQ(Result(R"(DefineFunction "I" () {
}
PushStringGetVar "I"
Push 1
PushStringGetVar "LoadVars"
ImplementsOp
Push 0, "LoadVars"
NewObject
PushStringGetVar "I"
InstanceOf)"),
            "false");
}

TEST_F(ObjectsTest, ACreationWhoseThisPushIsRefusedYieldsUndefined) {
  Frame("DefineFunction \"F\" (\"a\") {\n  Push \"ran\", 1\n  SetVariable\n}");
  const QelStringC name("F");
  // Fills the this stack until a push is refused, so the creation finds no room for its own. It
  // must then return null and still remove its two arguments.
  auto createWithThisStackFull = [&] {
    int pushed = 0;
    while (gVyxActionInterpreter.PushThis(m_clip)) ++pushed;
    gVyxActionInterpreter.Push(VyxInteger::Create(1));
    gVyxActionInterpreter.Push(VyxInteger::Create(2));
    EXPECT_EQ(gVyxActionInterpreter._createObject(m_clip, nullptr, &name, 2, true), nullptr);
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0) << "the arguments went";
    // Takes off exactly the entries that were accepted, so the second round starts from the same
    // this stack as the first.
    for (int i = 0; i < pushed; ++i) gVyxActionInterpreter.PopThis();
    VyxActionInterpreter::Drain();
    VyxGC::CleanUnreachable();
  };
  // A first creation fills the value free lists; a second may not keep a block more.
  createWithThisStackFull();
  const size_t blocks = vyxtest::LiveBlocks();
  createWithThisStackFull();
  EXPECT_EQ(vyxtest::LiveBlocks(), blocks);
  // The constructor body must not have run at all.
  EXPECT_EQ(Member(m_clip, "ran"), nullptr);
  // Expected once for both rounds together, although each round fills the stack anew.
  EXPECT_EQ(LinesWith("this stack overflow"), 1);
}

TEST_F(ObjectsTest, DefinedFunctionsBelongToTheMovieOfTheirClip) {
  // A main movie record (kind 9, its own owner) and a sprite record it holds (kind 5).
  auto* records = static_cast<VyxCharacter*>(gVyxFuncs.memAlloc(2 * sizeof(VyxCharacter)));
  // Both records lie in one allocation, which is freed as a whole at the end of the test.
  VyxCharacter* movie = &records[0];
  VyxCharacter* sprite = &records[1];
  movie->type = 9;
  ASSERT_TRUE(movie->owner.Set(movie));
  sprite->type = 5;
  ASSERT_TRUE(sprite->owner.Set(movie));
  m_root->setCharacter(movie);
  m_clip->setCharacter(sprite);
  VyxCIH* unloaded = MakeHolder(kVyxTypeCIHSprite, m_root, "unloaded");
  const char* define = "DefineFunction \"f\" () {\n}";

  Frame(define);
  // The function gets the movie that owns the sprite's record, not the sprite record itself.
  EXPECT_EQ(static_cast<VyxScriptFunctionBase*>(Member(m_clip, "f"))->GetCharacter(), movie);
  EXPECT_EQ(LinesWith("Unloaded CIH Context"), 0);

  // A clip without a character instance reports it and takes the movie of level 0.
  Frame(define, unloaded);
  EXPECT_EQ(static_cast<VyxScriptFunctionBase*>(Member(unloaded, "f"))->GetCharacter(), movie);
  EXPECT_EQ(LinesWith("Error! Defining Function from Unloaded CIH Context!!!"), 1);
  // With level 0 empty as well there is no movie to fall back on: the function is still defined,
  // with a null character, and the message comes a second time.
  m_root->setCharacter(nullptr);
  Frame(define, unloaded);
  EXPECT_EQ(static_cast<VyxScriptFunctionBase*>(Member(unloaded, "f"))->GetCharacter(), nullptr);
  EXPECT_EQ(LinesWith("Unloaded CIH Context"), 2);

  // The clip must let go of its record before the memory is freed; the root gave up its own above.
  m_clip->setCharacter(nullptr);
  gVyxFuncs.memFree(records);
}

TEST_F(ObjectsTest, ClassesConstructorsAndTypes) {
  // C extends B, which extends A. A super call passes no arguments and an undefined method name,
  // which runs the parent's constructor on the same this; Pop drops its result. So new C(9) ends
  // with a = 1, b = 2 and c = 9.
  const std::string classes = R"(DefineFunction "A" () {
  PushStringGetVar "this"
  Push "a", 1
  SetMember
}
DefineFunction "B" () {
  Push 0
  PushStringGetVar "super"
  Push undefined
  CallMethod
  Pop
  PushStringGetVar "this"
  Push "b", 2
  SetMember
}
DefineFunction "C" ("n") {
  Push 0
  PushStringGetVar "super"
  Push undefined
  CallMethod
  Pop
  PushStringGetVar "this"
  Push "c"
  PushStringGetVar "n"
  SetMember
}
PushStringGetVar "B"
PushStringGetVar "A"
Extends
PushStringGetVar "C"
PushStringGetVar "B"
Extends
PushStringGetVar "A"
PushStringGetMember "prototype"
Push "who"
DefineFunction none () {
  Push "A-who"
}
SetMember
Push "obj", 9, 1, "C"
NewObject
SetVariable
)";
  // InstanceOf is true for C but false for A, even though obj has A's member and finds A's method.
  // CastOp takes the object from the top and the class below it, and yields undefined when they
  // don't match. NewMethod looks C up as a member of this and passes 4 as n.
  const struct {
    const char* actions;
    const char* result;
  } cases[] = {
      {"PushStringGetVar \"obj\"\nPushStringGetMember \"c\"", "9"},
      {"PushStringGetVar \"obj\"\nPushStringGetMember \"b\"", "2"},
      {"PushStringGetVar \"obj\"\nPushStringGetMember \"a\"", "1"},
      {"Push 0\nPushStringGetVar \"obj\"\nPush \"who\"\nCallMethod", "A-who"},
      {"PushStringGetVar \"obj\"\nPushStringGetVar \"C\"\nInstanceOf", "true"},
      {"PushStringGetVar \"obj\"\nPushStringGetVar \"A\"\nInstanceOf", "false"},
      {"PushStringGetVar \"C\"\nPushStringGetVar \"obj\"\nCastOp\nTypeOf", "object"},
      {"PushStringGetVar \"C\"\nPush \"k\", 1, 1\nInitObject\nCastOp\nTypeOf", "undefined"},
      {"Push 0, \"NoSuchClass\"\nNewObject\nTypeOf", "undefined"},
      {"Push 4, 1\nPushStringGetVar \"this\"\nPush \"C\"\nNewMethod\nPushStringGetMember \"c\"", "4"},
  };
  for (const auto& c : cases) EXPECT_EQ(Result(classes + c.actions), c.result) << c.actions;
  EXPECT_EQ(LinesWith("Extends"), 0);
}

TEST_F(ObjectsTest, InstanceOfThroughImplementedInterfaces) {
  // ImplementsOp takes the class from the top, then the count, then the interfaces. An object made
  // by K afterwards counts as an instance of I.
  EXPECT_EQ(Result(R"(DefineFunction "I" () {
}
DefineFunction "K" () {
}
PushStringGetVar "I"
Push 1
PushStringGetVar "K"
ImplementsOp
Push 0, "K"
NewObject
PushStringGetVar "I"
InstanceOf)"),
            "true");
  // 5 is no class, so the action reports it, yet it must still remove all three operands: Result
  // returns the lowest value, and an operand left behind would show instead of "left".
  EXPECT_EQ(Result("Push \"x\", 1, 5\nImplementsOp\nPush \"left\""), "left");
  EXPECT_EQ(LinesWith("Implements Opcode attempting to mess with invalid object."), 1);
}

TEST_F(ObjectsTest, EnumerationListsOwnThenPrototypeMembers) {
  // The names are taken from the top: the first goes to register 1, the next to register 2, and
  // TypeOf describes what remains. A third name, such as a visible "constructor", would turn that
  // "undefined" into "string".
  const std::string text = Result(R"(DefineFunction "E" () {
  PushStringGetVar "this"
  Push "own", 1
  SetMember
}
PushStringGetVar "E"
PushStringGetMember "prototype"
Push "inherited", 2
SetMember
Push 0, "E"
NewObject
Enumerate2
StoreRegister 1
Pop
StoreRegister 2
Pop
TypeOf
Push "|", r:2, "|", r:1
StringAdd
StringAdd
StringAdd
StringAdd)");
  // The end mark, then the own name, then the prototype's (on top).
  EXPECT_EQ(text, "undefined|own|inherited");
}

TEST_F(ObjectsTest, CompactCallForms) {
  // These forms take the function's name from the pool by index and the argument count from the
  // stack. Index 9 is outside the pool, so that call does nothing but use up its count. Since
  // Result reads the lowest value, "keep" shows that no form took more than its own operands.
  EXPECT_EQ(Result(R"(DefineFunction "f" () {
  Push "ran", 1
  SetVariable
  Push "result"
}
DefineDictionary "f"
Push "keep", 0
DictCallFuncPop 0
Push 0
DictCallFuncPop 9
Push "v", 0
DictCallFuncSetVar 0)"),
            "keep");
  EXPECT_EQ(Text(Member(m_clip, "ran")), "1");
  // f has no Return; the value its body leaves is its result, and DictCallFuncSetVar stores that
  // in v.
  EXPECT_EQ(Text(Member(m_clip, "v")), "result");
  EXPECT_EQ(Result("Push \"o\", 0\nInitObject\nSetVariable\nPush \"keep\", 0\nPushStringGetVar \"o\"\n"
                   "Push \"nothing\"\nCallMethodPop"),
            "keep");
}

using LargeStackTest = ObjectsTest;

TEST_F(LargeStackTest, CountsBeyondTheStackReadOnlyWhatIsThere) {
  // The name "result" lies on the stack below the function's own values, so a length of 2 rather
  // than 3 shows that a count of 1000000 stops at the function's start. A negative count acts as
  // 0, and 2147483647 pairs must not overflow when the count is turned into values.
  const struct {
    const char* actions;
    const char* result;
  } cases[] = {
      {"Push 1, 2, 1000000\nInitArray\nPush \"length\"\nGetMember", "2"},
      {"Push -5\nInitArray\nPush \"length\"\nGetMember", "0"},
      {"Push \"k\", 1, 2147483647\nInitObject\nPushStringGetMember \"k\"", "1"},
      {"DefineFunction \"f\" (\"a\") {\n  PushStringGetVar \"a\"\n}\nPush 3, 2147483647, \"f\"\nCallFunction", "3"},
      {"Push 1, 2, 1000000, undefined, \"m\"\nCallMethod\nTypeOf", "undefined"},
      {"Push 1, 100000\nPushStringGetVar \"clip\"\nPush \"nothing\"\nCallMethod\nTypeOf", "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(Result(c.actions), c.result) << c.actions;
}

// The 10000 elements can't fit on a value stack of 1024. The call is dropped before the body runs,
// not made with as many arguments as would fit, so "ran" stays unset and a single line reports it.
TEST_F(LargeStackTest, AnApplyThatDoesNotFitIsRefusedWhole) {
  VyxArray* array = new VyxArray();
  for (int i = 0; i < 10000; ++i) array->set(i, VyxInteger::Create(i));
  SetMember(m_clip, "big", array);
  EXPECT_EQ(Result("DefineFunction \"f\" (\"a\") {\n  Push \"ran\", 1\n  SetVariable\n}\n"
                   "PushStringGetVar \"big\"\nPushStringGetVar \"clip\"\nPush 2\nPushStringGetVar \"f\"\n"
                   "Push \"apply\"\nCallMethod\nTypeOf"),
            "undefined");
  EXPECT_EQ(Member(m_clip, "ran"), nullptr);
  EXPECT_EQ(LinesWith("apply"), 1);
}

}  // namespace
