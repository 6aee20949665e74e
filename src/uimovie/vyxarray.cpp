/*
 * Implements the script Array on a vector of counted pointers, with the methods scripts call on
 * it. objectMemberLookup turns a name into the length, a shared method object, an element or an
 * ordinary member; the sMethod_ routines take the array as self and read arguments from the
 * interpreter's operand stack. Storing goes through set, which takes a reference and grows storage
 * through _reserve, while moving methods shift bare pointers and leave counts alone. Slots from
 * m_length up to m_capacity must stay null. Sorting works on a counted snapshot, its compare
 * function or field name passed through statics that are restored afterwards.
 */
#include "uimovie/vyxarray_local.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "uimovie/memberindex_local.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvaluevector.h"

// One method object per routine serves the arrays together: objectMemberLookup hands the slot and
// its routine to GetMethod, and CleanNativeFunctions gives the slots up.
VyxNativeFunction* VyxArray::psMethod_concat = nullptr;
VyxNativeFunction* VyxArray::psMethod_join = nullptr;
VyxNativeFunction* VyxArray::psMethod_pop = nullptr;
VyxNativeFunction* VyxArray::psMethod_push = nullptr;
VyxNativeFunction* VyxArray::psMethod_shift = nullptr;
VyxNativeFunction* VyxArray::psMethod_unshift = nullptr;
VyxNativeFunction* VyxArray::psMethod_reverse = nullptr;
VyxNativeFunction* VyxArray::psMethod_sort = nullptr;
VyxNativeFunction* VyxArray::psMethod_splice = nullptr;
VyxNativeFunction* VyxArray::psMethod_slice = nullptr;
VyxNativeFunction* VyxArray::psMethod_sortOn = nullptr;
VyxValue* VyxArray::gpfnScriptSortFunctionFunction = nullptr;
VyxValue* VyxArray::gpfnScriptSortFunctionContext = nullptr;
QelStringC VyxArray::strFieldName;

