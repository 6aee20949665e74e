// Script functions made over assembled define records and called through the interpreter: the
// binding of arguments, the register frames, the frame stacks, the holder test, byte-code
// blocks, native calls, uncaught exceptions and the nesting limit.

#include <string>
#include <vector>

#include "scriptrun.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxruntimestate.h"

namespace {

// Fixture with a root movie at level 0 and a sprite "clip" under it. Functions are bound to the
// clip, so the variables their bodies set can be read back as its members. Call opens and closes a
// register frame around one call, while CallInFrame uses the frame the test has already opened.
class FunctionsTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
    m_clip = MakeHolder(kVyxTypeCIHSprite, m_root, "clip");
  }

  // Calls `function` from outside the interpreter with `args` (the first ends on top) and gives
  // the text of its result.
  std::string Call(VyxValue* function, const std::vector<VyxValue*>& args, VyxValue* self = nullptr) {
    // The text is copied out before the cleanup and the drain, because the result value itself may
    // die in either. The value returned by PrepareForExecution has to go back to
    // CleanupAfterExecution with the same setup.
    VyxActionSetup setup;
    const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
    const std::string text = CallInFrame(function, args, self);
    gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
    VyxActionInterpreter::Drain();
    return text;
  }

  // The same inside the current register frame.
  std::string CallInFrame(VyxValue* function, const std::vector<VyxValue*>& args, VyxValue* self = nullptr) {
    const int before = gVyxActionInterpreter.StackCount();
    // Pushes from last to first so that the first argument ends on top: {1, 2} pushes 2, then 1.
    for (auto it = args.rbegin(); it != args.rend(); ++it) gVyxActionInterpreter.Push(*it);
    // Without a self the clip is the call's this. That is separate from the holder the function is
    // bound to.
    gVyxActionInterpreter.callFunction(self ? self : m_clip, function, int(args.size()));
    // With two arguments the stack stands at before + 2 going in and must come out at before + 1.
    // The Pop below then restores it to before.
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), before + 1) << "one result in place of the arguments";
    const std::string text = TopText();
    gVyxActionInterpreter.Pop();
    return text;
  }

  // A new integer nobody holds yet, so one that is not stored during the call can die at the Drain
  // that ends Call.
  static VyxValue* Int(int v) { return VyxInteger::Create(v); }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_clip = nullptr;
};

using F1 = VyxScriptFunction1;
using F2 = VyxScriptFunction2;
using D1 = VyxAction_DefineFunction;
using D2 = VyxAction_DefineFunction2;

TEST_F(FunctionsTest, MissingArgumentsAreUndefinedAndExtraOnesDropped) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction "f" ("a", "b") {
    Push "ra"
    PushStringGetVar "a"
    SetVariable
    Push "rb"
    PushStringGetVar "b"
    SetVariable
    PushStringGetVar "a"
  }
}
)");
  F1* f = MakeFunction<F1, D1>(movie, 0, m_clip);
  EXPECT_STREQ(f->GetName(), "f");
  EXPECT_EQ(f->GetNumArguments(), 2);

  // One argument for two parameters: a is 4 and b has nothing to bind to. The body's last push, a,
  // becomes the result.
  EXPECT_EQ(Call(f, {Int(4)}), "4");
  EXPECT_EQ(Text(Member(m_clip, "ra")), "4");
  // A missing member would be null, so this tells "stored as undefined" from "not stored at all"
  // before the next check compares the value.
  ASSERT_NE(Member(m_clip, "rb"), nullptr);
  EXPECT_EQ(Member(m_clip, "rb"), gpUndefinedValue);

  // Three arguments for two parameters: a is 1, b is 2 and the 3 is dropped without disturbing
  // either.
  EXPECT_EQ(Call(f, {Int(1), Int(2), Int(3)}), "1");
  EXPECT_EQ(Text(Member(m_clip, "rb")), "2");
  // The arguments were locals of the call: nothing of them is left on the clip.
  EXPECT_EQ(Member(m_clip, "a"), nullptr);

  // A value that is no function yields undefined in place of its arguments.
  EXPECT_EQ(Call(Int(5), {Int(1), Int(2)}), "");
  EXPECT_EQ(Call(nullptr, {}), "");
}

