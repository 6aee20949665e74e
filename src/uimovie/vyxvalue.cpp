/*
 * Gives script values their shared life cycle and conversions. A new value usually starts at count
 * 0 on the release vector, and the next drain deletes it unless something has referenced it by
 * then. When Release brings a count to 0, the value goes back to that vector, is left to the
 * collector, or is destroyed at once through ForceDelete. The conversions look for a text through
 * ScriptText and then switch on the type index in the header, so that index must match the real
 * class for the static casts to hold.
 */
#include "uimovie/vyxvalue_local.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "uimovie/nativehash.h"
#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxdate_local.h"
#include "uimovie/vyxerror_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxstringobject_local.h"
#include "uimovie/vyxvaluevector.h"

// The conversions recognise this instance by its address, so a second value of the undefined type
// would not be treated the same way.
VyxValue* gpUndefinedValue = nullptr;
VyxValue* gpGlobalGlobalObject = nullptr;
int VyxValue::sbSuspendRefcountDeletions = 0;

namespace {

// Sets one bit per type index, so {1, 9} gives 0x202. Indices must stay below 64.
constexpr uint64_t TypeSet(std::initializer_list<int> types) {
  uint64_t set = 0;
  for (int t : types) set |= uint64_t(1) << t;
  return set;
}

// Types whose constructor results object creation keeps.
constexpr uint64_t kScriptObjectTypes = TypeSet({1, 9, 10, 21, 22, 26, 27, 29, 30, 33, 35, 36, 41, 42});

// Fixed texts by type index; null where the text is formatted or comes from the value itself.
const char* FixedText(uint32_t type) {
  // Null sends toString to its numbered fallback: type 40 has no case here and reads
  // "[Type=0x28]".
  switch (type) {
    case kVyxTypeRegister:
      return "[Register]";
    case kVyxTypeLookup:
      return "[Lookup]";
    case kVyxTypeScriptFunction:
      return "[function]";
    case kVyxTypeExtern:
      return "[Extern]";
    case kVyxTypeFrameStack:
      return "[FrameStack]";
    case kVyxTypeSound:
      return "[sound]";
    case kVyxTypeMath:
    case kVyxTypeKey:
    case kVyxTypeGlobal:
    case kVyxTypeColour:
    case kVyxTypeObject:
    case kVyxTypeNone31:
    case kVyxTypeLoadVars:
    case kVyxTypeTextFormat:
    case kVyxTypeStage:
      return "[object Object]";
    case kVyxTypePrototype:
      return "[object (prototype)]";
    case kVyxTypeMovieClip:
      return "[MovieClip]";
    case kVyxTypeXmlNode:
    case kVyxTypeXml:
    case kVyxTypeXmlAttributes:
      return "[object]";
    case kVyxTypeExtension:
      return "[Extension]";
    case kVyxTypeGlobalExtension:
      return "[GlobalExtension]";
    default:
      return nullptr;
  }
}

// Only a lower-case prefix at the very start counts, with at least one character after it: "0x1F"
// passes, "0x", "0X1F" and "-0x1F" do not.
bool IsHexText(const QelStringC& text) {
  return text.GetLength() > 2 && text.c_str()[0] == '0' && text.c_str()[1] == 'x';
}

// Whole floats print without decimals; those beyond the 32-bit range from the float itself, so
// 1e10 reads "10000000000" and not a saturated integer.
void FormatFloat(float value, char* buffer, size_t size) {
  const double d = value;
  // The remainder of an infinity or NaN is NaN, which differs from 0, so those values print
  // through %f and never reach the integer cast. 2.5 reads "2.500000".
  if (std::fmod(d, 1.0) != 0.0) {
    std::snprintf(buffer, size, "%f", d);
  } else if (d >= 2147483648.0 || d < -2147483648.0) {
    std::snprintf(buffer, size, "%.0f", d);
  } else {
    std::snprintf(buffer, size, "%d", int(d));
  }
}

}  // namespace

