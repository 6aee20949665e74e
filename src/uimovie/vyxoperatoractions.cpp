/*
 * Implements the arithmetic, comparison, logic, text, conversion and bit operators as stack
 * handlers. A typical handler reads its operands in place with Top, sorts them by KindOf, computes
 * a new value and hands it to Finish, which pops the operands and pushes the result. Top(0) is the
 * operand pushed last, the right-hand one, and is called a; Top(1) is the left-hand one, b. Much
 * of the branching depends on the movie version, read through IsVersion7, because undefined
 * operands behave differently in version 7. The handlers ignore the context argument and keep no
 * state of their own between calls.
 */
#include "uimovie/vyxoperatoractions_local.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxrand_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"

namespace {

using Interp = VyxActionInterpreter;

// The tolerance is absolute, not scaled to the operands. 0.0001 and 0.0009 therefore count as
// equal, while from 16384 up neighbouring floats lie about 0.002 apart and only identical values
// pass.
constexpr float kTolerance = 0.001f;

// A coarser grouping than the type index: both string types fall under Text, and whatever has no
// arithmetic path of its own, objects and null included, falls under Other.
enum class Kind { Undefined, Integer, Float, Boolean, Text, Other };

Kind KindOf(const VyxValue* v) {
  // Undefined has to be tested before the type index. A value can carry the index
  // kVyxTypeUndefined without being undefined; that is null, and it ends up as Other.
  if (v->isUndefined()) return Kind::Undefined;
  switch (v->getVtblIndex()) {
    case kVyxTypeInteger:
      return Kind::Integer;
    case kVyxTypeFloat:
      return Kind::Float;
    case kVyxTypeBoolean:
      return Kind::Boolean;
    case kVyxTypeString:
    case kVyxTypeStringObject:
      return Kind::Text;
    default:
      return Kind::Other;
  }
}

bool IsNumber(Kind k) { return k == Kind::Integer || k == Kind::Float; }

// The value of an operand of Kind::Integer, read without the conversion's type dispatch.
int32_t IntegerOf(const VyxValue* v) { return static_cast<const VyxInteger*>(v)->GetValue(); }
// An exact test, so any version other than 7 takes the other branch wherever this is asked.
bool IsVersion7() { return VyxGetSwfVersion() == 7; }

// The version-7 rule: an undefined operand makes the result undefined.
bool UndefinedRule(const VyxValue* a, const VyxValue* b = nullptr) {
  // One-operand callers leave b null, hence the check before it is used. Outside version 7 this is
  // false and an undefined operand goes on to the ordinary conversions.
  return IsVersion7() && (a->isUndefined() || (b && b->isUndefined()));
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

bool SameBytes(const QelStringC& a, const QelStringC& b) { return a == b; }

// Byte-wise order of unsigned bytes; a prefix sorts first.
bool SortsBefore(const QelStringC& a, const QelStringC& b) {
  // Limiting memcmp to the shorter length keeps it inside both buffers. For "ab" and "abc" the two
  // shared bytes match, so the lengths decide: 2 < 3, and "ab" sorts first.
  const uint32_t n = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
  const int order = std::memcmp(a.c_str(), b.c_str(), n);
  return order != 0 ? order < 0 : a.GetLength() < b.GetLength();
}

// The bound itself is excluded, and a NaN on either side makes the test false.
bool Near(float a, float b) {
  const float difference = a - b;
  return std::fabs(difference) < kTolerance;
}

// Integer arithmetic wraps at 32 bits.
int32_t Wrap(uint32_t v) { return int32_t(v); }

VyxValue* Int(int32_t v) { return VyxInteger::Create(v); }
VyxValue* Float(float v) { return VyxFloat::Create(v); }
VyxValue* Bool(bool v) { return VyxBoolean::Create(v ? 1 : 0); }
VyxValue* Str(const QelStringC& text) {
  VyxString* made = VyxString::Create();
  made->m_string = text;
  return made;
}

// Pops the `n` operands and pushes the result (never one of them).
void Finish(Interp* interpreter, int n, VyxValue* result) {
  // Callers must have finished reading their operands before this point, since they hold pointers
  // to stack entries. A two-operand action leaves the stack one shorter, a one-operand action
  // leaves its depth unchanged.
  for (int i = 0; i < n; ++i) interpreter->Pop();
  interpreter->Push(result);
}

// Applies b op a, so pushing 7 and then 2 for a subtraction gives 5. Two Integers give an Integer,
// computed on unsigned values because signed overflow is undefined in C++: 2147483647 + 1 becomes
// -2147483648. Any other pair is converted to float, so an Integer with a Boolean or a Text gives
// a Float.
template <class IntOp, class FloatOp>
void Arithmetic(Interp* interpreter, IntOp intOp, FloatOp floatOp) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  VyxValue* result;
  if (UndefinedRule(a, b)) {
    result = gpUndefinedValue;
  } else if (KindOf(a) == Kind::Integer && KindOf(b) == Kind::Integer) {
    result = Int(Wrap(intOp(uint32_t(IntegerOf(b)), uint32_t(IntegerOf(a)))));
  } else {
    result = Float(floatOp(b->toFloat(), a->toFloat()));
  }
  Finish(interpreter, 2, result);
}

// There is no integer path here: 7 divided by 2 gives 3.5, and 6 divided by 2 gives a Float too. A
// zero divisor, positive or negative, leaves the result undefined instead of producing an infinity
// or NaN.
template <class FloatOp>
void Division(Interp* interpreter, FloatOp op) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  VyxValue* result = gpUndefinedValue;
  if (!UndefinedRule(a, b)) {
    const float divisor = a->toFloat();
    if (divisor != 0.0f) result = Float(op(b->toFloat(), divisor));
  }
  Finish(interpreter, 2, result);
}