// Three second-form functions cover the ways a register gets its first value: a preload chosen by
// a flag, a parameter bound to a register, or nothing, which reads undefined.
TEST_F(FunctionsTest, SecondFormPreloadsAndParameterRegisters) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction2 "g" regs=3 flags=0x0101 () {
    Push "r1", r:1
    SetVariable
    Push "r2", r:2
    SetVariable
    Push "r3", r:3
    SetVariable
  }
}
frame
actions {
  DefineFunction2 "h" regs=2 flags=0 (r:1 "p", r:0 "q") {
    Push "rp", r:1
    SetVariable
    Push "rq"
    PushStringGetVar "q"
    SetVariable
    Push "r2", r:2
    SetVariable
  }
}
frame
actions {
  DefineFunction2 "all" regs=6 flags=0x01D5 () {
    Push "a1", r:1
    SetVariable
    Push "a2", r:2
    SetVariable
    Push "a3", r:3
    SetVariable
    Push "a4", r:4
    SetVariable
    Push "a5", r:5
    SetVariable
    Push "a6", r:6
    SetVariable
  }
}
)");
  // The test's own reference keeps self alive over the Drain inside each Call, whatever the clip's
  // members hold. It is given back at the end.
  VyxObject* self = new VyxObject();
  self->AddRef();
  F2* g = MakeFunction<F2, D2>(movie, 0, m_clip);
  EXPECT_EQ(Call(g, {}, self), "");
  // The two flag bits set in 0x0101 fill registers from 1 upwards: this goes to 1 and the global
  // object to 2. Register 3 belongs to the frame but gets nothing.
  EXPECT_EQ(Member(m_clip, "r1"), self);
  EXPECT_EQ(Member(m_clip, "r2"), gpGlobalGlobalObject);
  EXPECT_EQ(Member(m_clip, "r3"), gpUndefinedValue);

  F2* h = MakeFunction<F2, D2>(movie, 1, m_clip);
  // Parameter p names register 1 and is read from there. Parameter q names register 0, which means
  // no register, so it is bound as a local and read by name. The 6 and 7 must therefore arrive by
  // two different routes.
  Call(h, {Int(6), Int(7)});
  EXPECT_EQ(Text(Member(m_clip, "rp")), "6");
  EXPECT_EQ(Text(Member(m_clip, "rq")), "7");
  EXPECT_EQ(Member(m_clip, "r2"), gpUndefinedValue) << "registers never written read undefined";
  EXPECT_EQ(VyxScriptFunctionBase::GetRegisterValue(1), gpUndefinedValue) << "the call's frame is gone";

  // Every preload, numbered in their fixed order: this, arguments, super, _root, _parent, _global.
  Call(MakeFunction<F2, D2>(movie, 2, m_clip), {}, self);
  EXPECT_EQ(Member(m_clip, "a1"), self);
  // The arguments and super slots read undefined here but still take up registers 2 and 3. If they
  // were skipped, _root would land in 2 instead of 4.
  EXPECT_EQ(Member(m_clip, "a2"), gpUndefinedValue);
  EXPECT_EQ(Member(m_clip, "a3"), gpUndefinedValue);
  EXPECT_EQ(Member(m_clip, "a4"), m_root);
  // The clip sits directly under the root movie, so its parent and its root are the same holder.
  EXPECT_EQ(Member(m_clip, "a5"), m_root);
  EXPECT_EQ(Member(m_clip, "a6"), gpGlobalGlobalObject);
  self->Release();
}