int32_t VyxFloatToInt32(float value) {
  if (std::isnan(value)) return INT32_MIN;
  // The range is tested before the cast because casting an out-of-range float is undefined. The
  // bound is 2 to the 31st, which a float holds exactly, while INT32_MAX has no exact float.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

int32_t VyxTextToInt32(const char* text, int base) {
  // strtol of the console's 32-bit long: out-of-range texts saturate.
  const long parsed = std::strtol(text, nullptr, base);
  // Where long has 64 bits, strtol does not saturate at 32, so "4294967295" is cut to 2147483647
  // here.
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return int32_t(parsed);
}

float Vyx_atoff(const char* text) {
  const double parsed = std::strtod(text, nullptr);
  // Halfway between the largest float and the next power of two: from here on, rounding to a
  // float gives infinity.
  constexpr double kFloatOverflow = 0x1.ffffffp+127;
  // The test is on the double, before narrowing: "1e39" fits a double but not a float and gives
  // infinity.
  if (std::fabs(parsed) >= kFloatOverflow) return parsed > 0 ? INFINITY : -INFINITY;
  return float(parsed);
}

VyxValue::VyxValue(VyxVirtualFunctionTable_Indices type)
    : m_header((uint32_t(type) & kTypeMask) | kDefinedBit | kDeferredBit) {
  if (type == kVyxTypeScriptFunction || type == kVyxTypePrototype) {
    ClearReleaseAtEnd();
  } else {
    // The vector holds a plain pointer and adds no reference, so the creator must take one before
    // the next drain to keep the value.
    QueueForRelease();
  }
}

// Without the deferred bit, a Release that reaches 0 goes straight to ForceDelete, outside the
// collector's destroy passes.
VyxValue::VyxValue(VyxVirtualFunctionTable_Indices type, CIH_ONLY_t)
    : m_header((uint32_t(type) & kTypeMask) | kDefinedBit) {}

VyxValue::~VyxValue() = default;

void VyxValue::setRefCount(unsigned count) {
  // Without the limit, a count of 4096 would shift into bit 28, the deferred-delete bit.
  if (count > kMaxRefCount) count = kMaxRefCount;
  m_header = (m_header & ~kRefMask) | (count << kRefShift);
}

void VyxValue::setGCRoot(unsigned count) {
  // A count of 256 would likewise spill into bit 14, the collector's mark.
  if (count > kMaxGCRoot) count = kMaxGCRoot;
  m_header = (m_header & ~kRootMask) | (count << kRootShift);
}

void VyxValue::AddRef() {
  const unsigned count = getRefCount();
  if (count < kMaxRefCount) setRefCount(count + 1);
}

void VyxValue::Release() {
  const unsigned count = getRefCount();
  // A count at 0 is stored as 4095, and a count that once saturated stays there: the references
  // past 4095 were never counted, so counting down could free a value still in use. Such values
  // are left to the collector.
  if (count == 0 || count == kMaxRefCount) {
    setRefCount(kMaxRefCount);
    return;
  }
  setRefCount(count - 1);
  if (count != 1) return;
  if (sbSuspendRefcountDeletions && IsGarbageCollected()) return;
  if (isDeferredDelete()) {
    // Already on the vector: a second entry would make the drain touch the value again after
    // deleting it. The entry in place will find the count at 0.
    if (IsReleaseAtEnd()) return;
    // With no vector, or a full one, the value cannot wait and is destroyed at once below.
    if (gpValuesToRelease && !gpValuesToRelease->IsFull()) {
      SetReleaseAtEnd();
      gpValuesToRelease->PushValue(this);
      return;
    }
  }
  ForceDelete();
}

// The hooks run before the delete because virtual calls inside a base destructor no longer reach
// the derived class. The virtual destructor also selects the operator delete of the real class, so
// collected values are unlinked from the collector's list.
void VyxValue::ForceDelete() {
  PreDestroy();
  DestroyGCPointers();
  delete this;
}

// Frees the memory without running the two destroy hooks, unlike ForceDelete.
void VyxValue::DeleteThis() { delete this; }

// Defaults for classes without a member table or built-in members. Null from a lookup and 0 from
// an assignment tell the caller that the class did not handle the name.
VyxNativeHash* VyxValue::GetNativeHashVirtual() { return nullptr; }
bool VyxValue::ContainsNativeHashVirtual() { return false; }
bool VyxValue::getHasClass() { return false; }
void VyxValue::setHasClass(int) {}
VyxValue* VyxValue::objectMemberLookup(VyxValue*, const QelStringC*) { return nullptr; }
int VyxValue::objectMemberSet(VyxValue*, const QelStringC*, VyxValue*) { return 0; }
void VyxValue::PreDestroy() {}
void VyxValue::DestroyGCPointers() {}

void* VyxValue::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxValue::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

void* VyxValueGC::operator new(size_t size) { return _VyxGlobalNewGC(unsigned(size)); }
void VyxValueGC::operator delete(void* block, size_t size) { _VyxGlobalDeleteGC(block, unsigned(size)); }

// The pointer leads into the value or its inner string and is not a copy, so it is good only while
// that string lives and stays unchanged.
const QelStringC* VyxValue::ScriptText() const {
  if (getVtblIndex() == kVyxTypeString) return &static_cast<const VyxString*>(this)->m_string;
  if (getVtblIndex() == kVyxTypeStringObject) {
    // A String object is read through its string; a value of that type made otherwise has none.
    const auto* object = dynamic_cast<const VyxStringObject*>(this);
    if (object && object->getString()) return &object->getString()->m_string;
  }
  return nullptr;
}

int32_t VyxValue::toInteger() const {
  if (isUndefined()) return 0;
  // Base 16 accepts the prefix itself, so "0x1F" gives 31. A text without leading digits gives 0.
  if (const QelStringC* text = ScriptText()) return VyxTextToInt32(text->c_str(), IsHexText(*text) ? 16 : 10);
  switch (getVtblIndex()) {
    case kVyxTypeBoolean:
      return static_cast<const VyxBoolean*>(this)->GetValue();
    case kVyxTypeInteger:
      return static_cast<const VyxInteger*>(this)->GetValue();
    case kVyxTypeFloat:
      return VyxFloatToInt32(static_cast<const VyxFloat*>(this)->GetValue());
    default:
      // Objects, functions and the other remaining types count as 1.
      return this == gpUndefinedValue ? 0 : 1;
  }
}

float VyxValue::toFloat() const {
  if (isUndefined()) return 0.0f;
  // No hex case is needed: strtod reads the 0x prefix by itself, so "0x10" gives 16.
  if (const QelStringC* text = ScriptText()) return Vyx_atoff(text->c_str());
  switch (getVtblIndex()) {
    case kVyxTypeBoolean:
      return static_cast<const VyxBoolean*>(this)->GetValue() ? 1.0f : 0.0f;
    case kVyxTypeInteger:
      return float(static_cast<const VyxInteger*>(this)->GetValue());
    case kVyxTypeFloat:
      return static_cast<const VyxFloat*>(this)->GetValue();
    default:
      return this == gpUndefinedValue ? 0.0f : 1.0f;
  }
}

int VyxValue::toBool() const {
  if (const QelStringC* text = ScriptText()) {
    // In version 7 a text is true when it is not empty, so "0" is true. In other versions its
    // number decides, and both "0" and "abc" are false.
    if (VyxGetSwfVersion() == 7) return text->GetLength() != 0;
    if (IsHexText(*text)) return VyxTextToInt32(text->c_str(), 16) != 0;
    return Vyx_atoff(text->c_str()) != 0.0f;
  }
  switch (getVtblIndex()) {
    case kVyxTypeBoolean:
      return static_cast<const VyxBoolean*>(this)->GetValue() != 0;
    case kVyxTypeInteger:
      return static_cast<const VyxInteger*>(this)->GetValue() != 0;
    case kVyxTypeFloat:
      return static_cast<const VyxFloat*>(this)->GetValue() != 0.0f;
    default:
      return this == gpUndefinedValue ? 0 : 1;
  }
}

void VyxValue::toString(QelStringC& out) const {
  if (isUndefined()) {
    out.Clear();
    return;
  }
  if (const QelStringC* text = ScriptText()) {
    out = *text;
    return;
  }
  const uint32_t type = getVtblIndex();
  if (type == kVyxTypeError) {
    // If the cast fails, control falls through to the switch and the value gets the numbered text,
    // "[Type=0x29]" for an error.
    if (const auto* error = dynamic_cast<const VyxError*>(this)) {
      out = error->m_message;
      return;
    }
  }
  if (type == kVyxTypeDate) {
    if (const auto* date = dynamic_cast<const VyxDate*>(this)) {
      date->toString(out);
      return;
    }
  }
  char buffer[128];
  switch (type) {
    case kVyxTypeBoolean:
      out = StringPool::saConstant[static_cast<const VyxBoolean*>(this)->GetValue() ? kVyxStrTrue : kVyxStrFalse];
      return;
    case kVyxTypeInteger:
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<const VyxInteger*>(this)->GetValue());
      break;
    case kVyxTypeFloat:
      FormatFloat(static_cast<const VyxFloat*>(this)->GetValue(), buffer, sizeof buffer);
      break;
    case kVyxTypeNativeFunction:
      // Code lies below 4 GiB (non-PIE executables), so the routine's address fits the eight digits.
      std::snprintf(buffer, sizeof buffer, "[native function 0x%08x]",
                    unsigned(reinterpret_cast<uintptr_t>(static_cast<const VyxNativeFunction*>(this)->GetRoutine())));
      break;
    case kVyxTypeArray:
      static_cast<const VyxArray*>(this)->toString(out, ",");
      return;
    default:
      // Holders format their own fields; their class adds its case above.
      if (const char* fixed = FixedText(type)) {
        out = fixed;
        return;
      }
      std::snprintf(buffer, sizeof buffer, "[Type=0x%X]", unsigned(type));
      break;
  }
  out = buffer;
}

