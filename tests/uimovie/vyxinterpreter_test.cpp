// Assembled action streams run by the interpreter: push forms, the stack actions, branches
// and the bounded operand stack.

#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "builtins.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxprimitives.h"
#include "writers/vyxmovietext.h"

namespace {

using vyxtest::VyxWorld;

class InterpreterTest : public VyxWorld {
 protected:
  void SetUp() override {
    VyxWorld::SetUp();
    VyxInitParmsT parms;
    parms.valueStackSize = 16;
    parms.auxStackSize = 4;
    ASSERT_TRUE(gVyxActionInterpreter.initialize(parms));
  }
  void TearDown() override {
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
    EXPECT_EQ(gVyxActionInterpreter.ThisStack().count, 0);
    gVyxActionInterpreter.SetConstantPool(0, nullptr);
    if (m_movie) {
      int counter = 0;
      EXPECT_TRUE(VyxActionInterpreter::unresolveStream(m_stream, m_movie->image(), m_movie->imageSize(), &counter));
      m_movie.reset();
    }
    gVyxActionInterpreter.shutdown();
    VyxWorld::TearDown();
  }

  // Assembles one frame of `actions`, places it in the arena and resolves its stream.
  void Load(const std::string& actions) {
    tools::VyxMovieImage movie;
    std::string error;
    ASSERT_TRUE(tools::BuildVyxMovieText("frame\nactions {\n" + actions + "\n}\n", movie, &error)) << error;
    m_movie = std::make_unique<ArenaMovie>(movie);
    m_stream = m_movie->image() + movie.fields.at("stream0");
    m_constFile = VyxConstFile{m_movie->constants(), uint32_t(m_movie->constantsSize())};
    int counter = 0;
    ASSERT_TRUE(
        VyxActionInterpreter::resolveStream(m_stream, m_movie->image(), m_movie->imageSize(), &m_constFile, &counter));
  }

  // Runs the stream as a frame action; the position after its End.
  const unsigned char* RunFrame(VyxValue* holder = nullptr) {
    return gVyxActionInterpreter.runStream(m_stream, holder, -1);
  }

  // Runs the actions before End as a bounded block and gives the text of its one result (the
  // lowest value the block left), leaving the stack as it was.
  std::string RunBlock() {
    const int length = int(RunFrame() - m_stream) - 1;
    const int before = gVyxActionInterpreter.StackCount();
    gVyxActionInterpreter.runStream(m_stream, nullptr, length);
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), before + 1);
    QelStringC text;
    gVyxActionInterpreter.Top()->toString(text);
    std::string result = text.c_str();
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return result;
  }

  std::unique_ptr<ArenaMovie> m_movie;
  unsigned char* m_stream = nullptr;
  VyxConstFile m_constFile;
};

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
      // Pool indexes past the pool and registers without a register block read as undefined.
      {"DefineDictionary \"p0\"\nPushStringDictWord 300", ""},
      {"DefineDictionary \"p0\"\nPush pool:9", ""},
      {"Push r:1000000", ""},
      {"PushByte 5\nPushDuplicate\nPop\nPushByte 6\nStackSwap", "6"},
      {"PushByte 1\nPop\nPushByte 2", "2"},
      // Pop and StackSwap at the block's base leave the caller's values alone.
      {"Pop\nStackSwap\nPop\nPushByte 4", "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    Load(c.actions);
    gVyxActionInterpreter.Push(VyxInteger::Create(99));  // a caller's operand below the base
    EXPECT_EQ(RunBlock(), c.result);
    ASSERT_EQ(gVyxActionInterpreter.StackCount(), 1);
    EXPECT_EQ(gVyxActionInterpreter.Top()->toInteger(), 99);
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    int counter = 0;
    EXPECT_TRUE(VyxActionInterpreter::unresolveStream(m_stream, m_movie->image(), m_movie->imageSize(), &counter));
    m_movie.reset();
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
    Load(c.actions);
    EXPECT_EQ(RunBlock(), c.result);
    int counter = 0;
    EXPECT_TRUE(VyxActionInterpreter::unresolveStream(m_stream, m_movie->image(), m_movie->imageSize(), &counter));
    m_movie.reset();
  }
}

TEST_F(InterpreterTest, FrameStreamRunsWithItsHolderAsThisAndEndsAtItsBase) {
  Load("PushByte 1\nPushString \"x\"\nPushTrue");
  VyxValue* holder = gpGlobalGlobalObject;
  const unsigned refs = holder->getRefCount();
  const unsigned char* end = RunFrame(holder);
  EXPECT_EQ(*(end - 1), 0x00);
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  EXPECT_EQ(gVyxActionInterpreter.ThisStack().count, 0);
  EXPECT_EQ(holder->getRefCount(), refs);
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
}

TEST_F(InterpreterTest, PushesBeyondTheCapacityAreRefusedWithOneWarning) {
  std::string actions;
  for (int i = 0; i < 1000; ++i) actions += "PushByte 1\n";
  Load(actions);
  RunFrame();
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
  int warnings = 0;
  for (const std::string& line : vyxtest::Rec().lines) warnings += line.find("stack overflow") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