// Contrasts the two forms inside one open register frame. The frame is opened by hand and the
// calls go through CallInFrame, because Call would open a frame of its own and hide the registers
// set here.
TEST_F(FunctionsTest, FirstFormSharesItsCallersRegisters) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction "shared" () {
    Push r:3
    StoreRegister 4
  }
}
frame
actions {
  DefineFunction2 "own" regs=4 flags=0 () {
    Push r:3
    PushByte 9
    StoreRegister 3
  }
}
)");
  F1* shared = MakeFunction<F1, D1>(movie, 0, m_clip);
  F2* own = MakeFunction<F2, D2>(movie, 1, m_clip);
  VyxActionSetup setup;
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  VyxValue* five = Int(5);
  VyxScriptFunctionBase::SetRegisterValue(3, five);
  // The body pushes register 3, the caller's 5, and StoreRegister copies it to register 4 while
  // leaving it on the stack as the result.
  EXPECT_EQ(CallInFrame(shared, {}), "5");
  // Compares pointers: the caller's frame now holds the very same value object, not just an equal
  // number.
  EXPECT_EQ(VyxScriptFunctionBase::GetRegisterValue(4), five);
  EXPECT_EQ(CallInFrame(own, {}), "") << "a second-form call starts an empty frame";
  // The body of own stored 9 in its register 3, yet the caller's register 3 still holds the
  // original object.
  EXPECT_EQ(VyxScriptFunctionBase::GetRegisterValue(3), five);
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  // Cleanup drops the frame, so a read that gave 5 a moment ago now finds no register.
  EXPECT_EQ(VyxScriptFunctionBase::GetRegisterValue(3), gpUndefinedValue);
  VyxActionInterpreter::Drain();
}

// The first call takes the branch that defines l1 to l6 and so needs a larger local hash; the
// second skips it. The size remembered from the first call has to be where the second one starts.
TEST_F(FunctionsTest, LocalHashIsSizedFromTheLastCall) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction "m" ("many") {
    PushStringGetVar "many"
    BranchIfFalse few
    Push "l1", 1
    DefineLocal
    Push "l2", 1
    DefineLocal
    Push "l3", 1
    DefineLocal
    Push "l4", 1
    DefineLocal
    Push "l5", 1
    DefineLocal
    Push "l6", 1
    DefineLocal
few:
    Push "one"
    DefineLocal2
    Push "one", 2
    DefineLocal
    Push "one"
    DefineLocal2
    PushStringGetVar "one"
  }
}
)");
  F1* m = MakeFunction<F1, D1>(movie, 0, m_clip);
  EXPECT_EQ(m->GetLastLocalSize(), 0);
  // With true the call holds eight locals: many, l1 to l6, and one. The result is 2 because the
  // last DefineLocal2 finds "one" already set and leaves it alone.
  EXPECT_EQ(Call(m, {VyxBoolean::Create(1)}), "2") << "DefineLocal2 of an existing local keeps its value";
  const int grown = m->GetLastLocalSize();
  EXPECT_GT(grown, 4);
  EXPECT_EQ(Call(m, {VyxBoolean::Create(0)}), "2");
  // This call needs just two locals, many and one, so an unchanged size shows that the hash began
  // at the remembered size and not at its smallest.
  EXPECT_EQ(m->GetLastLocalSize(), grown) << "a fresh hash of 4 would have stayed at 4";
  EXPECT_EQ(Member(m_clip, "one"), nullptr) << "locals stay in the call";
}

TEST_F(FunctionsTest, FunctionsRunWithTheirOwnPool) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineDictionary "inner"
}
frame
actions {
  DefineFunction "p" () {
    PushStringDictByte 0
  }
}
frame
actions {
  DefineDictionary "outer"
}
)");
  RunFrame(movie.streams[0]);
  // The order matters: the function has to be made while "inner" is the current pool, and the next
  // frame must replace that pool before the call. Only then does entry 0 tell the two pools apart.
  F1* p = MakeFunction<F1, D1>(movie, 1, m_clip);
  RunFrame(movie.streams[2]);
  EXPECT_EQ(Call(p, {}), "inner");
  EXPECT_EQ(Text(gVyxActionInterpreter.PoolEntry(0)), "outer") << "the caller's pool is back";
}