// The old comparisons and logic: integer paths for two Integers, float paths otherwise.
template <class IntTest, class FloatTest>
void OldComparison(Interp* interpreter, IntTest intTest, FloatTest floatTest) {
  // Text has no path of its own here, so two Text operands are compared by their float values, not
  // by their characters.
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  VyxValue* result;
  if (UndefinedRule(a, b)) {
    result = gpUndefinedValue;
  } else if (KindOf(a) == Kind::Integer && KindOf(b) == Kind::Integer) {
    result = Bool(intTest(b->toInteger(), a->toInteger()));
  } else {
    result = Bool(floatTest(b->toFloat(), a->toFloat()));
  }
  Finish(interpreter, 2, result);
}

// Both operands go through toInteger whatever their kind, so a Float loses its fraction before op
// sees it, and the result is an Integer unless the version-7 rule applies.
template <class Op>
void Bits(Interp* interpreter, Op op) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  VyxValue* result = UndefinedRule(a, b) ? gpUndefinedValue : Int(op(b->toInteger(), a->toInteger()));
  Finish(interpreter, 2, result);
}

// A text operand gives its own text; in version 7 undefined gives "undefined".
QelStringC ConcatenationText(const VyxValue* v) {
  if (IsVersion7() && v->isUndefined()) return StringPool::saConstant[kVyxStrUndefined];
  return TextOf(v);
}

void Concatenate(Interp* interpreter) {
  // The left operand lies deeper in the stack and has to be taken first: pushing "ab" and then "c"
  // gives "abc".
  QelStringC text = ConcatenationText(interpreter->Top(1));
  text += ConcatenationText(interpreter->Top(0));
  Finish(interpreter, 2, Str(text));
}

bool IsFractional(const VyxValue* v) {
  const Kind k = KindOf(v);
  // Text counts as fractional by its dot alone, so "5.0" qualifies although its value is whole.
  // AbstractEquals uses this to choose between a float and an integer comparison.
  return k == Kind::Float || (k == Kind::Text && TextOf(v).Find('.', 0) >= 0);
}

// A bare level holder compares as undefined.
const VyxValue* ForComparison(const VyxValue* v) { return v->getVtblIndex() == kVyxTypeCIHBare ? gpUndefinedValue : v; }

