/*
 * Makes script strings and answers their members. Create takes a string from the free list headed
 * by StringPool::spFirstFree or allocates one, and ReturnToFreeList pushes a killed string back
 * onto that list. objectMemberLookup turns a name into a number through sStringMembers: `length`
 * is computed on the spot, while a higher number picks the slot in kMethods that holds the method
 * object. The sMethod_ functions read the called-on value and their stack arguments as text or
 * integers, and return a result without changing the called-on value.
 */
#include "uimovie/vyxstring_local.h"

#include <algorithm>
#include <cstdint>

#include "uimovie/memberindex_local.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"

VyxNativeFunction* VyxString::psMethod_charAt = nullptr;
VyxNativeFunction* VyxString::psMethod_charCodeAt = nullptr;
VyxNativeFunction* VyxString::psMethod_concat = nullptr;
VyxNativeFunction* VyxString::psMethod_fromCharCode = nullptr;
VyxNativeFunction* VyxString::psMethod_indexOf = nullptr;
VyxNativeFunction* VyxString::psMethod_lastIndexOf = nullptr;
VyxNativeFunction* VyxString::psMethod_slice = nullptr;
VyxNativeFunction* VyxString::psMethod_split = nullptr;
VyxNativeFunction* VyxString::psMethod_substr = nullptr;
VyxNativeFunction* VyxString::psMethod_substring = nullptr;
VyxNativeFunction* VyxString::psMethod_toLowerCase = nullptr;
VyxNativeFunction* VyxString::psMethod_toUpperCase = nullptr;

namespace {

// Buffers up to this capacity stay with a recycled string for reuse.
constexpr uint32_t kKeptCapacity = 33;

// What a missing end or length argument counts as, and a missing split limit.
constexpr int32_t kNoEnd = 9999999;
constexpr int32_t kNoLimit = 999999;

// The one member without a slot in kMethods; objectMemberLookup must answer it before it indexes
// that table.
constexpr int kLength = 1;

// The numbers from 2 up must follow the order of kMethods, because they are used as positions in
// it.
constexpr VyxMemberIndexEntry kStringMembers[] = {
    {"length", kLength}, {"charAt", 2},       {"charCodeAt", 3},   {"concat", 4}, {"fromCharCode", 5},
    {"indexOf", 6},      {"lastIndexOf", 7},  {"slice", 8},        {"split", 9},  {"substr", 10},
    {"substring", 11},   {"toLowerCase", 12}, {"toUpperCase", 13},
};
constexpr VyxMemberIndex sStringMembers(kStringMembers);

// By member number, from 2.
const VyxMethodSlot kMethods[] = {
    {&VyxString::psMethod_charAt, VyxString::sMethod_charAt},
    {&VyxString::psMethod_charCodeAt, VyxString::sMethod_charCodeAt},
    {&VyxString::psMethod_concat, VyxString::sMethod_concat},
    {&VyxString::psMethod_fromCharCode, VyxString::sMethod_fromCharCode},
    {&VyxString::psMethod_indexOf, VyxString::sMethod_indexOf},
    {&VyxString::psMethod_lastIndexOf, VyxString::sMethod_lastIndexOf},
    {&VyxString::psMethod_slice, VyxString::sMethod_slice},
    {&VyxString::psMethod_split, VyxString::sMethod_split},
    {&VyxString::psMethod_substr, VyxString::sMethod_substr},
    {&VyxString::psMethod_substring, VyxString::sMethod_substring},
    {&VyxString::psMethod_toLowerCase, VyxString::sMethod_toLowerCase},
    {&VyxString::psMethod_toUpperCase, VyxString::sMethod_toUpperCase},
};
// A method's slot is its number less this: `slice` is 8, so it takes slot 6, the seventh row.
constexpr int kFirstMethod = 2;

// A null value reads as empty text.
QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  if (v) v->toString(text);
  return text;
}

VyxValue* Argument(int index, int argCount) { return VyxNativeArgument(index, argCount); }

// `missing` stands in only for an argument that was not passed; one passed as undefined still goes
// through toInteger.
int32_t IntegerArgument(int index, int argCount, int32_t missing) {
  return index < argCount ? Argument(index, argCount)->toInteger() : missing;
}

