// The operator actions run from assembled streams: a conformance table of operands and
// results by version, the values that streams cannot push (clips, String objects), loops, and
// the scripts' random generator against the standard twister.

#include <random>
#include <sstream>
#include <string>

#include "scriptrun.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxoperatoractions_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxrand_local.h"

namespace {

// Fixture for the operator tests. Streams go through Run, which executes assembled text, while
// values that have no push syntax go through TypeOf or a local lambda, which call the handler
// directly. Either way the result is read from the top of the one global interpreter, so each path
// must pop what it left there before the next case starts.
class OperatorsTest : public vyxtest::ScriptTest {
 protected:
  // The conformance table has more rows than these 64 value slots and runs in one test, so a row
  // that left a value behind each time would run out of stack before the end.
  void Configure(VyxInitParmsT& parms) override {
    parms.valueStackSize = 64;
    parms.auxStackSize = 4;
  }

  // Runs `actions` as a bounded block against `holder`; its one result.
  struct Result {
    uint32_t type;  // kVyxTypeUndefined for any undefined value
    std::string text;
  };
  Result Run(const std::string& actions, VyxCIH* holder = nullptr) {
    // The stream is run twice. The first run, with length -1, is there for the address it returns:
    // its distance from the start, less one, is the length that bounds the second run. A stream
    // with side effects must therefore set its own starting values, as the loop test does by
    // setting i to 1 and sum to 0.
    const unsigned char* stream = Load(actions);
    const int length = int(gVyxActionInterpreter.runStream(stream, holder, -1) - stream) - 1;
    gVyxActionInterpreter.runStream(stream, holder, length);
    const VyxValue* top = gVyxActionInterpreter.Top();
    // Type and text are copied while the value is still on the stack, because after Pop the Drain
    // may recycle it. Folding every undefined value into one type lets a table row expect U
    // without knowing which kind of undefined came out.
    Result result{top->isUndefined() ? uint32_t(kVyxTypeUndefined) : top->getVtblIndex(), TopText()};
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return result;
  }

