/*
 * Serves the Math methods: objectMemberLookup turns a name into a member number, and that number
 * picks the slot in kMethods whose method object the script gets. Plain library functions are
 * instances of the Unary and Binary templates, while round, min, max, abs and random have bodies
 * of their own for their result types and edge cases. No result depends on the Math object itself:
 * self is ignored by the methods, and random draws from VyxRand.
 */
#include "uimovie/vyxmathobj_local.h"

#include <math.h>

#include <cstdint>

#include "uimovie/memberindex_local.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxrand_local.h"

VyxNativeFunction* VyxMathObj::psMethod_sin = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_cos = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_atan2 = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_round = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_min = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_max = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_abs = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_acos = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_asin = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_atan = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_ceil = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_exp = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_floor = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_log = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_pow = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_random = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_sqrt = nullptr;
VyxNativeFunction* VyxMathObj::psMethod_tan = nullptr;

namespace {

// The numbers must run from 1 without gaps in the order of kMethods, since objectMemberLookup uses
// number minus 1 as the index: atan2 has 3 and lands on kMethods[2]. A row inserted in one table
// alone would shift the later names onto other functions.
constexpr VyxMemberIndexEntry kMathMembers[] = {
    {"sin", 1},    {"cos", 2},  {"atan2", 3}, {"round", 4},   {"min", 5},   {"max", 6},
    {"abs", 7},    {"acos", 8}, {"asin", 9},  {"atan", 10},   {"ceil", 11}, {"exp", 12},
    {"floor", 13}, {"log", 14}, {"pow", 15},  {"random", 16}, {"sqrt", 17}, {"tan", 18},
};
constexpr VyxMemberIndex sMathMembers(kMathMembers);

// By member number, from 1.
const VyxMethodSlot kMethods[] = {
    {&VyxMathObj::psMethod_sin, VyxMathObj::sMethod_sin},
    {&VyxMathObj::psMethod_cos, VyxMathObj::sMethod_cos},
    {&VyxMathObj::psMethod_atan2, VyxMathObj::sMethod_atan2},
    {&VyxMathObj::psMethod_round, VyxMathObj::sMethod_round},
    {&VyxMathObj::psMethod_min, VyxMathObj::sMethod_min},
    {&VyxMathObj::psMethod_max, VyxMathObj::sMethod_max},
    {&VyxMathObj::psMethod_abs, VyxMathObj::sMethod_abs},
    {&VyxMathObj::psMethod_acos, VyxMathObj::sMethod_acos},
    {&VyxMathObj::psMethod_asin, VyxMathObj::sMethod_asin},
    {&VyxMathObj::psMethod_atan, VyxMathObj::sMethod_atan},
    {&VyxMathObj::psMethod_ceil, VyxMathObj::sMethod_ceil},
    {&VyxMathObj::psMethod_exp, VyxMathObj::sMethod_exp},
    {&VyxMathObj::psMethod_floor, VyxMathObj::sMethod_floor},
    {&VyxMathObj::psMethod_log, VyxMathObj::sMethod_log},
    {&VyxMathObj::psMethod_pow, VyxMathObj::sMethod_pow},
    {&VyxMathObj::psMethod_random, VyxMathObj::sMethod_random},
    {&VyxMathObj::psMethod_sqrt, VyxMathObj::sMethod_sqrt},
    {&VyxMathObj::psMethod_tan, VyxMathObj::sMethod_tan},
};

// Callers compare argCount first, as the argument is read here without a test that it was passed.
float FloatArgument(int index, int argCount) { return VyxNativeArgument(index, argCount)->toFloat(); }

// The single-precision library function F of the first argument.
template <float (*F)(float)>
VyxValue* Unary(int argCount) {
  // Input outside the function's domain is not filtered: sqrt or log of -1 gives NaN, as in the C
  // library.
  if (argCount < 1) return gpUndefinedValue;
  return VyxFloat::Create(F(FloatArgument(0, argCount)));
}

template <float (*F)(float, float)>
VyxValue* Binary(int argCount) {
  // The script's argument order is kept, so atan2 takes y first and pow takes the base first.
  if (argCount < 2) return gpUndefinedValue;
  return VyxFloat::Create(F(FloatArgument(0, argCount), FloatArgument(1, argCount)));
}

// 2 to the power -32: a draw of the 32-bit generator scaled into [0, 1].
constexpr float kOneOver2To32 = 1.0f / 4294967296.0f;

}  // namespace

