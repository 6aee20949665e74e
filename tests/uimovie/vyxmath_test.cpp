// The Math object: its eighteen case-sensitive methods and nothing else, single-precision results,
// rounding away from zero with saturation, the NaN rules of min and max, abs keeping integers,
// and random from the shared generator.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nativecall.h"
#include "scriptrun.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxmathobj_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxrand_local.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::MemberDescribed;
using vyxtest::ValuesFrom;

// Calls the methods of the global Math object in two ways. Call compares a described result such
// as "i:3" or "f:2", so the result's type is checked along with its value. FloatOf does the
// lookup, the pushes and the call by hand and returns the raw float for exact comparison. Both
// work on the one global interpreter, so FloatOf pops its result before it returns. The first test
// also goes through an assembled script, to cover the general member lookup.
class MathTest : public vyxtest::ScriptTest {
 protected:
  static std::string Call(const char* method, const std::vector<VyxValue*>& args) {
    return CallDescribed(gpGlobalMathObject, method, args);
  }
  // The float result of a method, NaN when it is not a float.
  static float FloatOf(const char* method, const std::vector<VyxValue*>& args) {
    const QelStringC name(method);
    VyxValue* function = gpGlobalMathObject->objectMemberLookup(gpGlobalMathObject, &name);
    // Arguments go on last first, so the first one ends on top: for atan2(1, 0) the 0 is pushed,
    // then the 1.
    for (auto it = args.rbegin(); it != args.rend(); ++it) gVyxActionInterpreter.Push(*it);
    gVyxActionInterpreter.callFunction(gpGlobalMathObject, function, int(args.size()));
    VyxValue* result = gVyxActionInterpreter.Top();
    // The number is copied out while the result is still on the stack; after Pop and Drain the
    // pointer must not be used.
    const float value = result->getVtblIndex() == kVyxTypeFloat ? static_cast<VyxFloat*>(result)->GetValue()
                                                                : std::numeric_limits<float>::quiet_NaN();
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return value;
  }

  VyxCIH* m_holder = nullptr;
};

TEST_F(MathTest, OnlyTheEighteenMethodsAreMembers) {
  const char* methods[] = {"sin",  "cos",  "atan2", "round", "min", "max", "abs",    "acos", "asin",
                           "atan", "ceil", "exp",   "floor", "log", "pow", "random", "sqrt", "tan"};
  for (const char* name : methods) {
    const QelStringC key(name);
    VyxValue* method = gpGlobalMathObject->objectMemberLookup(gpGlobalMathObject, &key);
    ASSERT_NE(method, nullptr) << name;
    EXPECT_EQ(method->getVtblIndex(), uint32_t(kVyxTypeNativeFunction)) << name;
  }
  // "Sin" and "ROUND" differ from real members only in case; the other three are constants of the
  // standard Math object that this one lacks.
  for (const char* name : {"PI", "E", "Sin", "ROUND", "LN2"}) {
    EXPECT_EQ(MemberDescribed(gpGlobalMathObject, name), "(none)") << name;
  }
  // The general lookup finds nothing either, unless a script stored it.
  RunFrame(Load(R"(Push "pi"
PushStringGetVar "Math"
PushStringGetMember "PI"
SetVariable
PushStringGetVar "Math"
Push "E", 3
SetMember
Push "e"
PushStringGetVar "Math"
PushStringGetMember "E"
SetVariable
Push "r"
Push 2.5, 1
PushStringGetVar "Math"
Push "round"
CallMethod
SetVariable
)"),
           m_holder = MakeHolder(kVyxTypeCIHMovie));
  EXPECT_TRUE(Member(m_holder, "pi")->isUndefined());
  EXPECT_EQ(Text(Member(m_holder, "e")), "3");
  EXPECT_EQ(Text(Member(m_holder, "r")), "3");
  VyxMathObj::CleanNativeFunctions();
  EXPECT_EQ(VyxMathObj::psMethod_sin, nullptr);
}