// Runs the same body over holders in different states. The result "3" shows that the body ran, and
// the member "ran" shows where its store went.
TEST_F(FunctionsTest, BodiesOfRemovedClipsDoNotRun) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction "f" () {
    Push "ran", 1
    SetVariable
    PushByte 3
  }
}
)");
  // Sprites run while live or zombie, but not once removed or no longer defined. The bare level
  // holder goes the other way: live it does not run, as a zombie it does.
  const struct {
    const char* name;
    VyxVirtualFunctionTable_Indices type;
    int state;
    bool defined;
    bool runs;
  } cases[] = {
      {"live sprite", kVyxTypeCIHSprite, VyxCIH::kLive, true, true},
      {"zombie sprite", kVyxTypeCIHSprite, VyxCIH::kZombie, true, true},
      {"removed sprite", kVyxTypeCIHSprite, VyxCIH::kRemoved, true, false},
      {"cleared sprite", kVyxTypeCIHSprite, VyxCIH::kLive, false, false},
      {"live bare level holder", kVyxTypeCIHBare, VyxCIH::kLive, true, false},
      {"zombie bare level holder", kVyxTypeCIHBare, VyxCIH::kZombie, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VyxCIH* holder = MakeHolder(c.type, m_root);
    F1* f = MakeFunction<F1, D1>(movie, 0, holder);
    holder->setRemovalState(c.state);
    holder->setIsDefined(c.defined);
    // Taken after the function is made, so the function's own hold is already in the number and
    // the later check covers the call alone. A refused call has to balance its references too.
    const unsigned refs = holder->getRefCount();
    // Clears what the previous case stored, which would otherwise count as this case's store.
    SetMember(m_clip, "ran", nullptr);
    EXPECT_EQ(Call(f, {Int(1)}), c.runs ? "3" : "");
    // The bare holder has no members: its functions store on the clip they reach by name.
    const bool ran = Member(m_clip, "ran") != nullptr || (holder->GetNativeHashVirtual() && Member(holder, "ran"));
    // The zombie bare holder is the case where the two checks part: its body runs and returns 3,
    // but no "ran" is expected on the clip or the holder.
    EXPECT_EQ(ran, c.runs && c.type == kVyxTypeCIHSprite);
    EXPECT_EQ(holder->getRefCount(), refs);
    holder->setRemovalState(VyxCIH::kLive);
  }
}

TEST_F(FunctionsTest, ByteCodeBlocksRunAgainstTheirClipAndLeaveNothing) {
  const unsigned char* stream = Load("Push \"loaded\", 1\nSetVariable");
  // A block is built straight from a stream, with no define record behind it, and is bound to the
  // clip.
  auto* block = new VyxScriptFunctionByteCodeBlock(stream, -1, 0, nullptr, "onLoad", nullptr, m_clip, nullptr);
  block->AddRef();
  // Unlike a script function, a block cannot be bound to another clip; asking for a copy gives
  // null.
  EXPECT_EQ(block->Duplicate(nullptr, m_root), nullptr);
  EXPECT_EQ(block->GetNumArguments(), 0);
  EXPECT_STREQ(block->GetName(), "onLoad");
  EXPECT_EQ(block->GetHolder(), m_clip);
  EXPECT_EQ(block->GetRoot(), m_root);
  // Making the block raised the count on the root movie, although the block was bound to the clip
  // below it.
  EXPECT_EQ(m_root->getZombieCount(), 1u);

  VyxActionSetup setup;
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  // Called directly because CallInFrame expects one result on the stack, and a block must leave
  // none.
  gVyxActionInterpreter.callFunction(m_clip, block, 0);
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  EXPECT_EQ(Text(Member(m_clip, "loaded")), "1");

  // Dropping the block gives back its hold on the root movie.
  block->Release();
  VyxActionInterpreter::Drain();
  // Read after the Drain, since a last Release may do no more than queue the value.
  EXPECT_EQ(m_root->getZombieCount(), 0u);
}