namespace {

// These numbers tie kArrayMembers to the switch in objectMemberLookup; a new method needs an entry
// in both.
enum ArrayMember : int {
  kLength = 1,
  kConcat,
  kJoin,
  kPop,
  kPush,
  kShift,
  kUnshift,
  kReverse,
  kSort,
  kSplice,
  kSlice,
  kSortOn,
  kToString,
};

constexpr VyxMemberIndexEntry kArrayMembers[] = {
    {"length", kLength}, {"concat", kConcat},   {"join", kJoin},         {"pop", kPop},   {"push", kPush},
    {"shift", kShift},   {"unshift", kUnshift}, {"reverse", kReverse},   {"sort", kSort}, {"splice", kSplice},
    {"slice", kSlice},   {"sortOn", kSortOn},   {"toString", kToString},
};
constexpr VyxMemberIndex sArrayMembers(kArrayMembers);

// Arrays nested deeper than this convert to nothing: a chain of arrays in arrays must not
// exhaust the host stack.
constexpr int kMaxConversionDepth = 256;
// Shared by all arrays, because each level of nesting enters toString on a different array;
// m_converting alone would only stop an array that contains itself.
int sConversionDepth = 0;

// The static_cast is valid only after the type check. Methods call this on self first, so one
// invoked on something that is not an array answers undefined.
VyxArray* AsArray(VyxValue* v) {
  return v && !v->isUndefined() && v->getVtblIndex() == kVyxTypeArray ? static_cast<VyxArray*>(v) : nullptr;
}

// Argument i of the running native call: the operand-stack entries, the first on top.
VyxValue* Argument(int i, int argCount) { return i < argCount ? gVyxActionInterpreter.Top(i) : gpUndefinedValue; }

VyxValue* NewText(const QelStringC& text) {
  VyxString* made = VyxString::Create();
  made->m_string = text;
  return made;
}

// The debug print hook is optional, so it is tested before use.
void Print(const char* format, int32_t value) {
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint(format, value);
}

int32_t ClampToZero(int32_t v) { return v < 0 ? 0 : v; }

// The value pop or shift took last, when giving up the array's reference at once would have
// freed it before the caller could take its own.
VyxValue* sLastTaken = nullptr;

// Gives up the array's reference to a value it returns. Released at once only when that leaves
// it alive until the statement ends (still held elsewhere, or waiting on the release vector);
// otherwise the reference moves to sLastTaken until the next taking or shutdown.
VyxValue* GiveUp(VyxValue* taken) {
  // A null pointer is an empty slot: the array held no reference, so there is nothing to give up.
  if (!taken) return gpUndefinedValue;
  // Without a release vector, or with a full one, even a value marked for deferred deletion cannot
  // wait there and must be kept in sLastTaken.
  const bool waits = taken->isDeferredDelete() && gpValuesToRelease && !gpValuesToRelease->IsFull();
  if (taken->getRefCount() > 1 || waits) {
    taken->Release();
  } else {
    // The new value is stored before the previous one is released, so the static never points at a
    // value being destroyed. The taken value keeps the array's former reference, so no AddRef is
    // needed.
    VyxValue* previous = sLastTaken;
    sLastTaken = taken;
    if (previous) previous->Release();
  }
  return taken;
}

// Texts compared byte by byte, unsigned; a prefix sorts first. An empty slot is undefined.
int CompareTexts(VyxValue* a, VyxValue* b) {
  // Numbers are compared as text too: 10 sorts before 9 because the byte for 1 is lower than the
  // byte for 9.
  QelStringC ta, tb;
  (a ? a : gpUndefinedValue)->toString(ta);
  (b ? b : gpUndefinedValue)->toString(tb);
  const uint32_t n = ta.GetLength() < tb.GetLength() ? ta.GetLength() : tb.GetLength();
  const int order = std::memcmp(ta.c_str(), tb.c_str(), n);
  if (order != 0) return order;
  return ta.GetLength() < tb.GetLength() ? -1 : (ta.GetLength() > tb.GetLength() ? 1 : 0);
}

// A stable merge sort of our own: it reads only inside the two halves whatever `compare` answers.
void MergeSort(VyxValue** items, VyxValue** scratch, int32_t n, int (*compare)(VyxValue*, VyxValue*)) {
  // Sorted runs double in width each pass: 5 items take passes of width 1, 2 and 4. Callers pass
  // at most kMaxIndex items, so left + 2 * width stays well inside int32_t.
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t left = 0; left < n; left += 2 * width) {
      // Both bounds are cut to n, so a last run without a partner has an empty right half and is
      // copied as it is.
      const int32_t middle = left + width < n ? left + width : n;
      const int32_t right = left + 2 * width < n ? left + 2 * width : n;
      // The right item goes first only when it is strictly smaller; on a tie the left one is
      // taken, which is what keeps the sort stable.
      int32_t i = left, j = middle, k = left;
      while (i < middle && j < right) scratch[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
      while (i < middle) scratch[k++] = items[i++];
      while (j < right) scratch[k++] = items[j++];
    }
    // The merged pass is copied back because the next pass reads its runs from items again.
    std::memcpy(static_cast<void*>(items), scratch, sizeof(VyxValue*) * size_t(n));
  }
}

}  // namespace

// Entries are released while the storage still exists. The sized free needs the allocated size, so
// it is computed from m_capacity and not from m_length.
VyxArray::~VyxArray() {
  ReleaseEntries();
  if (m_items) gVyxFuncs.memFreeSized(m_items, unsigned(sizeof(VyxValue*) * size_t(m_capacity)));
}

// Each slot is emptied before its value is released, so code run by that release finds an empty
// slot and not a dying value. The storage stays allocated for reuse.
void VyxArray::ReleaseEntries() {
  for (int32_t i = 0; i < m_length; ++i) {
    VyxValue* held = m_items[i];
    m_items[i] = nullptr;
    if (held) held->Release();
  }
  m_length = 0;
}

// Leaves the length at 0, so the destructor that runs later finds no entries to release a second
// time.
void VyxArray::DestroyGCPointers() {
  VyxObject::DestroyGCPointers();
  ReleaseEntries();
}