TEST_F(MathTest, ResultsAndMissingArguments) {
  struct Case {
    const char* method;
    std::vector<std::string> args;
    const char* expected;
  };
  // The prefixes give the type: i integer, f float, s string. Two integers to min still give a
  // float, while abs of an integer stays one, and -2147483648 comes back unchanged because its
  // positive does not fit 32 bits. "x" converts to no number, so max(1, "x") keeps its first
  // argument, 1. Surplus arguments are ignored: sqrt(9, 100) is 3.
  const Case cases[] = {
      {"round", {"f:2.5"}, "i:3"},
      {"round", {"f:-2.5"}, "i:-3"},
      {"round", {"f:-0.4"}, "i:0"},
      {"round", {"f:1e10"}, "i:2147483647"},
      {"round", {"f:-1e10"}, "i:-2147483648"},
      {"round", {"s:7.4"}, "i:7"},
      {"round", {}, "undefined"},
      {"min", {"i:1"}, "undefined"},
      {"min", {"i:3", "i:2"}, "f:2"},
      {"max", {"i:3", "i:2"}, "f:3"},
      {"max", {"i:1", "s:x"}, "f:1"},
      {"abs", {"i:-5"}, "i:5"},
      {"abs", {"i:-2147483648"}, "i:-2147483648"},
      {"abs", {"s:-5"}, "f:5"},
      {"abs", {"f:-2.5"}, "f:2.500000"},
      {"abs", {}, "undefined"},
      {"pow", {"i:2", "i:10"}, "f:1024"},
      {"pow", {"i:2"}, "undefined"},
      {"sqrt", {"i:16"}, "f:4"},
      {"floor", {"f:-1.5"}, "f:-2"},
      {"ceil", {"f:1.25"}, "f:2"},
      {"sin", {}, "undefined"},
      {"atan2", {"i:1"}, "undefined"},
      {"sqrt", {"i:9", "i:100"}, "f:3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.method, ValuesFrom(c.args)), c.expected) << c.method;
}

TEST_F(MathTest, SinglePrecisionAndNaN) {
  // Compared exactly with the float library function; the literal below checks the same value,
  // half of pi, without relying on that library.
  EXPECT_EQ(FloatOf("atan2", {vyxtest::Int(1), vyxtest::Int(0)}), atan2f(1.0f, 0.0f));
  EXPECT_FLOAT_EQ(FloatOf("atan2", {vyxtest::Int(1), vyxtest::Int(0)}), 1.5707964f);
  EXPECT_EQ(FloatOf("sin", {vyxtest::Flt(0.5f)}), sinf(0.5f));
  EXPECT_EQ(FloatOf("exp", {vyxtest::Flt(1.0f)}), expf(1.0f));
  EXPECT_TRUE(std::isinf(FloatOf("log", {vyxtest::Int(0)})));
  EXPECT_TRUE(std::isnan(FloatOf("sqrt", {vyxtest::Int(-1)})));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The comparison fails with NaN on either side and the first argument is the result.
  EXPECT_TRUE(std::isnan(FloatOf("min", {vyxtest::Flt(nan), vyxtest::Int(1)})));
  EXPECT_EQ(FloatOf("min", {vyxtest::Int(1), vyxtest::Flt(nan)}), 1.0f);
  EXPECT_TRUE(std::isnan(FloatOf("max", {vyxtest::Flt(nan), vyxtest::Int(1)})));
  EXPECT_EQ(FloatOf("max", {vyxtest::Int(1), vyxtest::Flt(nan)}), 1.0f);
  EXPECT_EQ(Call("round", {vyxtest::Flt(nan)}), "i:-2147483648");
}

TEST_F(MathTest, RandomIsTheSharedDrawScaled) {
  VyxSeedRand(4357);
  std::vector<uint32_t> draws;
  for (int i = 0; i < 200; ++i) draws.push_back(VyxRand());
  // The same seed again makes the method repeat the recorded sequence, which holds only if each
  // call takes exactly one draw.
  VyxSeedRand(4357);
  for (uint32_t draw : draws) {
    // The argument has no effect: the result stays between 0 and 1 instead of being scaled to 5.
    const float value = FloatOf("random", {vyxtest::Int(5)});
    // The factor is 2 to the power -32, so a draw of 2147483648 gives 0.5.
    EXPECT_EQ(value, float(draw) * (1.0f / 4294967296.0f));
    EXPECT_GE(value, 0.0f);
    // 1.0 itself is allowed, since a draw near 4294967295 rounds up to 4294967296 when it becomes
    // a float.
    EXPECT_LE(value, 1.0f);
  }
}

}  // namespace