// A copy has its own holder but shares the byte code and the prototype object with the original.
// Each of the two functions adds one to the root movie's zombie count.
TEST_F(FunctionsTest, DuplicateBindsAnotherClipAndSharesThePrototype) {
  const auto& movie = LoadMovie("frame\nactions {\n DefineFunction \"f\" () {\n  PushByte 1\n }\n}\n");
  F1* f = MakeFunction<F1, D1>(movie, 0, m_clip);
  VyxCIH* other = MakeHolder(kVyxTypeCIHSprite, m_root, "other");
  VyxScriptFunctionBase* copy = f->Duplicate(nullptr, other);
  ASSERT_NE(copy, nullptr);
  copy->AddRef();
  EXPECT_EQ(copy->GetHolder(), other);
  EXPECT_EQ(copy->GetByteCodeBase(), f->GetByteCodeBase());
  EXPECT_EQ(copy->GetNativeHashVirtual()->GetPrototypeLink(), f->GetNativeHashVirtual()->GetPrototypeLink());
  // Without this, the equality above would also pass if both links were null.
  EXPECT_NE(f->GetNativeHashVirtual()->GetPrototypeLink(), nullptr);
  EXPECT_EQ(m_root->getZombieCount(), 2u);
  copy->Release();
  VyxActionInterpreter::Drain();
  // Only the copy is gone, so the count falls from 2 to the 1 that belongs to the original.
  EXPECT_EQ(m_root->getZombieCount(), 1u);
}

// Plays out by hand what happens when a function is defined inside a running call: set up the
// outer call, make the inner function, then end the outer call. No byte code of outer runs between
// setup and cleanup, which leaves the frame stack open to inspection.
TEST_F(FunctionsTest, NestedFunctionsKeepTheirDefiningCallsLocals) {
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction "outer" () {
    PushByte 0
  }
}
frame
actions {
  DefineFunction "inner" () {
    PushStringGetVar "x"
  }
}
)");
  F1* outer = MakeFunction<F1, D1>(movie, 0, m_clip);
  // What a definition inside a running call of outer does.
  _VyxScriptFunctionState state;
  outer->SetupBeforeExecution(&state, m_clip);
  auto* inner = new F1(outer, movie.RecordAt<D1>(1), nullptr, m_clip);
  // The reference count alone does not keep a value through CleanUnreachable. No script value
  // refers to this function, so it has to be a root.
  inner->setGCRoot(1);
  inner->AddRef();
  VyxFrameStack* captured = inner->GetScope();
  ASSERT_NE(captured, nullptr);
  // Making the inner function is what brought the outer call's frame stack into being, and the
  // function keeps that same stack as its scope.
  EXPECT_EQ(captured, VyxScriptFunctionBase::spFrameStack);
  SetMember(captured, "x", Int(5));
  outer->CleanupAfterExecution(&state);
  EXPECT_EQ(VyxScriptFunctionBase::spFrameStack, nullptr);
  VyxActionInterpreter::Drain();
  // The drain and the collection are the two places where the captured stack could die now that
  // its call has ended; the inner function's scope must hold it through both.
  VyxGC::CleanUnreachable();

  EXPECT_EQ(Call(inner, {}), "5") << "the call that defined it is over; its locals live on";
  outer->SetupBeforeExecution(&state, m_clip);
  // No function is defined during this second call, so the frame stack is asked for outright. It
  // must be a new one, and the 5 stored in the first must stay untouched.
  outer->CreateFrameStack();
  EXPECT_NE(VyxScriptFunctionBase::spFrameStack, captured) << "each call gets its own frame stack";
  outer->CleanupAfterExecution(&state);
  VyxActionInterpreter::Drain();
  EXPECT_EQ(Call(inner, {}), "5");
}

// Natives for the call tests.
VyxNativeFunction* gRecursive = nullptr;
// Stream that Recurse runs at each level; the nesting test loads it before the first call.
const unsigned char* gRecursiveStream = nullptr;
int gCalls = 0;

// Runs a stream that pushes three values, then calls itself through the interpreter until the
// nesting limit refuses. It pops only the nested call's result, so clearing the stream's values is
// left to the interpreter. The result is made after the recursion has unwound, which means that
// every level returns the final count.
VyxValue* Recurse(VyxValue* self, int) {
  ++gCalls;
  gVyxActionInterpreter.runStream(gRecursiveStream, nullptr, -1);
  gVyxActionInterpreter.callFunction(self, gRecursive, 0);
  gVyxActionInterpreter.Pop();
  return VyxInteger::Create(gCalls);
}