// Marks the entries for the collector; a value reachable only through this array would otherwise
// look unused.
void VyxArray::RegisterReferences() {
  VyxObject::RegisterReferences();
  for (int32_t i = 0; i < m_length; ++i) VyxGC::MarkValue(m_items[i]);
}

bool VyxArray::_reserve(int32_t n) {
  if (n <= m_capacity) return true;
  if (n > kMaxIndex) {
    Print("<WARNING> Array index %d out of range\n", n - 1);
    return false;
  }
  // Capacity is the first power of two from 8 up that holds n: 9 gives 16, 20 gives 32. As n is at
  // most kMaxIndex, itself a power of two, the doubling ends there and cannot overflow.
  int32_t capacity = 8;
  while (capacity < n) capacity *= 2;
  auto** items = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(sizeof(VyxValue*) * size_t(capacity))));
  if (!items) return false;
  // Zeroing matters beyond tidiness: set releases whatever non-null pointer it finds in a slot,
  // and slots skipped by a store past the end must read as empty.
  std::memset(static_cast<void*>(items), 0, sizeof(VyxValue*) * size_t(capacity));
  if (m_items) {
    // Moves the pointers with their references, so no counts change.
    std::memcpy(static_cast<void*>(items), m_items, sizeof(VyxValue*) * size_t(m_length));
    gVyxFuncs.memFreeSized(m_items, unsigned(sizeof(VyxValue*) * size_t(m_capacity)));
  }
  m_items = items;
  m_capacity = capacity;
  return true;
}

bool VyxArray::set(int32_t index, VyxValue* value) {
  if (index < 0) return true;
  // The limit is tested before index + 1 is computed, so the largest int32_t cannot overflow.
  if (index >= kMaxIndex || !_reserve(index + 1)) {
    Print("<WARNING> Array index %d out of range\n", index);
    return false;
  }
  // The new value is counted before the old one is released; storing a value over itself would
  // otherwise free it when the slot held the last reference.
  if (value) value->AddRef();
  VyxValue* old = m_items[index];
  m_items[index] = value;
  // Storing at index 5 in an array of length 2 makes the length 6 and leaves slots 2 to 4 empty.
  if (index >= m_length) m_length = index + 1;
  if (old) old->Release();
  return true;
}

VyxValue* VyxArray::get(int32_t index) const {
  if (index < 0 || index >= m_length || !m_items[index]) return gpUndefinedValue;
  return m_items[index];
}

bool VyxArray::Append(VyxValue* value) { return set(m_length, value); }

void VyxArray::toString(QelStringC& text, const char* separator) const {
  text.Clear();
  // An array already being converted, or one nested too deep, yields empty text; the text was
  // cleared first, so the caller never sees an old value.
  if (m_converting || sConversionDepth >= kMaxConversionDepth) return;
  m_converting = true;
  ++sConversionDepth;
  QelStringC entry;
  for (int32_t i = 0; i < m_length; ++i) {
    // An empty slot adds no text but keeps its separator: 1, an empty slot and 3 give "1,,3".
    if (m_items[i]) {
      m_items[i]->toString(entry);
      text += entry;
    }
    if (i + 1 < m_length) text += separator;
  }
  --sConversionDepth;
  m_converting = false;
}

// atoi answers 0 both for "0" and for "abc", so the first character decides that case. "-3" counts
// as an index too, and set then ignores it.
bool VyxArray::_isIndex(const QelStringC* name) { return std::atoi(name->c_str()) != 0 || name->c_str()[0] == '0'; }

