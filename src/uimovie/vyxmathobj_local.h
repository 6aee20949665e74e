#pragma once
// VyxMathObj: the one Math object (type 23). It answers eighteen numeric methods by its own member
// index and nothing else (no constants); other names go to its member table. All arithmetic is
// single precision, as script numbers are.

#include "uimovie/vyxvaluewithhash_local.h"

class VyxNativeFunction;

class VyxMathObj final : public VyxValueGlobalWithHash {
 public:
  VyxMathObj() : VyxValueGlobalWithHash(kVyxTypeMath, 8) {}

  // A method as its method object; null for other names and a null `self`.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // Releases the method objects (the value system's shutdown).
  static void CleanNativeFunctions();

  // Each gives undefined with fewer arguments than it needs, and ignores the rest.
  static VyxValue* sMethod_sin(VyxValue* self, int argCount);
  static VyxValue* sMethod_cos(VyxValue* self, int argCount);
  static VyxValue* sMethod_atan2(VyxValue* self, int argCount);
  // Halves away from zero; saturates at the 32-bit limits (NaN gives -2147483648).
  static VyxValue* sMethod_round(VyxValue* self, int argCount);
  // A NaN operand makes the comparison fail: the first argument is the result.
  static VyxValue* sMethod_min(VyxValue* self, int argCount);
  static VyxValue* sMethod_max(VyxValue* self, int argCount);
  // An Integer stays an Integer (-2147483648 stays as it is); anything else gives a Float.
  static VyxValue* sMethod_abs(VyxValue* self, int argCount);
  static VyxValue* sMethod_acos(VyxValue* self, int argCount);
  static VyxValue* sMethod_asin(VyxValue* self, int argCount);
  static VyxValue* sMethod_atan(VyxValue* self, int argCount);
  static VyxValue* sMethod_ceil(VyxValue* self, int argCount);
  static VyxValue* sMethod_exp(VyxValue* self, int argCount);
  static VyxValue* sMethod_floor(VyxValue* self, int argCount);
  static VyxValue* sMethod_log(VyxValue* self, int argCount);
  static VyxValue* sMethod_pow(VyxValue* self, int argCount);
  // 0 to 1 inclusive, from the shared generator.
  static VyxValue* sMethod_random(VyxValue* self, int argCount);
  static VyxValue* sMethod_sqrt(VyxValue* self, int argCount);
  static VyxValue* sMethod_tan(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_sin;
  static VyxNativeFunction* psMethod_cos;
  static VyxNativeFunction* psMethod_atan2;
  static VyxNativeFunction* psMethod_round;
  static VyxNativeFunction* psMethod_min;
  static VyxNativeFunction* psMethod_max;
  static VyxNativeFunction* psMethod_abs;
  static VyxNativeFunction* psMethod_acos;
  static VyxNativeFunction* psMethod_asin;
  static VyxNativeFunction* psMethod_atan;
  static VyxNativeFunction* psMethod_ceil;
  static VyxNativeFunction* psMethod_exp;
  static VyxNativeFunction* psMethod_floor;
  static VyxNativeFunction* psMethod_log;
  static VyxNativeFunction* psMethod_pow;
  static VyxNativeFunction* psMethod_random;
  static VyxNativeFunction* psMethod_sqrt;
  static VyxNativeFunction* psMethod_tan;
};

struct MathMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