  // The text TypeOf gives for a value pushed from outside.
  static std::string TypeOf(VyxValue* value) {
    gVyxActionInterpreter.Push(value);
    // No stream is being read, so the handler gets nullptr as its position. It swaps the pushed
    // value for its result, which is why a single Pop afterwards restores the stack's depth.
    _FunctionVyxActionTypeOf(&gVyxActionInterpreter, nullptr);
    const std::string text = TopText();
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return text;
  }
};

// Short names for the table's type column. A row that expects U also expects an empty text.
constexpr uint32_t U = kVyxTypeUndefined, I = kVyxTypeInteger, F = kVyxTypeFloat, B = kVyxTypeBoolean,
                   S = kVyxTypeString;

// One case of the table. Type and text are both compared because the text alone can't tell number
// kinds apart: 1 + 2 gives the integer "3", while ToNumber of "3.0" gives a float that also prints
// as "3".
struct Row {
  const char* actions;
  // 6 or 7. The version mainly decides what undefined turns into: undefined + 1 is 1 under 6 and
  // stays undefined under 7.
  int version;
  uint32_t type;
  // In these rows a whole float prints without a fraction and any other with six decimals, so 7 /
  // 2 is expected as "3.500000" but -7 modulo 3 as "-1".
  const char* text;
};

// Operands are pushed left to right: the last one is A, the top.
constexpr Row kConformance[] = {
    {"Push 2147483647, 1\nAdd", 6, I, "-2147483648"},
    {"Push 1, 0.5\nAdd", 6, F, "1.500000"},
    {"Push 5, 7\nSubtract", 6, I, "-2"},
    {"Push -2147483648, -1\nMultiply", 6, I, "-2147483648"},
    {"Push 7, 2\nDivide", 6, F, "3.500000"},
    {"Push 7, 0\nDivide", 6, U, ""},
    {"Push 7, -0.0\nDivide", 6, U, ""},
    {"Push 7, \"0\"\nDivide", 6, U, ""},
    {"Push -7, 3\nModulo", 6, F, "-1"},
    {"Push 7, 0\nModulo", 6, U, ""},
    {"Push undefined, 1\nAdd", 6, F, "1"},
    {"Push undefined, 1\nAdd", 7, U, ""},
    {"Push undefined, 1\nAdd2", 6, I, "1"},
    {"Push undefined, 1\nAdd2", 7, U, ""},
    {"Push undefined, undefined\nAdd2", 6, F, "0"},
    {"Push true, true\nAdd2", 6, F, "2"},
    {"Push 1, true\nAdd2", 6, I, "2"},
    {"Push 1, \"x\"\nAdd2", 6, S, "1x"},
    {"Push undefined, \"x\"\nAdd2", 7, S, "undefinedx"},
    {"Push undefined, \"x\"\nStringAdd", 6, S, "x"},
    {"Push 2147483647, 1\nAdd2", 6, I, "-2147483648"},
    // Old comparisons: within 0.001 unless both are integers.
    {"Push 0.1, 0.2\nAdd\nPush 0.3\nEquals", 6, B, "true"},
    {"Push 1, 1.0005\nEquals", 6, B, "true"},
    {"Push 1, 2\nLessThan", 6, B, "true"},
    {"Push 2, 0.5\nAnd", 6, B, "true"},
    {"Push 0, 0.0\nOr", 6, B, "false"},
    {"Push \"0\"\nNot", 6, B, "true"},
    {"Push \"0\"\nNot", 7, B, "false"},
    {"Push undefined, undefined\nStringEquals", 7, B, "true"},
    {"Push undefined, \"\"\nStringEquals", 7, U, ""},
    {"Push undefined, \"\"\nStringEquals", 6, B, "true"},
    {"Push \"abc\", \"abc\"\nStringEquals", 6, B, "true"},
    // Equals2: exact for two floats, asymmetric across kinds.
    {"Push 0.3, 0.3000001\nEquals2", 6, B, "false"},
    {"Push 0.3, 0.3000001\nStrictEquals", 6, B, "true"},
    {"Push 1, true\nEquals2", 6, B, "true"},
    {"Push true, 1\nEquals2", 6, B, "false"},
    {"Push \"10\", 10\nEquals2", 6, B, "true"},
    {"Push \"1.0\", 1\nEquals2", 6, B, "true"},
    {"Push \"1e1\", 10\nEquals2", 6, B, "false"},
    {"Push \"abc\", \"ABC\"\nEquals2", 6, B, "false"},
    {"Push \"abc\", \"ABC\"\nStrictEquals", 6, B, "true"},
    {"Push 10, \"10\"\nEquals2", 6, B, "true"},
    {"Push 10, \"x\"\nEquals2", 6, B, "false"},
    {"Push 1, 1.0\nStrictEquals", 6, B, "true"},
    {"Push 1, \"1\"\nStrictEquals", 6, B, "false"},
    {"Push undefined, undefined\nEquals2", 6, B, "true"},
    {"Push undefined, undefined\nStrictEquals", 6, B, "true"},
    {"Push undefined, 0\nEquals2", 6, B, "false"},
    {"Push undefined, 0\nEquals2", 7, B, "false"},
    {"Push 2.5, 2.5\nEquals2", 6, B, "true"},
    {"Push true, true\nEquals2", 6, B, "true"},
    // LessThan2 and Greater.
    {"Push \"abc\", 1\nLessThan2", 6, U, ""},
    {"Push \"abc\", 1\nGreater", 6, B, "false"},
    {"Push \"abc\", -1\nGreater", 6, B, "true"},
    {"Push 1, \"1.5\"\nLessThan2", 6, B, "false"},
    {"Push 1, 1.5\nLessThan2", 6, B, "true"},
    {"Push \"a\", \"b\"\nLessThan2", 6, B, "true"},
    {"Push \"ab\", \"a\"\nLessThan2", 6, B, "false"},
    {"Push \"b\", \"a\"\nGreater", 6, B, "true"},
    {"Push undefined, 1\nLessThan2", 6, B, "true"},
    {"Push undefined, 1\nLessThan2", 7, U, ""},
    // Conversions.
    {"Push true\nToNumber", 6, U, ""},
    {"Push \"3.0\"\nToNumber", 6, F, "3"},
    {"Push \"0x10\"\nToNumber", 6, I, "16"},
    {"Push \"1e5\"\nToNumber", 6, U, ""},
    {"Push undefined\nToNumber", 6, I, "0"},
    {"Push undefined\nToNumber", 7, U, ""},
    {"Push 2.5\nToInteger", 6, I, "2"},
    {"Push undefined\nToInteger", 7, U, ""},
    {"Push 12\nToString", 6, S, "12"},
    {"Push undefined\nToString", 6, S, ""},
    {"Push undefined\nToString", 7, S, "undefined"},
    {"Push undefined\nTypeOf", 6, S, "undefined"},
    {"Push 1.5\nTypeOf", 6, S, "number"},
    {"Push true\nTypeOf", 6, S, "boolean"},
    {"Push \"x\"\nTypeOf", 6, S, "string"},
    // Bits: the low six bits of a count.
    {"Push 1, 32\nBitLShift", 6, I, "0"},
    {"Push 1, 40\nBitLShift", 6, I, "0"},
    {"Push 1, 64\nBitLShift", 6, I, "1"},
    {"Push 1, -1\nBitLShift", 6, I, "0"},
    {"Push 1, 31\nBitLShift", 6, I, "-2147483648"},
    {"Push -8, 1\nBitRShift", 6, I, "-4"},
    {"Push -8, 40\nBitRShift", 6, I, "-1"},
    {"Push 8, 40\nBitRShift", 6, I, "0"},
    {"Push 12, 10\nBitAnd", 6, I, "8"},
    {"Push 12, 10\nBitOr", 6, I, "14"},
    {"Push 12, 10\nBitXor", 6, I, "6"},
    {"Push undefined, 1\nBitOr", 7, U, ""},
    {"Push 2147483647\nIncrement", 6, I, "-2147483648"},
    {"Push \"a\"\nDecrement", 6, F, "-1"},
    {"Push 1.5\nIncrement", 6, F, "2.500000"},
    {"Push undefined\nIncrement", 7, U, ""},
    // Texts: SubString counts UTF-8 characters, StringLength bytes.
    {"Push \"\\xc3\\xa9\"\nStringLength", 6, I, "2"},
    {"Push \"x\\xc3\\xa9y\", 2, 1\nSubString", 6, S, "\xc3\xa9"},
    {"Push \"abcdef\", 0, 2\nSubString", 6, S, "ab"},
    {"Push \"abcdef\", 3, -1\nSubString", 6, S, "cdef"},
    {"Push \"abcdef\", 3, 0\nSubString", 6, S, ""},
    {"Push 321\nAsciiToChar", 6, S, "A"},
    {"Push undefined\nAsciiToChar", 6, U, ""},
    {"Push undefined\nRandom", 6, I, "0"},
    {"Push 1\nRandom", 6, I, "0"},
    // An empty handler leaves its operands.
    {"Push 1, 2\nStringLessThan\nAdd", 6, I, "3"},
    {"Push 1, 2\nBitURShift\nMBLength\nAdd", 6, I, "3"},
};

// Some rows need working out. A shift count is masked first: 64 becomes 0 and leaves 1 as it is,
// while -1 becomes 63 and shifts every bit out. AsciiToChar keeps the low byte, so 321 = 256 + 65
// gives "A". In Greater "abc" counts as 0, hence false against 1 and true against -1.
TEST_F(OperatorsTest, ConformanceTable) {
  for (const Row& row : kConformance) {
    // Names the failing row, since every row reports from the same two lines below.
    SCOPED_TRACE(std::string(row.actions) + " (version " + std::to_string(row.version) + ")");
    // The version is global state that outlasts a row, so it is set for each one and rows can be
    // reordered or added freely.
    VyxSetSwfVersion(row.version);
    const Result result = Run(row.actions);
    // Non-fatal checks, so one wrong row doesn't hide the results of the rows after it.
    EXPECT_EQ(result.type, row.type);
    EXPECT_EQ(result.text, row.text);
  }
}

TEST_F(OperatorsTest, ValuesStreamsCannotPush) {
  VyxCIH* root = MakeHolder(kVyxTypeCIHMovie);
  VyxCIH* clip = MakeHolder(kVyxTypeCIHSprite, root, "clip");
  VyxCIH* bare = MakeHolder(kVyxTypeCIHBare);
  VyxCIH* button = MakeHolder(kVyxTypeCIHButton, root, "");
  EXPECT_EQ(TypeOf(clip), "movieclip");
  EXPECT_EQ(TypeOf(root), "movieclip");
  // The holder's kind decides the text: sprite and movie holders are clips, a bare one counts as
  // undefined, and a button is only an object.
  EXPECT_EQ(TypeOf(bare), "undefined");
  EXPECT_EQ(TypeOf(button), "object");
  // A date gets an empty text rather than "object", whereas a String object below reads just like
  // a plain string.
  EXPECT_EQ(TypeOf(new vyxtest::TypedValue(kVyxTypeDate)), "");
  EXPECT_EQ(TypeOf(new vyxtest::TypedValue(kVyxTypeStringObject)), "string");
  EXPECT_EQ(TypeOf(new vyxtest::TypedValue(kVyxTypeNativeFunction)), "function");

  // Clips equal only themselves; a bare holder compares as undefined.
  auto equals2 = [](VyxValue* left, VyxValue* right) {
    // The left operand goes in first, so the right one is the top. The order matters to Equals2:
    // the table has 1 against true as equal but true against 1 as unequal.
    gVyxActionInterpreter.Push(left);
    gVyxActionInterpreter.Push(right);
    _FunctionVyxActionEquals2(&gVyxActionInterpreter, nullptr);
    const std::string text = TopText();
    gVyxActionInterpreter.Pop();
    return text;
  };
  EXPECT_EQ(equals2(clip, clip), "true");
  EXPECT_EQ(equals2(clip, root), "false");
  EXPECT_EQ(equals2(bare, gpUndefinedValue), "true");

  // ToNumber leaves a number where it is.
  VyxValue* number = VyxFloat::Create(2.5f);
  // The check compares pointers, not numbers: a handler that replaced the value with an equal new
  // float would fail. No drain may come between creating the number and comparing it, because only
  // the stack and the release queue know of it.
  gVyxActionInterpreter.Push(number);
  _FunctionVyxActionToNumber(&gVyxActionInterpreter, nullptr);
  EXPECT_EQ(gVyxActionInterpreter.Top(), number);
  gVyxActionInterpreter.Pop();
  VyxActionInterpreter::Drain();
}

TEST_F(OperatorsTest, NumericTexts) {
  // A lone sign or point passes, and so does an exponent with no digits. In these lists an
  // exponent needs at least two characters before it, sign not counted: "12e5" and "1.e5" pass,
  // while "1e5" and "-1e5" below fail. This agrees with the table, where ToNumber of "1e5" is
  // undefined.
  for (const char* numeric : {".", "-", "+", "12e5", "1.e5", "1.5e-3", "0x1F", "12", "-3.5", "12e"}) {
    EXPECT_TRUE(VyxIsNumericText(numeric)) << numeric;
  }
  // Also refused are leading blanks, a second point, a hex prefix with no digits and a sign after
  // the digits.
  for (const char* other : {"", "1e5", "-1e5", "1E5", " 1", "1.2.3", "abc", "0x", "1-"}) {
    EXPECT_FALSE(VyxIsNumericText(other)) << other;
  }
}

TEST_F(OperatorsTest, LoopSumsOneToTen) {
  // The loop keeps i and sum as variables, so it needs a holder to store them in, unlike the
  // table's rows.
  VyxCIH* holder = MakeHolder(kVyxTypeCIHMovie);
  // The condition is tested at the top as i < 11, so the body runs for i = 1 to 10 and the branch
  // to done is taken at 11, with sum at 1 + 2 + ... + 10 = 55.
  const Result sum = Run(R"(Push "i", 1
SetVariable
Push "sum", 0
SetVariable
top:
PushStringGetVar "i"
Push 11
LessThan2
BranchIfFalse done
Push "sum"
PushStringGetVar "sum"
PushStringGetVar "i"
Add2
SetVariable
Push "i"
PushStringGetVar "i"
Increment
SetVariable
BranchAlways top
done:
PushStringGetVar "sum")",
                         holder);
  // Adding integers must stay in integers; a sum kept as a float could print the same text.
  EXPECT_EQ(sum.type, kVyxTypeInteger);
  EXPECT_EQ(sum.text, "55");
}