void VyxValue::toString(char* buffer, size_t capacity) const {
  // Even an empty text needs one byte for its end mark, so a capacity of 0 writes nothing. With
  // capacity 4, "hello" becomes "hel".
  if (capacity == 0) return;
  QelStringC text;
  toString(text);
  const size_t n = text.GetLength() < capacity - 1 ? text.GetLength() : capacity - 1;
  std::memcpy(buffer, text.c_str(), n);
  buffer[n] = '\0';
}

// Reads the type's bit from the set: 22 (array) is in it, 23 (Math) is not.
bool VyxValue::CanCreateScriptObject() const { return (kScriptObjectTypes >> getVtblIndex()) & 1; }

namespace {

// The `prototype` link of a constructor that the global object holds under a constant string.
VyxValue* GlobalConstructorPrototype(VyxNativeHash* globals, int constant) {
  // A missing constructor, or one without a member table, gives null instead of a prototype.
  VyxValue* constructor = globals->Lookup(&StringPool::saConstant[constant]);
  VyxNativeHash* hash = constructor ? constructor->GetNativeHashVirtual() : nullptr;
  return hash ? hash->GetPrototypeLink() : nullptr;
}

}  // namespace

bool VyxValue::isMCInParentChain() {
  VyxNativeHash* globals = gpGlobalGlobalObject ? gpGlobalGlobalObject->GetNativeHashVirtual() : nullptr;
  if (!globals) return false;
  VyxValue* movieClipPrototype = GlobalConstructorPrototype(globals, kVyxStrMovieclip);
  VyxValue* objectPrototype = GlobalConstructorPrototype(globals, kVyxStrObject);
  // The walk ends at the Object prototype, the end of the chain, or inside a loop that a
  // script made of __proto__ links.
  VyxValue* found =
      VyxWalkProtoChain(this, [&](VyxValue* v) { return v == movieClipPrototype || v == objectPrototype; });
  // The null test keeps a failed walk from matching a MovieClip prototype that is itself null.
  // Stopping at the Object prototype gives false.
  return found && found == movieClipPrototype;
}