// Raises an exception and still returns a value. The test for uncaught exceptions uses this to
// show that the returned 1 does not reach the stack.
VyxValue* Throws(VyxValue*, int) {
  VyxString* thrown = VyxString::Create();
  thrown->m_string = "boom";
  gVyxActionInterpreter.SetPendingException(thrown);
  return VyxInteger::Create(1);
}

// Arguments are numbered from 0, so index 1 is the second. The count is checked first, and any
// other count gives undefined.
VyxValue* SecondArgument(VyxValue*, int argCount) { return argCount == 2 ? VyxGetArgument(1) : gpUndefinedValue; }

// Made a root because only C++ pointers refer to it; a collection would otherwise free it despite
// its reference count.
VyxNativeFunction* MakeNative(VyxNativeRoutine routine) {
  VyxNativeFunction* native = new VyxNativeFunction(routine);
  native->setGCRoot(1);
  native->AddRef();
  return native;
}

TEST_F(FunctionsTest, NativeFunctionsReadTheirArgumentsFromTheStack) {
  EXPECT_EQ(Call(MakeNative(SecondArgument), {Int(1), Int(2)}), "2");
}

TEST_F(FunctionsTest, NativeRecursionStopsAtTheNestingLimit) {
  gRecursive = MakeNative(Recurse);
  gRecursiveStream = Load("PushString \"temporary\"\nPushByte 1\nPushFloat 2.5");
  gCalls = 0;
  // Empties the value free lists before the baseline is taken. The same collection precedes the
  // second count, so pooled blocks do not blur the comparison.
  VyxGC::CleanUnreachable();
  const size_t blocks = vyxtest::LiveBlocks();

  Call(gRecursive, {});
  EXPECT_GT(gCalls, 1);
  EXPECT_LE(gCalls, VyxActionInterpreter::kMaxStreamDepth);
  int warnings = 0;
  // Each matching line adds 1. One warning is expected for the whole run, even though every nested
  // call returns through the same code on the way out.
  for (const std::string& line : vyxtest::Rec().lines) warnings += line.find("nested too deeply") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  // The argument stack, the stack of this values and the nesting depth must all return to zero,
  // although the recursion was cut off in the middle.
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  EXPECT_EQ(gVyxActionInterpreter.ThisStack().count, 0);
  EXPECT_EQ(gVyxActionInterpreter.Depth(), 0);

  VyxGC::CleanUnreachable();
  EXPECT_EQ(vyxtest::LiveBlocks(), blocks);
  gRecursive = nullptr;
}

// Opens the frame by hand, since CallInFrame expects a result and a throwing call leaves none.
TEST_F(FunctionsTest, AnUncaughtExceptionLeavesNothingAndIsReported) {
  VyxNativeFunction* throws = MakeNative(Throws);
  VyxActionSetup setup;
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  // The 99 stands for a caller's value below the single argument. The call has to take away the 1
  // and leave the 99.
  gVyxActionInterpreter.Push(Int(99));
  gVyxActionInterpreter.Push(Int(1));
  gVyxActionInterpreter.callFunction(m_clip, throws, 1);
  ASSERT_EQ(gVyxActionInterpreter.StackCount(), 1) << "the throwing call left no result";
  EXPECT_EQ(gVyxActionInterpreter.Top()->toInteger(), 99);
  gVyxActionInterpreter.Pop();

  // Cleared so that the exact comparison below sees just the lines logged by the cleanup, which is
  // where the pending exception is reported and dropped.
  vyxtest::Rec().lines.clear();
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  EXPECT_EQ(gVyxActionInterpreter.PendingException(), nullptr);
  const std::vector<std::string> expected = {"<WARNING> Script un-caught exception encountered\n",
                                             "<WARNING> Script error message: \"boom\"\n"};
  EXPECT_EQ(vyxtest::Rec().lines, expected);
  VyxActionInterpreter::Drain();
}

}  // namespace
