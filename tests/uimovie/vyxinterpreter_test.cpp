// Assembled action streams run by the interpreter: push forms, the stack actions, branches
// and the bounded operand stack.

#include <string>

#include "scriptrun.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstackactions_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvaluevector.h"

namespace {

using InterpreterTest = vyxtest::ScriptTest;

// Every stream runs as its own block above one foreign operand, so a case passes only if it gives
// the right text and leaves that operand where it was.
TEST_F(InterpreterTest, PushFormsAndStackActions) {
  const struct {
    const char* actions;
    const char* result;
  } cases[] = {
      {"PushByte -3", "-3"},
      {"PushWord -300", "-300"},
      {"PushDWord 70000", "70000"},
      {"PushByte 1\nPushFloat 0.5\nStackSwap", "0.500000"},
      {"Push0", "0"},
      {"Push1", "1"},
      {"PushTrue", "true"},
      {"PushFalse", "false"},
      {"PushNULL", ""},
      {"PushUndefined", ""},
      {"PushThis", "this"},
      {"PushGlobal", "_global"},
      {"PushString \"text\"", "text"},
      {"Push \"a\", 7, 2.5", "a"},
      {"Push 2.5, \"a\"", "2.500000"},
      {"DefineDictionary \"p0\", \"p1\"\nPush pool:1", "p1"},
      {"DefineDictionary \"p0\", \"p1\"\nPushStringDictByte 0", "p0"},
      {"DefineDictionary \"p0\", \"p1\"\nPushStringDictWord 1", "p1"},
      // Pool indexes past the pool and registers past the register block read as undefined;
      // a store past the block is ignored.
      {"DefineDictionary \"p0\"\nPushStringDictWord 300", ""},
      {"DefineDictionary \"p0\"\nPush pool:9", ""},
      {"Push r:1000000", ""},
      {"PushByte 5\nStoreRegister 3\nPop\nPush r:3", "5"},
      {"PushByte 5\nStoreRegister 1000000\nStoreRegister 4294967295\nPop\nPush r:1000000", ""},
      {"PushByte 5\nPushDuplicate\nPop\nPushByte 6\nStackSwap", "6"},
      {"PushByte 1\nPop\nPushByte 2", "2"},
      // Pop and StackSwap at the block's base leave the caller's values alone.
      {"Pop\nStackSwap\nPop\nPushByte 4", "4"},
  };
  // The cases share one global interpreter, so each pass must hand it on empty: the foreign
  // operand popped, the release vector drained and the constant pool unset.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    const unsigned char* stream = Load(c.actions);
    gVyxActionInterpreter.Push(VyxInteger::Create(99));  // a caller's operand below the base
    // The expected text is that of the lowest value the block leaves, not the topmost. PushByte 5,
    // PushDuplicate, Pop, PushByte 6, StackSwap ends with 6 below 5, and the case expects 6.
    EXPECT_EQ(RunBlock(stream), c.result);
    // Whatever else the block left must be gone too: after Push "a", 7, 2.5 the two values above
    // "a" may not stay on the stack.
    ASSERT_EQ(gVyxActionInterpreter.StackCount(), 1);
    EXPECT_EQ(gVyxActionInterpreter.Top()->toInteger(), 99);
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    // Without this a dictionary defined by one case would still answer pool indexes in the next
    // one.
    gVyxActionInterpreter.SetConstantPool(0, nullptr);
  }
}