// Works from the narrowest rule to the widest: undefined first, then unlike types, then equal
// kinds, then numbers against numeric text, and identity last. Each step relies on the earlier
// ones having returned for their cases.
bool AbstractEquals(const VyxValue* a, const VyxValue* b) {
  a = ForComparison(a);
  b = ForComparison(b);
  const Kind ka = KindOf(a), kb = KindOf(b);
  const bool undefinedA = ka == Kind::Undefined, undefinedB = kb == Kind::Undefined;
  if (IsVersion7() && (undefinedA || undefinedB)) return undefinedA && undefinedB;
  auto primitive = [](Kind k) { return IsNumber(k) || k == Kind::Boolean || k == Kind::Text; };
  // Once one side is not a primitive, differing type indexes rule out equality, so an object never
  // equals a number or a text here; no conversion of the object is tried.
  if (!(primitive(ka) && primitive(kb)) && a->getVtblIndex() != b->getVtblIndex()) return undefinedA && undefinedB;
  if (undefinedA) return true;
  if (ka == Kind::Integer && kb == Kind::Integer) return a->toInteger() == b->toInteger();
  // Two Floats must match exactly; the tolerance applies only when the kinds differ.
  if (ka == Kind::Float && kb == Kind::Float) return a->toFloat() == b->toFloat();
  if (ka == Kind::Text && kb == Kind::Text) return SameBytes(TextOf(a), TextOf(b));
  // Covers an Integer with a Float, and a number with numeric text. Integer 5 against the text
  // "5.0004" sees the dot, compares as floats and is equal, since 0.0004 is below the tolerance;
  // against "5" it compares as integers.
  if ((IsNumber(ka) || IsNumber(kb)) && !VyxIsNotANumber(a) && !VyxIsNotANumber(b)) {
    if (ka == Kind::Integer) {
      return IsFractional(b) ? Near(float(a->toInteger()), b->toFloat()) : a->toInteger() == b->toInteger();
    }
    if (kb == Kind::Integer) {
      return IsFractional(a) ? Near(a->toFloat(), float(b->toInteger())) : a->toInteger() == b->toInteger();
    }
    return Near(a->toFloat(), b->toFloat());
  }
  if (ka == Kind::Text && kb != Kind::Boolean) return SameBytes(TextOf(a), TextOf(b));
  if (ka == Kind::Boolean && kb != Kind::Text) return a->toInteger() == b->toInteger();
  // Two objects of the same type are equal only when they are the same object; their contents are
  // not compared.
  return a == b;
}

bool StrictlyEquals(const VyxValue* a, const VyxValue* b) {
  a = ForComparison(a);
  b = ForComparison(b);
  const Kind ka = KindOf(a), kb = KindOf(b);
  if (IsVersion7() && (ka == Kind::Undefined || kb == Kind::Undefined)) {
    return ka == Kind::Undefined && kb == Kind::Undefined;
  }
  // Integer and Float may mix despite their different type indexes, so Integer 1 strictly equals
  // Float 1.0. A plain string and a string object with the same text don't, although
  // AbstractEquals accepts them.
  if (!(IsNumber(ka) && IsNumber(kb)) && a->getVtblIndex() != b->getVtblIndex()) return false;
  switch (ka) {
    case Kind::Float:
      return Near(a->toFloat(), kb == Kind::Integer ? float(b->toInteger()) : b->toFloat());
    case Kind::Integer:
    case Kind::Boolean:
      // A Boolean gets here only with another Boolean, because of the type check above, and so
      // takes the second return.
      if (kb == Kind::Integer) return a->toInteger() == b->toInteger();
      return Near(float(a->toInteger()), b->toFloat());
    case Kind::Text: {
      const QelStringC ta = TextOf(a), tb = TextOf(b);
      return ta.GetLength() == tb.GetLength() && strcasecmp(ta.c_str(), tb.c_str()) == 0;
    }
    default:
      return a == b;
  }
}