// Built-in names are tried first, then whole numbers, then the members in m_hash. A null self
// skips the built-in names.
VyxValue* VyxArray::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (self) {
    if (const VyxMemberIndexEntry* entry = sArrayMembers.in_word_set(name->c_str(), name->GetLength())) {
      switch (entry->number) {
        case kLength:
          return VyxInteger::Create(m_length);
        case kConcat:
          return VyxNativeFunction::GetMethod(psMethod_concat, sMethod_concat);
        case kJoin:
        // toString shares join's routine, which uses a comma when called without an argument.
        case kToString:
          return VyxNativeFunction::GetMethod(psMethod_join, sMethod_join);
        case kPop:
          return VyxNativeFunction::GetMethod(psMethod_pop, sMethod_pop);
        case kPush:
          return VyxNativeFunction::GetMethod(psMethod_push, sMethod_push);
        case kShift:
          return VyxNativeFunction::GetMethod(psMethod_shift, sMethod_shift);
        case kUnshift:
          return VyxNativeFunction::GetMethod(psMethod_unshift, sMethod_unshift);
        case kReverse:
          return VyxNativeFunction::GetMethod(psMethod_reverse, sMethod_reverse);
        case kSort:
          return VyxNativeFunction::GetMethod(psMethod_sort, sMethod_sort);
        case kSplice:
          return VyxNativeFunction::GetMethod(psMethod_splice, sMethod_splice);
        case kSlice:
          return VyxNativeFunction::GetMethod(psMethod_slice, sMethod_slice);
        case kSortOn:
          return VyxNativeFunction::GetMethod(psMethod_sortOn, sMethod_sortOn);
      }
    }
  }
  // For an empty name strtol stops at once on the terminator, which would pass the test below and
  // read as element 0.
  if (name->GetLength() > 0) {
    char* end = nullptr;
    errno = 0;
    const long index = std::strtol(name->c_str(), &end, 10);
    // Only a name that is a number to its last character is an index; "12px" is looked up in
    // m_hash instead.
    if (end && *end == '\0') {
      // A number that does not fit int32_t answers undefined; cast as it is, it could wrap round
      // to a real slot.
      if (errno == ERANGE || index < INT32_MIN || index > INT32_MAX) return gpUndefinedValue;
      return get(int32_t(index));
    }
  }
  return m_hash.Lookup(name);
}

// Returns 0 without storing for a name that is not an index. A null value is stored as the
// undefined value, not as an empty slot, and the answer is 1 even when set refuses the index.
int VyxArray::objectMemberSet(VyxValue*, const QelStringC* name, VyxValue* value) {
  if (!_isIndex(name)) return 0;
  set(std::atoi(name->c_str()), value ? value : gpUndefinedValue);
  return 1;
}

VyxArray* VyxArray::CreateFromArguments(int argCount) {
  VyxArray* made = new VyxArray();
  VyxValue* first = Argument(0, argCount);
  const uint32_t type = first->isUndefined() ? kVyxTypeUndefined : first->getVtblIndex();
  // Lets a float such as 3.0 act as a length, while 2.5 differs from its integer form and becomes
  // an element.
  const bool wholeFloat = type == kVyxTypeFloat && first->toFloat() == float(first->toInteger());
  if (argCount == 1 && ((type == kVyxTypeInteger && first->toInteger() >= 0) || wholeFloat)) {
    // Setting the last slot is what gives the length: 3 stores undefined at index 2, leaving 0 and
    // 1 empty. For 0 the index is -1, which set ignores, so the array stays empty.
    made->set(int32_t(int64_t(first->toInteger()) - 1), gpUndefinedValue);
    return made;
  }
  for (int i = 0; i < argCount; ++i) made->set(i, Argument(i, argCount));
  return made;
}

VyxValue* VyxArray::sMethod_concat(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  VyxArray* made = new VyxArray();
  for (int32_t i = 0; i < array->m_length; ++i) made->Append(array->m_items[i]);
  for (int a = 0; a < argCount; ++a) {
    VyxValue* argument = Argument(a, argCount);
    // Array arguments are opened one level only: an array inside such an argument is appended as a
    // single element, shared and not copied.
    if (VyxArray* inner = AsArray(argument)) {
      for (int32_t i = 0; i < inner->m_length; ++i) made->Append(inner->m_items[i]);
    } else {
      made->Append(argument);
    }
  }
  return made;
}

VyxValue* VyxArray::sMethod_join(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  QelStringC separator(",");
  if (argCount > 0) Argument(0, argCount)->toString(separator);
  QelStringC text;
  array->toString(text, separator.c_str());
  return NewText(text);
}