TEST_F(OperatorsTest, LongLoopsKeepMemoryFlat) {
  VyxCIH* holder = MakeHolder(kVyxTypeCIHMovie);
  // Each turn makes a new number and new strings and overwrites the last text. The test sits at
  // the bottom, after the increment, so the final text carries limit - 1. The stream starts by
  // setting i to 0, which lets it be run again with another limit.
  const unsigned char* loop = Load(R"(Push "i", 0
SetVariable
top:
Push "text"
PushStringGetVar "i"
ToString
Push " items"
Add2
SetVariable
Push "i"
PushStringGetVar "i"
Increment
SetVariable
PushStringGetVar "i"
PushStringGetVar "limit"
LessThan2
BranchIfTrue top)");
  // Drain and collection come before the count, so that only blocks still in use or kept on free
  // lists are counted.
  auto blocksAfter = [&](int limit) {
    SetMember(holder, "limit", VyxInteger::Create(limit));
    RunFrame(loop, holder);
    VyxActionInterpreter::Drain();
    VyxGC::CleanUnreachable();
    return vyxtest::LiveBlocks();
  };
  // The short run comes first and fills the free lists. Killed values stay allocated there, so if
  // temporaries waited for the end of the stream to die, the run of 100000 turns would leave far
  // more blocks than the run of 100.
  const size_t few = blocksAfter(100);
  EXPECT_EQ(blocksAfter(100000), few);
  EXPECT_EQ(Text(Member(holder, "text")), "99999 items");
}