TEST_F(InterpreterTest, BranchesForwardAndBackward) {
  const struct {
    const char* actions;
    const char* result;
  } cases[] = {
      {"PushFalse\nBranchIfFalse skip\nPushByte 1\nskip:\nPushByte 2", "2"},
      {"PushTrue\nBranchIfFalse skip\nPushByte 1\nskip:\nPushByte 2", "1"},
      {"PushTrue\nBranchIfTrue skip\nPushByte 1\nskip:\nPushByte 2", "2"},
      {"BranchAlways skip\nPushByte 1\nskip:\nPushByte 3", "3"},
      // Each pass pops one item and branches back while it was true.
      {"Push false, true, true, true\ntop:\nBranchIfTrue top\nPushByte 7", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    // As above, the lowest value left is compared, so a push that was not skipped shows up: in the
    // second case 1 and 2 both stay and 1 is expected. In the last case three true items branch
    // back, the false one falls through, and 7 is left alone.
    EXPECT_EQ(RunBlock(Load(c.actions)), c.result);
  }
}

TEST_F(InterpreterTest, FrameStreamRunsWithItsHolderAsThisAndEndsAtItsBase) {
  const unsigned char* stream = Load("PushByte 1\nPushString \"x\"\nPushTrue");
  VyxCIH* holder = MakeHolder(kVyxTypeCIHMovie);
  const unsigned refs = holder->getRefCount();
  const unsigned char* end = RunFrame(stream, holder);
  // The run answers the position just past the stream's end, so the byte before it is the zero
  // that ended the actions.
  EXPECT_EQ(*(end - 1), 0x00);
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  EXPECT_EQ(gVyxActionInterpreter.ThisStack().count, 0);
  // The holder is pushed as "this" for the run. An equal count shows that each reference taken on
  // the way was given back.
  EXPECT_EQ(holder->getRefCount(), refs);
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
}

TEST_F(InterpreterTest, PushesBeyondTheCapacityAreRefusedWithOneWarning) {
  std::string actions;
  for (int i = 0; i < 1000; ++i) actions += "PushByte 1\n";
  RunFrame(Load(actions));
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  int warnings = 0;
  // The comparison adds 1 for a line that matches and 0 otherwise, so refusing hundreds of pushes
  // must still give a total of 1.
  for (const std::string& line : vyxtest::Rec().lines) warnings += line.find("stack overflow") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

// Counts the recorded lines that contain the text; a line counts once however often the text
// occurs in it.
int LinesWith(const char* text) {
  int lines = 0;
  for (const std::string& line : vyxtest::Rec().lines) lines += line.find(text) != std::string::npos;
  return lines;
}

TEST_F(InterpreterTest, EachStackWarnsOnceOfItsOwnOverflow) {
  std::string actions;
  for (int i = 0; i < 20; ++i) actions += "PushByte 1\n";
  RunFrame(Load(actions));
  EXPECT_EQ(LinesWith("value stack overflow"), 1);
  // The value stack has warned; the this and constructor stacks still warn once each.
  VyxCIH* holder = MakeHolder(kVyxTypeCIHMovie);
  // The accepted pushes are counted because just as many have to be popped below; the refused ones
  // put nothing on their stacks.
  int pushedThis = 0, pushedConstructor = 0;
  while (gVyxActionInterpreter.PushThis(holder)) ++pushedThis;
  // The loop above has already met one refusal. This second one would add another line if the
  // stack warned each time.
  EXPECT_FALSE(gVyxActionInterpreter.PushThis(holder));
  while (gVyxActionInterpreter.PushConstructor(holder)) ++pushedConstructor;
  EXPECT_FALSE(gVyxActionInterpreter.PushConstructor(holder));
  for (int i = 0; i < pushedThis; ++i) gVyxActionInterpreter.PopThis();
  for (int i = 0; i < pushedConstructor; ++i) gVyxActionInterpreter.PopConstructor();
  EXPECT_EQ(LinesWith("this stack overflow"), 1);
  EXPECT_EQ(LinesWith("constructor stack overflow"), 1);
}

TEST_F(InterpreterTest, APopRefusedAtTheBaseStillDrainsTheReleaseVector) {
  VyxString::Create();  // nothing references it: the statement end frees it
  // Makes sure the string is really waiting, since otherwise the last check would hold without any
  // drain.
  ASSERT_GT(gpValuesToRelease->GetCount(), 0);
  VyxActionInterpreter::LocalContextT context;
  // The action is called directly on an empty stack, so it has no operand to remove and the drain
  // is the only effect left to see.
  _FunctionVyxActionPop(&gVyxActionInterpreter, &context);
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
}

}  // namespace