// The length drops and the slot is emptied before GiveUp, which may release the value; slots past
// the length must be null for a later set.
VyxValue* VyxArray::sMethod_pop(VyxValue* self, int) {
  VyxArray* array = AsArray(self);
  if (!array || array->m_length == 0) return gpUndefinedValue;
  const int32_t last = --array->m_length;
  VyxValue* taken = array->m_items[last];
  array->m_items[last] = nullptr;
  return GiveUp(taken);
}

VyxValue* VyxArray::sMethod_push(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  for (int a = 0; a < argCount; ++a) array->Append(Argument(a, argCount));
  // Read back from the array, so values that Append refused at the size limit are not counted.
  return VyxInteger::Create(array->m_length);
}

VyxValue* VyxArray::sMethod_shift(VyxValue* self, int) {
  VyxArray* array = AsArray(self);
  if (!array || array->m_length == 0) return gpUndefinedValue;
  VyxValue* taken = array->m_items[0];
  --array->m_length;
  // The ranges overlap, hence memmove. It leaves the last pointer in two slots, and the second
  // copy is cleared below because only one reference stands behind it.
  std::memmove(static_cast<void*>(array->m_items), array->m_items + 1, sizeof(VyxValue*) * size_t(array->m_length));
  array->m_items[array->m_length] = nullptr;
  return GiveUp(taken);
}

VyxValue* VyxArray::sMethod_unshift(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  // When room is refused the array stays as it was and the unchanged length is returned.
  if (argCount > 0 && array->_reserve(array->m_length + argCount)) {
    std::memmove(static_cast<void*>(array->m_items + argCount), array->m_items,
                 sizeof(VyxValue*) * size_t(array->m_length));
    // The front slots still hold pointers that now live argCount places further on. Without
    // clearing them, set would release those values as if they were being replaced.
    for (int a = 0; a < argCount; ++a) array->m_items[a] = nullptr;
    array->m_length += argCount;
    for (int a = 0; a < argCount; ++a) array->set(a, Argument(a, argCount));
  }
  return VyxInteger::Create(array->m_length);
}

VyxValue* VyxArray::sMethod_reverse(VyxValue* self, int) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  // Swaps pointers from both ends inwards, so no counts change and a middle entry stays put. The
  // array itself is returned, not a copy.
  for (int32_t i = 0, j = array->m_length - 1; i < j; ++i, --j) {
    VyxValue* swap = array->m_items[i];
    array->m_items[i] = array->m_items[j];
    array->m_items[j] = swap;
  }
  return array;
}

void VyxArray::SortEntries(int (*compare)(VyxValue*, VyxValue*)) {
  // The count is fixed here, since the buffers are sized by it and the compare function may change
  // m_length.
  const int32_t n = m_length;
  if (n < 2) return;
  const unsigned bytes = unsigned(sizeof(VyxValue*) * size_t(n));
  auto** snapshot = static_cast<VyxValue**>(gVyxFuncs.memAlloc(bytes));
  auto** scratch = static_cast<VyxValue**>(gVyxFuncs.memAlloc(bytes));
  // If either buffer is refused the array keeps its order.
  if (snapshot && scratch) {
    for (int32_t i = 0; i < n; ++i) {
      snapshot[i] = m_items[i];
      if (snapshot[i]) snapshot[i]->AddRef();
    }
    MergeSort(snapshot, scratch, n, compare);
    // The compare function may have changed the array: the sorted snapshot replaces whatever
    // it holds now.
    ReleaseEntries();
    if (_reserve(n)) {
      // set takes the array's own references; the snapshot's are given back in the loop below, so
      // each value survives ReleaseEntries in between.
      for (int32_t i = 0; i < n; ++i) set(i, snapshot[i]);
    }
    for (int32_t i = 0; i < n; ++i) {
      if (snapshot[i]) snapshot[i]->Release();
    }
  }
  gVyxFuncs.memFreeSized(snapshot, bytes);
  gVyxFuncs.memFreeSized(scratch, bytes);
}

int VyxArray::defaultSortCompareFunc(VyxValue* a, VyxValue* b) { return CompareTexts(a, b); }