TEST_F(OperatorsTest, DrawsFollowTheStandardTwisterFromTheSeedSequence) {
  // Rebuilds by hand the state this seed should give: 624 words, the first being the seed made odd
  // and each next one 69069 times the last, modulo 2^32. 4357 is odd already, so it is the first
  // word itself.
  VyxSeedRand(4357);
  std::stringstream state;
  uint32_t x = 4357 | 1u;
  for (int i = 0; i < 624; ++i, x *= 69069u) state << x << ' ';
  // The read position after the words: 624 marks them all as used, so the reference generates a
  // fresh block before its first draw, as the scripts' generator must do too.
  state << 624;
  std::mt19937 reference;
  state >> reference;
  // 2000 draws reach into the fourth block of 624, so regenerating the state is checked as well as
  // the first block. The check is fatal because after one difference the rest would differ too.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(VyxRand(), reference()) << "draw " << i;

  // The random action reduces a draw by its maximum, unsigned; 0 gives the draw itself.
  VyxSeedRand(4357);
  std::mt19937 again;
  std::stringstream(state.str()) >> again;
  auto random = [](int32_t maximum) {
    gVyxActionInterpreter.Push(VyxInteger::Create(maximum));
    _FunctionVyxActionRandom(&gVyxActionInterpreter, nullptr);
    const int32_t drawn = gVyxActionInterpreter.Top()->toInteger();
    gVyxActionInterpreter.Pop();
    return drawn;
  };
  EXPECT_EQ(random(0), int32_t(again()));
  EXPECT_EQ(random(10), int32_t(again() % 10u));
  // As an unsigned number -1 is 4294967295, so the remainder is the draw itself, except for a draw
  // of exactly that value, which gives 0.
  EXPECT_EQ(random(-1), int32_t(again() % 4294967295u));
  VyxActionInterpreter::Drain();
}

}  // namespace