// Negative positions count from the end.
int32_t FromEnd(int32_t position, int32_t n) { return position < 0 ? position + n : position; }

}  // namespace

const VyxMemberIndexEntry* StringMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sStringMembers.in_word_set(name, length);
}

VyxString::VyxString() : VyxValueNoGC(kVyxTypeString), m_pNext(nullptr) {}

VyxString::~VyxString() = default;

VyxString* VyxString::Create() {
  VyxString* made = StringPool::spFirstFree;
  if (!made) return new VyxString();
  // The string is unlinked first, as m_pNext is the only link to the rest of the free list.
  StringPool::spFirstFree = made->m_pNext;
  made->m_pNext = nullptr;
  made->setRefCount(0);
  made->setGCRoot(0);  // it left the pool before it was killed
  made->QueueForRelease();
  // A short text is still in the string when it comes off the free list, so it is emptied here, on
  // reuse.
  if (!made->m_string.IsEmpty()) made->m_string.ReserveSize(0);
  return made;
}

VyxString* VyxString::Create(const QelStringC& text) {
  VyxString* made = Create();
  made->m_string = text;
  return made;
}

// The last string killed is the first reused. m_pNext also chains interned strings, so a string
// must be out of its pool bucket before it comes here. A buffer of capacity 33 is kept and one of
// 34 is dropped.
void VyxString::ReturnToFreeList() {
  m_pNext = StringPool::spFirstFree;
  StringPool::spFirstFree = this;
  if (m_string.GetCapacity() > kKeptCapacity) m_string.Clear();
}

VyxValue* VyxString::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = StringMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  // Measures the text of `self` and not m_string, so a String object that passes itself along gets
  // the length of its own text.
  if (entry->number == kLength) return VyxInteger::Create(TextOf(self).UTF8_Size());
  return kMethods[entry->number - kFirstMethod].Get();
}

void VyxString::CleanNativeFunctions() {
  for (const VyxMethodSlot& m : kMethods) m.Release();
}

VyxValue* VyxString::sMethod_charAt(VyxValue* self, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const QelStringC text = TextOf(self);
  const int32_t i = Argument(0, argCount)->toInteger();
  // The length itself is still accepted as an index: for "abc", 3 passes while -1 and 4 give
  // undefined.
  if (i < 0 || i > text.UTF8_Size()) return gpUndefinedValue;
  return Create(text.UTF8_Mid(i, 1));
}

VyxValue* VyxString::sMethod_charCodeAt(VyxValue* self, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const QelStringC text = TextOf(self);
  const int32_t i = Argument(0, argCount)->toInteger();
  if (i < 0 || i > text.UTF8_Size()) return gpUndefinedValue;
  int codepoint = 0;
  if (const char* at = text.UTF8_GetBuffer(i)) QelStringC::UTF8_ReadCharacter(at, &codepoint);
  QelStringC code;
  // The code is returned as decimal text and not as an Integer: "A" gives the string "65". Without
  // a character to read, codepoint stays 0 and the result is "0".
  code.Format("%d", codepoint);
  return Create(code);
}

VyxValue* VyxString::sMethod_concat(VyxValue* self, int argCount) {
  QelStringC text = TextOf(self);
  for (int a = 0; a < argCount; ++a) text += TextOf(Argument(a, argCount));
  return Create(text);
}

// The called-on value plays no part. The arguments 72 and 105 give "Hi", and no arguments give
// empty text.
VyxValue* VyxString::sMethod_fromCharCode(VyxValue*, int argCount) {
  QelStringC text;
  QelStringC character;
  for (int a = 0; a < argCount; ++a) {
    character.UTF8_Initialize(Argument(a, argCount)->toInteger());
    text += character;
  }
  return Create(text);
}

VyxValue* VyxString::sMethod_indexOf(VyxValue* self, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const QelStringC wanted = TextOf(Argument(0, argCount));
  // The start position counts only when exactly two arguments are passed; otherwise the search
  // begins at 0.
  int32_t from = argCount == 2 ? Argument(1, argCount)->toInteger() : 0;
  if (from < 0) from = 0;
  return VyxInteger::Create(TextOf(self).UTF8_Find(wanted.c_str(), from));
}