// Runs the script function once for one comparison. An answer of 0, also given when no function is
// set or the call leaves no result, counts as a tie and keeps the order.
int VyxArray::scriptFunctionSortFunc(VyxValue* a, VyxValue* b) {
  if (!gpfnScriptSortFunctionFunction) return 0;
  VyxActionSetup setup;
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  const int before = gVyxActionInterpreter.StackCount();
  // Arguments are read from the top of the stack, so b is pushed first and a becomes the first
  // argument.
  gVyxActionInterpreter.Push(b ? b : gpUndefinedValue);
  gVyxActionInterpreter.Push(a ? a : gpUndefinedValue);
  VyxValue* context = gpfnScriptSortFunctionContext ? gpfnScriptSortFunctionContext : gpUndefinedValue;
  gVyxActionInterpreter.callFunction(context, gpfnScriptSortFunctionFunction, 2);
  int order = 0;
  // A result is popped only if the stack has grown past its height before the pushes.
  if (gVyxActionInterpreter.StackCount() > before) {
    order = gVyxActionInterpreter.Top()->toInteger();
    gVyxActionInterpreter.Pop();
  }
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  return order;
}

// Compares by member for two plain objects and by element for two arrays. Mixed kinds, other types
// and objects lacking the field count as ties, so they give no order of their own.
int VyxArray::defaultSortOnCompareFunc(VyxValue* a, VyxValue* b) {
  auto isObject = [](VyxValue* v) { return v && !v->isUndefined() && v->getVtblIndex() == kVyxTypeObject; };
  if (isObject(a) && isObject(b)) {
    VyxHashItem* left = a->GetNativeHashVirtual()->HashFindKey(&strFieldName);
    VyxHashItem* right = b->GetNativeHashVirtual()->HashFindKey(&strFieldName);
    if (!left || !right) return 0;
    return CompareTexts(left->GetValue(), right->GetValue());
  }
  VyxArray* left = AsArray(a);
  VyxArray* right = AsArray(b);
  if (left && right) {
    // For arrays the field is a position: sortOn("1") orders rows by their second element.
    const int32_t index = std::atoi(strFieldName.c_str());
    return CompareTexts(left->get(index), right->get(index));
  }
  return 0;
}

VyxValue* VyxArray::sMethod_sort(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  if (argCount == 0) {
    array->SortEntries(defaultSortCompareFunc);
    return gpUndefinedValue;
  }
  // A compare function may sort another array: the outer sort gets its own function back.
  VyxValue* savedFunction = gpfnScriptSortFunctionFunction;
  VyxValue* savedContext = gpfnScriptSortFunctionContext;
  VyxValue* function = Argument(0, argCount);
  // Held while the compare function runs, which may drop every other reference to them.
  const bool holdArray = array->getRefCount() > 0;
  function->AddRef();
  // Skipped for an array with a count of 0: the matching Release would bring the count back to 0
  // and could destroy the array while the caller still uses it.
  if (holdArray) array->AddRef();
  gpfnScriptSortFunctionFunction = function;
  gpfnScriptSortFunctionContext = nullptr;
  // Only a script function brings a holder; for other values the context stays null and
  // scriptFunctionSortFunc passes undefined in its place.
  if (!function->isUndefined() && function->getVtblIndex() == kVyxTypeScriptFunction) {
    gpfnScriptSortFunctionContext = static_cast<VyxScriptFunctionBase*>(function)->GetHolder();
  }
  array->SortEntries(scriptFunctionSortFunc);
  gpfnScriptSortFunctionFunction = savedFunction;
  gpfnScriptSortFunctionContext = savedContext;
  if (holdArray) array->Release();
  function->Release();
  return gpUndefinedValue;
}

VyxValue* VyxArray::sMethod_sortOn(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array || argCount == 0) return gpUndefinedValue;
  // The field is kept in a static, so the outer value is saved and put back in case sorts are
  // nested.
  const QelStringC saved = strFieldName;
  Argument(0, argCount)->toString(strFieldName);
  array->SortEntries(defaultSortOnCompareFunc);
  strFieldName = saved;
  return gpUndefinedValue;
}