// The undefined test has to come first, so that the kVyxTypeUndefined case below is left for null.
// A bare level holder reports "undefined", in line with ForComparison, and a type not listed gives
// an empty string. The returned literals are static and must not be freed.
const char* TypeName(const VyxValue* v) {
  if (v->isUndefined()) return "undefined";
  switch (v->getVtblIndex()) {
    case kVyxTypeInteger:
    case kVyxTypeFloat:
      return "number";
    case kVyxTypeBoolean:
      return "boolean";
    case kVyxTypeString:
    case kVyxTypeStringObject:
      return "string";
    case kVyxTypeObject:
    case kVyxTypeArray:
    case kVyxTypeCIHShape:
    case kVyxTypeCIHButton:
    case kVyxTypeCIHTextField:
    case kVyxTypeCIHStaticText:
    case kVyxTypeCIHMorph:
      return "object";
    case kVyxTypeCIHSprite:
    case kVyxTypeCIHMovie:
      return "movieclip";
    case kVyxTypeCIHBare:
      return "undefined";
    case kVyxTypeUndefined:
      return "null";
    case kVyxTypeNativeFunction:
    case kVyxTypeScriptFunction:
      return "function";
    default:
      return "";
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// delta and step must be the same amount, once for each path. A step of -1 becomes 4294967295 when
// unsigned, and adding that wraps: 5 + 4294967295 gives 4. A non-Integer such as the text "5"
// becomes a Float.
void Step(Interp* interpreter, float delta, int32_t step) {
  const VyxValue* a = interpreter->Top(0);
  VyxValue* result;
  if (UndefinedRule(a)) {
    result = gpUndefinedValue;
  } else if (KindOf(a) == Kind::Integer) {
    result = Int(Wrap(uint32_t(IntegerOf(a)) + uint32_t(step)));
  } else {
    result = Float(a->toFloat() + delta);
  }
  Finish(interpreter, 1, result);
}

}  // namespace

// Decides whether a whole text reads as a number, without converting it. The text must be non-null
// and terminated; an empty one is not numeric.
bool VyxIsNumericText(const char* text) {
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  // Hexadecimal needs a lower-case 0x and at least one more character. It counts only if strtol
  // consumes everything, as for "0x1F"; otherwise the text goes on to the decimal checks, where
  // the x is refused.
  if (n > 2 && text[0] == '0' && text[1] == 'x') {
    char* end = nullptr;
    std::strtol(text, &end, 16);
    if (end && *end == '\0') return true;
  }
  // Checking both ends first turns away " 5" and "5px" before the scan. strchr would also match a
  // terminating zero, but n is above 0 here, so neither character can be one.
  const char first = text[0], last = text[n - 1];
  if (!(IsDigit(last) || std::strchr("-+e.", last))) return false;
  if (!(IsDigit(first) || std::strchr(".-+", first))) return false;
  bool dot = false;
  for (size_t i = 1; i < n; ++i) {
    const char c = text[i];
    if (c == '.' && !dot) {
      // Later dots no longer match this branch and fail as non-digits, which is how "1.2.3" is
      // refused.
      dot = true;
    } else if (c == 'e' && i >= 2) {
      if (i == 2 && (first == '+' || first == '-')) return false;
      if (i + 1 < n) {
        // The character after e is consumed here because it may be a sign, which the loop would
        // refuse by itself. In "12e-3" the e at index 2 takes the minus with it, and the scan
        // resumes at the 3.
        const char next = text[++i];
        if (!(IsDigit(next) || next == '-' || next == '+')) return false;
      }
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

bool VyxIsNotANumber(const VyxValue* value) {
  switch (KindOf(value)) {
    case Kind::Text:
      return !VyxIsNumericText(TextOf(value).c_str());
    case Kind::Undefined:
      // Outside version 7 undefined still counts as a number, so callers such as ToNumber go on to
      // convert it.
      return IsVersion7();
    case Kind::Integer:
    case Kind::Float:
      return false;
    default:
      // Of the remaining values only null passes as a number; objects, functions and Booleans
      // don't.
      return value->getVtblIndex() != kVyxTypeUndefined;
  }
}

void _FunctionVyxActionAdd(Interp* interpreter, VyxContext*) {
  Arithmetic(
      interpreter, [](uint32_t b, uint32_t a) { return b + a; }, [](float b, float a) { return b + a; });
}

void _FunctionVyxActionSubtract(Interp* interpreter, VyxContext*) {
  Arithmetic(
      interpreter, [](uint32_t b, uint32_t a) { return b - a; }, [](float b, float a) { return b - a; });
}

void _FunctionVyxActionMultiply(Interp* interpreter, VyxContext*) {
  Arithmetic(
      interpreter, [](uint32_t b, uint32_t a) { return b * a; }, [](float b, float a) { return b * a; });
}

void _FunctionVyxActionDivide(Interp* interpreter, VyxContext*) {
  Division(interpreter, [](float b, float a) { return b / a; });
}

// fmod gives the result the sign of the left operand, so -7 modulo 3 is -1, and fractions are
// kept: 5.5 modulo 2 is 1.5.
void _FunctionVyxActionModulo(Interp* interpreter, VyxContext*) {
  Division(interpreter, [](float b, float a) { return std::fmod(b, a); });
}

// The float path uses Near, so rounding noise, as in 0.1 + 0.2 against 0.3, doesn't break
// equality.
void _FunctionVyxActionEquals(Interp* interpreter, VyxContext*) {
  OldComparison(
      interpreter, [](int32_t b, int32_t a) { return b == a; }, [](float b, float a) { return Near(b, a); });
}

void _FunctionVyxActionLessThan(Interp* interpreter, VyxContext*) {
  OldComparison(
      interpreter, [](int32_t b, int32_t a) { return b < a; }, [](float b, float a) { return b < a; });
}

void _FunctionVyxActionAnd(Interp* interpreter, VyxContext*) {
  OldComparison(
      interpreter, [](int32_t b, int32_t a) { return b != 0 && a != 0; },
      [](float b, float a) { return b != 0.0f && a != 0.0f; });
}

// Both operands have been evaluated and pushed already, so nothing is short-circuited. In version
// 7 an undefined operand makes the result undefined even if the other one is true.
void _FunctionVyxActionOr(Interp* interpreter, VyxContext*) {
  OldComparison(
      interpreter, [](int32_t b, int32_t a) { return b != 0 || a != 0; },
      [](float b, float a) { return b != 0.0f || a != 0.0f; });
}

void _FunctionVyxActionNot(Interp* interpreter, VyxContext*) {
  // The version-7 rule is not applied: undefined goes through toBool, and the result is a Boolean
  // in each version.
  Finish(interpreter, 1, Bool(!interpreter->Top()->toBool()));
}

void _FunctionVyxActionStringEquals(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  VyxValue* result;
  // UndefinedRule doesn't fit here, because two undefined operands count as equal; only a single
  // undefined one makes the result undefined.
  if (IsVersion7() && (a->isUndefined() || b->isUndefined())) {
    result = a->isUndefined() && b->isUndefined() ? Bool(true) : gpUndefinedValue;
  } else {
    result = Bool(SameBytes(TextOf(a), TextOf(b)));
  }
  Finish(interpreter, 2, result);
}

void _FunctionVyxActionStringLength(Interp* interpreter, VyxContext*) {
  Finish(interpreter, 1, Int(int32_t(TextOf(interpreter->Top()).GetLength())));
}

// The stack holds the count on top, then the one-based start, then the text. For "hello", 2 and 3
// the index is 1 and the call is UTF8_Mid(1, 3). A start of 0 or less is raised to index 0 without
// shortening the count.
void _FunctionVyxActionSubString(Interp* interpreter, VyxContext*) {
  const int32_t count = interpreter->Top(0)->toInteger();
  // The subtraction is done in 64 bits because the lowest 32-bit start minus 1 would overflow an
  // int.
  const int64_t from = int64_t(interpreter->Top(1)->toInteger()) - 1;
  const int index = from < 0 ? 0 : int(from);
  const QelStringC text = TextOf(interpreter->Top(2));
  QelStringC part;
  // A negative count takes the rest of the text, while a count of 0 leaves part empty.
  if (count < 0) {
    part = text.UTF8_Mid(index);
  } else if (count > 0) {
    part = text.UTF8_Mid(index, count);
  }
  Finish(interpreter, 3, Str(part));
}

void _FunctionVyxActionToInteger(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top();
  Finish(interpreter, 1, UndefinedRule(a) ? gpUndefinedValue : Int(a->toInteger()));
}

void _FunctionVyxActionStringAdd(Interp* interpreter, VyxContext*) { Concatenate(interpreter); }

void _FunctionVyxActionRandom(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top();
  int32_t result = 0;
  // An undefined bound gives 0 in each version and uses up no draw, so the calls that follow see
  // the same random sequence.
  if (!a->isUndefined()) {
    const uint32_t draw = VyxRand();
    const uint32_t modulus = uint32_t(a->toInteger());
    // The remainder keeps the result below the bound: a draw of 17 with a bound of 5 gives 2. A
    // bound of 0 returns the raw draw, which avoids dividing by zero. A negative bound acts as a
    // large unsigned one.
    result = int32_t(modulus ? draw % modulus : draw);
  }
  Finish(interpreter, 1, Int(result));
}

void _FunctionVyxActionAsciiToChar(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top();
  VyxValue* result = gpUndefinedValue;
  // Only the low byte of the code is used, so 321 gives the same character as 65.
  if (!a->isUndefined()) result = Str(QelStringC(unsigned(a->toInteger()) & 0xFFu, 1u));
  Finish(interpreter, 1, result);
}

void _FunctionVyxActionTypeOf(Interp* interpreter, VyxContext*) {
  Finish(interpreter, 1, Str(QelStringC(TypeName(interpreter->Top()))));
}

void _FunctionVyxActionAdd2(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  const Kind ka = KindOf(a), kb = KindOf(b);
  // Text is tested before the version-7 rule, so in version 7 "a" plus undefined gives
  // "aundefined", not undefined.
  if (ka == Kind::Text || kb == Kind::Text) {
    Concatenate(interpreter);
    return;
  }
  VyxValue* result;
  if (UndefinedRule(a, b)) {
    result = gpUndefinedValue;
  } else if (ka == Kind::Integer && kb == Kind::Integer) {
    result = Int(Wrap(uint32_t(IntegerOf(b)) + uint32_t(IntegerOf(a))));
  } else if ((ka == Kind::Integer || kb == Kind::Integer) && ka != Kind::Float && kb != Kind::Float) {
    result = Int(Wrap(uint32_t(b->toInteger()) + uint32_t(a->toInteger())));
  } else {
    result = Float(b->toFloat() + a->toFloat());
  }
  Finish(interpreter, 2, result);
}

void _FunctionVyxActionLessThan2(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  const Kind ka = KindOf(a), kb = KindOf(b);
  VyxValue* result;
  if (UndefinedRule(a, b)) {
    result = gpUndefinedValue;
  } else if (ka == Kind::Text && kb == Kind::Text) {
    // Two texts are ordered by bytes even if both look numeric: "10" is less than "9", because '1'
    // sorts before '9'.
    result = Bool(SortsBefore(TextOf(b), TextOf(a)));
  } else if (VyxIsNotANumber(a) || VyxIsNotANumber(b)) {
    // Text that is not numeric can't be ordered against a number, so the answer is undefined, not
    // false.
    result = gpUndefinedValue;
  } else if (ka != Kind::Float && kb != Kind::Float) {
    result = Bool(b->toInteger() < a->toInteger());
  } else {
    result = Bool(b->toFloat() < a->toFloat());
  }
  Finish(interpreter, 2, result);
}

void _FunctionVyxActionGreater(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top(0);
  const VyxValue* b = interpreter->Top(1);
  const Kind ka = KindOf(a), kb = KindOf(b);
  VyxValue* result;
  if (UndefinedRule(a, b)) {
    result = gpUndefinedValue;
  } else if (ka == Kind::Integer && kb == Kind::Integer) {
    result = Bool(IntegerOf(b) > IntegerOf(a));
  } else if (ka == Kind::Text && kb == Kind::Text) {
    // The arguments are swapped compared with LessThan2, since b is greater exactly when a sorts
    // before it.
    result = Bool(SortsBefore(TextOf(a), TextOf(b)));
  } else if (ka != Kind::Float && kb != Kind::Float) {
    // Unlike LessThan2, there is no test for non-numeric operands, so such a pair is converted and
    // still gives a Boolean.
    result = Bool(b->toInteger() > a->toInteger());
  } else {
    result = Bool(b->toFloat() > a->toFloat());
  }
  Finish(interpreter, 2, result);
}

void _FunctionVyxActionEquals2(Interp* interpreter, VyxContext*) {
  // The result is a Boolean in version 7 as well, even with an undefined operand, unlike the older
  // Equals.
  Finish(interpreter, 2, Bool(AbstractEquals(interpreter->Top(0), interpreter->Top(1))));
}

void _FunctionVyxActionStrictEquals(Interp* interpreter, VyxContext*) {
  Finish(interpreter, 2, Bool(StrictlyEquals(interpreter->Top(0), interpreter->Top(1))));
}

void _FunctionVyxActionToNumber(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top();
  // A number stays on the stack as it is. Returning early also keeps to the rule that Finish is
  // never given an operand as its result.
  if (IsNumber(KindOf(a))) return;
  VyxValue* result;
  if (VyxIsNotANumber(a)) {
    result = gpUndefinedValue;
  } else if (TextOf(a).Find('.', 0) >= 0) {
    result = Float(a->toFloat());
  } else {
    result = Int(a->toInteger());
  }
  Finish(interpreter, 1, result);
}

void _FunctionVyxActionToString(Interp* interpreter, VyxContext*) {
  const VyxValue* a = interpreter->Top();
  // Both string types stay untouched, so a string object is not turned into a plain string.
  if (KindOf(a) == Kind::Text) return;
  Finish(interpreter, 1, Str(ConcatenationText(a)));
}

void _FunctionVyxActionIncrement(Interp* interpreter, VyxContext*) { Step(interpreter, 1.0f, 1); }

void _FunctionVyxActionDecrement(Interp* interpreter, VyxContext*) { Step(interpreter, -1.0f, -1); }

void _FunctionVyxActionBitAnd(Interp* interpreter, VyxContext*) {
  Bits(interpreter, [](int32_t b, int32_t a) { return b & a; });
}

void _FunctionVyxActionBitOr(Interp* interpreter, VyxContext*) {
  Bits(interpreter, [](int32_t b, int32_t a) { return b | a; });
}

void _FunctionVyxActionBitXor(Interp* interpreter, VyxContext*) {
  Bits(interpreter, [](int32_t b, int32_t a) { return b ^ a; });
}

// Only the low six bits of a count are used; counts of 32 to 63 shift everything out.
void _FunctionVyxActionBitLShift(Interp* interpreter, VyxContext*) {
  // The shift is done on an unsigned value because left-shifting a negative signed one is
  // undefined before C++20, and shifting 32 bits by 32 or more is undefined as well, hence the
  // test. A count of 33 gives 0, while 64 masks to 0 and leaves b unchanged.
  Bits(interpreter, [](int32_t b, int32_t a) {
    const int count = a & 63;
    return count < 32 ? int32_t(uint32_t(b) << count) : 0;
  });
}

void _FunctionVyxActionBitRShift(Interp* interpreter, VyxContext*) {
  // The sign is kept: -8 shifted by 1 gives -4. For counts of 32 to 63 the result is what is left
  // once only sign bits remain, -1 for a negative b and 0 otherwise.
  Bits(interpreter, [](int32_t b, int32_t a) {
    const int count = a & 63;
    return count < 32 ? (b >> count) : (b < 0 ? -1 : 0);
  });
}