VyxValue* VyxString::sMethod_lastIndexOf(VyxValue*, int) { return gpUndefinedValue; }

VyxValue* VyxString::sMethod_slice(VyxValue* self, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const QelStringC text = TextOf(self);
  const int32_t n = text.UTF8_Size();
  // Both ends are brought into 0..n after negative ones are counted from the end. For "hello",
  // slice(-3, -1) gives start 2 and end 4, hence "ll"; a missing end is clamped to 5.
  const int32_t start = std::clamp(FromEnd(Argument(0, argCount)->toInteger(), n), 0, n);
  const int32_t end = std::clamp(FromEnd(IntegerArgument(1, argCount, kNoEnd), n), 0, n);
  return Create(text.UTF8_Mid(start, end - start));
}

VyxValue* VyxString::sMethod_substr(VyxValue* self, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  const QelStringC text = TextOf(self);
  // The second argument is a count and not an end position: for "hello", substr(-2, 1) starts at 3
  // and gives "l".
  const int32_t start = FromEnd(Argument(0, argCount)->toInteger(), text.UTF8_Size());
  return Create(text.UTF8_Mid(start, IntegerArgument(1, argCount, kNoEnd)));
}

VyxValue* VyxString::sMethod_substring(VyxValue* self, int argCount) {
  if (argCount < 1) return gpUndefinedValue;
  int32_t a = Argument(0, argCount)->toInteger();
  int32_t b = IntegerArgument(1, argCount, kNoEnd);
  // The two positions may come in either order, and negative ones count as 0 and not from the end.
  // For substring(4, -2) the swap gives -2 and 4, then 0 and 4, so the first four characters are
  // returned.
  if (a > b) std::swap(a, b);
  a = std::max(a, 0);
  b = std::max(b, 0);
  if (a > b) std::swap(a, b);
  return Create(TextOf(self).UTF8_Mid(a, int32_t(int64_t(b) - a)));
}

VyxValue* VyxString::sMethod_split(VyxValue* self, int argCount) {
  VyxArray* parts = new VyxArray();
  if (argCount < 1) {
    // Without a separator the array holds the called-on value itself and not a copy of its text.
    parts->set(0, self);
    return parts;
  }
  const QelStringC text = TextOf(self);
  const QelStringC separator = TextOf(Argument(0, argCount));
  const int32_t limit = IntegerArgument(1, argCount, kNoLimit);
  if (limit <= 0) return parts;
  int32_t k = 0;
  // An empty separator cuts between characters: "abc" with limit 2 gives "a" and "b". It needs its
  // own branch because the loop below advances by the separator's length and would not move on.
  if (separator.GetLength() == 0) {
    const int32_t n = text.UTF8_Size();
    for (; k < limit && k < n; ++k) parts->set(k, Create(text.UTF8_Mid(k, 1)));
    return parts;
  }
  // p is a byte offset, matching Find and Mid, which keeps the cuts right for text with multi-byte
  // characters.
  int p = 0;
  for (;;) {
    const int q = text.Find(separator.c_str(), p);
    if (q < 0) {
      // What follows the last separator is a piece too, even when it is empty: "a," gives "a" and
      // "".
      parts->set(k, Create(text.Mid(p)));
      return parts;
    }
    parts->set(k++, Create(text.Mid(p, q - p)));
    p = q + int(separator.GetLength());
    // The rest of the text is dropped at the limit: "a,b,c" cut at "," with limit 2 gives "a" and
    // "b".
    if (k >= limit) return parts;
  }
}

VyxValue* VyxString::sMethod_toLowerCase(VyxValue* self, int) {
  QelStringC text = TextOf(self);
  text.UTF8_MakeLower();
  return Create(text);
}

VyxValue* VyxString::sMethod_toUpperCase(VyxValue* self, int) {
  QelStringC text = TextOf(self);
  text.UTF8_MakeUpper();
  return Create(text);
}