// Edits the array in place and returns it. On a, b, c, d, e the arguments 1, 2, x first remove b
// and c, then open a gap at 1, giving a, x, d, e.
VyxValue* VyxArray::sMethod_splice(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array || argCount == 0) return gpUndefinedValue;
  const int32_t length = array->m_length;
  int32_t start = Argument(0, argCount)->toInteger();
  // A negative start counts from the end: with length 5, -1 becomes 4 and -9 is raised to 0.
  if (start < 0) start = ClampToZero(int32_t(int64_t(start) + length));
  // With no count given, everything from start on is removed.
  int32_t remove = argCount > 1 ? ClampToZero(Argument(1, argCount)->toInteger()) : ClampToZero(length - start);
  if (start >= length) remove = 0;
  if (remove > length - start) remove = length - start;
  // A start past the end leaves remove at 0 or below: start 7 with length 5 ends at -2, and
  // nothing is removed.
  if (remove > 0) {
    for (int32_t i = start; i < start + remove; ++i) {
      VyxValue* held = array->m_items[i];
      array->m_items[i] = nullptr;
      if (held) held->Release();
    }
    std::memmove(static_cast<void*>(array->m_items + start), array->m_items + start + remove,
                 sizeof(VyxValue*) * size_t(length - start - remove));
    // The tail has moved down, so the slots it left hold second copies of uncounted pointers and
    // must be cleared, not released.
    for (int32_t i = length - remove; i < length; ++i) array->m_items[i] = nullptr;
    array->m_length = length - remove;
  }
  const int inserted = argCount > 2 ? argCount - 2 : 0;
  if (inserted > 0 && start >= array->m_length) {
    // Past the end nothing moves: the new values land at start on, after empty slots.
    for (int a = 0; a < inserted; ++a) array->set(start + a, Argument(2 + a, argCount));
  } else if (inserted > 0 && array->_reserve(array->m_length + inserted)) {
    std::memmove(static_cast<void*>(array->m_items + start + inserted), array->m_items + start,
                 sizeof(VyxValue*) * size_t(array->m_length - start));
    // As in unshift, these pointers were moved up and set must not release them.
    for (int a = 0; a < inserted; ++a) array->m_items[start + a] = nullptr;
    array->m_length += inserted;
    for (int a = 0; a < inserted; ++a) array->set(start + a, Argument(2 + a, argCount));
  }
  return array;
}

VyxValue* VyxArray::sMethod_slice(VyxValue* self, int argCount) {
  VyxArray* array = AsArray(self);
  if (!array) return gpUndefinedValue;
  const int32_t length = array->m_length;
  // 64-bit positions keep the sums with the length from overflowing.
  int64_t start = 0, end = length;
  if (argCount > 0) {
    start = Argument(0, argCount)->toInteger();
    if (start < 0) start += length;
  }
  if (argCount > 1) {
    end = Argument(1, argCount)->toInteger();
    if (end < 0) {
      end += length;
    } else if (end > length) {
      end = length;
    }
  }
  // Bounds that remain out of order or negative answer undefined, while equal ones give an empty
  // array. Past this test start <= end <= length, so the loop stays inside the entries.
  if (start > end || start < 0 || end < 0) return gpUndefinedValue;
  VyxArray* made = new VyxArray();
  for (int64_t i = start; i < end; ++i) made->Append(array->m_items[i]);
  return made;
}

void VyxArray::CleanNativeFunctions() {
  // Gives up the value that GiveUp parked, as no later pop or shift will do it.
  if (VyxValue* held = sLastTaken) {
    sLastTaken = nullptr;
    held->Release();
  }
  for (VyxNativeFunction** method :
       {&psMethod_concat, &psMethod_join, &psMethod_pop, &psMethod_push, &psMethod_shift, &psMethod_unshift,
        &psMethod_reverse, &psMethod_sort, &psMethod_splice, &psMethod_slice, &psMethod_sortOn}) {
    VyxNativeFunction::ReleaseMethod(*method);
  }
}