const VyxMemberIndexEntry* MathMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sMathMembers.in_word_set(name, length);
}

VyxValue* VyxMathObj::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = MathMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  return kMethods[entry->number - 1].Get();
}

void VyxMathObj::CleanNativeFunctions() {
  for (const VyxMethodSlot& m : kMethods) m.Release();
}

VyxValue* VyxMathObj::sMethod_sin(VyxValue*, int argCount) { return Unary<sinf>(argCount); }
VyxValue* VyxMathObj::sMethod_cos(VyxValue*, int argCount) { return Unary<cosf>(argCount); }
VyxValue* VyxMathObj::sMethod_tan(VyxValue*, int argCount) { return Unary<tanf>(argCount); }
VyxValue* VyxMathObj::sMethod_asin(VyxValue*, int argCount) { return Unary<asinf>(argCount); }
VyxValue* VyxMathObj::sMethod_acos(VyxValue*, int argCount) { return Unary<acosf>(argCount); }
VyxValue* VyxMathObj::sMethod_atan(VyxValue*, int argCount) { return Unary<atanf>(argCount); }
VyxValue* VyxMathObj::sMethod_exp(VyxValue*, int argCount) { return Unary<expf>(argCount); }
VyxValue* VyxMathObj::sMethod_log(VyxValue*, int argCount) { return Unary<logf>(argCount); }
VyxValue* VyxMathObj::sMethod_sqrt(VyxValue*, int argCount) { return Unary<sqrtf>(argCount); }
VyxValue* VyxMathObj::sMethod_ceil(VyxValue*, int argCount) { return Unary<ceilf>(argCount); }
VyxValue* VyxMathObj::sMethod_floor(VyxValue*, int argCount) { return Unary<floorf>(argCount); }
VyxValue* VyxMathObj::sMethod_atan2(VyxValue*, int argCount) { return Binary<atan2f>(argCount); }
VyxValue* VyxMathObj::sMethod_pow(VyxValue*, int argCount) { return Binary<powf>(argCount); }

VyxValue* VyxMathObj::sMethod_round(VyxValue*, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const float f = FloatArgument(0, argCount);
  // NaN fails both comparisons and takes the first branch.
  const float shifted = (f > 0.0f || f != f) ? f + 0.5f : f - 0.5f;
  return VyxInteger::Create(VyxFloatToInt32(shifted));
}

VyxValue* VyxMathObj::sMethod_min(VyxValue*, int argCount) {
  if (argCount < 2) return gpUndefinedValue;
  const float a = FloatArgument(0, argCount), b = FloatArgument(1, argCount);
  // On a tie the second argument is returned, which shows only for zeros of opposite sign: min(0,
  // -0) gives -0, but min(-0, 0) gives 0.
  return VyxFloat::Create(a >= b ? b : a);
}

VyxValue* VyxMathObj::sMethod_max(VyxValue*, int argCount) {
  if (argCount < 2) return gpUndefinedValue;
  const float a = FloatArgument(0, argCount), b = FloatArgument(1, argCount);
  return VyxFloat::Create(a <= b ? b : a);
}

VyxValue* VyxMathObj::sMethod_abs(VyxValue*, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const VyxValue* x = VyxNativeArgument(0, argCount);
  // An Integer skips the float path, where 16777217 would come back as 16777216. The negation
  // below is done unsigned to avoid signed overflow: -5 is 4294967291 there, and 0 minus that
  // wraps to 5.
  if (!x->isUndefined() && x->getVtblIndex() == kVyxTypeInteger) {
    const int32_t n = static_cast<const VyxInteger*>(x)->GetValue();
    // Two's complement: the negation of -2147483648 is itself.
    return VyxInteger::Create(n < 0 ? int32_t(0u - uint32_t(n)) : n);
  }
  return VyxFloat::Create(fabsf(x->toFloat()));
}

// Arguments are ignored. A draw of 2147483648 gives 0.5, and 4294967167, the last draw that rounds
// down, becomes 4294967040 and gives the largest float below 1. A script that multiplies by n and
// floors can therefore get n itself.
VyxValue* VyxMathObj::sMethod_random(VyxValue*, int) {
  // The nearest float of the draw: the top 128 draws round up to 2^32 and give exactly 1.
  return VyxFloat::Create(float(VyxRand()) * kOneOver2To32);
}
