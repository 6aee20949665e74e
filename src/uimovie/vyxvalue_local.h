#pragma once
// VyxValue: the base of every script value. The first word packs the type index, the GC-root
// count, the mark, the defined bit, the reference count and the deferred-delete and queued
// bits; the class's operations follow in a fixed slot order. Values are made in memory from
// callback slot 0 and freed through slot 2 with their size.

#include <cstddef>
#include <cstdint>

#include "uimovie/vyxvaluevector.h"

class QelStringC;
class VyxNativeHash;

enum VyxVirtualFunctionTable_Indices : uint32_t {
  kVyxTypeNone0 = 0,
  kVyxTypeString = 1,
  kVyxTypeNone2 = 2,
  kVyxTypeUndefined = 3,
  kVyxTypeRegister = 4,
  kVyxTypeBoolean = 5,
  kVyxTypeFloat = 6,
  kVyxTypeInteger = 7,
  kVyxTypeLookup = 8,
  kVyxTypeNativeFunction = 9,
  kVyxTypeScriptFunction = 10,
  kVyxTypeExtern = 11,
  kVyxTypeCIHShape = 12,
  kVyxTypeCIHSprite = 13,
  kVyxTypeCIHButton = 14,
  kVyxTypeCIHTextField = 15,
  kVyxTypeCIHStaticText = 16,
  kVyxTypeCIHMorph = 17,
  kVyxTypeCIHMovie = 18,
  kVyxTypeCIHBare = 19,
  kVyxTypeFrameStack = 20,
  kVyxTypeSound = 21,
  kVyxTypeArray = 22,
  kVyxTypeMath = 23,
  kVyxTypeKey = 24,
  kVyxTypeGlobal = 25,
  kVyxTypeColour = 26,
  kVyxTypeObject = 27,
  kVyxTypePrototype = 28,
  kVyxTypeDate = 29,
  kVyxTypeMovieClip = 30,
  kVyxTypeNone31 = 31,
  kVyxTypeXmlNode = 32,
  kVyxTypeXml = 33,
  kVyxTypeXmlAttributes = 34,
  kVyxTypeLoadVars = 35,
  kVyxTypeTextFormat = 36,
  kVyxTypeExtension = 37,
  kVyxTypeGlobalExtension = 38,
  kVyxTypeStage = 39,
  kVyxTypeNone40 = 40,
  kVyxTypeError = 41,
  kVyxTypeStringObject = 42,
};

class VyxValue {
 public:
  // Marks the constructor of character-instance holders.
  enum CIH_ONLY_t { CIH_ONLY };

  static constexpr uint32_t kTypeMask = 0x3F;
  static constexpr int kRootShift = 6;
  static constexpr uint32_t kRootMask = 0xFFu << kRootShift;
  static constexpr uint32_t kMarkBit = 1u << 14;
  static constexpr uint32_t kDefinedBit = 1u << 15;
  static constexpr int kRefShift = 16;
  static constexpr uint32_t kRefMask = 0xFFFu << kRefShift;
  static constexpr uint32_t kDeferredBit = 1u << 28;
  static constexpr uint32_t kQueuedBit = 1u << 30;
  static constexpr unsigned kMaxRefCount = 4095;
  static constexpr unsigned kMaxGCRoot = 255;

  // Count 0, defined, unmarked, no roots, deferred delete; queued on the release vector unless
  // the type is a script function or a prototype (or the vector is full).
  explicit VyxValue(VyxVirtualFunctionTable_Indices type);
  // The same without deferred delete, never queued.
  VyxValue(VyxVirtualFunctionTable_Indices type, CIH_ONLY_t);

  // The operations, in slot order.
  virtual void AddRef();
  virtual void Release();
  virtual void ForceDelete();
  virtual VyxNativeHash* GetNativeHashVirtual();
  virtual bool ContainsNativeHashVirtual();
  virtual bool getHasClass();
  virtual void setHasClass(int hasClass);
  // A built-in member of this class, or null when the class does not answer the name.
  virtual VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name);
  // Nonzero when the class has taken the assignment itself.
  virtual int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value);
  virtual void DeleteThis();
  virtual void PreDestroy();
  virtual void DestroyGCPointers();
  virtual bool IsGarbageCollected() = 0;
  virtual void RegisterReferences() = 0;
  virtual ~VyxValue();

  // Header word.
  uint32_t getVtblIndex() const { return m_header & kTypeMask; }
  void setVtblIndex(uint32_t type) { m_header = (m_header & ~kTypeMask) | (type & kTypeMask); }
  unsigned getRefCount() const { return (m_header & kRefMask) >> kRefShift; }
  // Values above 4095 are stored as 4095.
  void setRefCount(unsigned count);
  unsigned getGCRoot() const { return (m_header & kRootMask) >> kRootShift; }
  // Values above 255 are stored as 255.
  void setGCRoot(unsigned count);
  void setIsDefined(int defined) { SetBit(kDefinedBit, defined != 0); }
  bool isUndefined() const { return (m_header & kDefinedBit) == 0; }
  void setGCMark(bool mark) { SetBit(kMarkBit, mark); }
  bool getGCMark() const { return (m_header & kMarkBit) != 0; }
  bool isDeferredDelete() const { return (m_header & kDeferredBit) != 0; }
  void ClearDeferredDelete() { m_header &= ~kDeferredBit; }
  void SetReleaseAtEnd() { m_header |= kQueuedBit; }
  void ClearReleaseAtEnd() { m_header &= ~kQueuedBit; }
  bool IsReleaseAtEnd() const { return (m_header & kQueuedBit) != 0; }
  uint32_t getHeader() const { return m_header; }

  // VyxValue's own AddRef and Release without the virtual call, for callers that know the value's
  // class keeps them (CountsLikeBase: numbers, booleans, strings, arrays and plain objects, the
  // values scripts pass around most). Only a count that reaches 0 or saturates leaves the line.
  static bool CountsLikeBase(uint32_t type) {
    constexpr uint64_t kTypes = (1ull << kVyxTypeInteger) | (1ull << kVyxTypeFloat) | (1ull << kVyxTypeBoolean) |
                                (1ull << kVyxTypeString) | (1ull << kVyxTypeArray) | (1ull << kVyxTypeObject);
    return (kTypes >> type) & 1;
  }
  // AddRef and Release, inline for the classes above.
  void AddRefFast() {
    if (CountsLikeBase(getVtblIndex())) {
      AddRefBase();
    } else {
      AddRef();
    }
  }
  void ReleaseFast() {
    if (CountsLikeBase(getVtblIndex())) {
      ReleaseBase();
    } else {
      Release();
    }
  }
  void AddRefBase() {
    if (getRefCount() < kMaxRefCount) m_header += 1u << kRefShift;
  }
  void ReleaseBase() {
    const unsigned count = getRefCount();
    if (count > 1 && count < kMaxRefCount) {
      m_header -= 1u << kRefShift;
      return;
    }
    VyxValue::Release();
  }

  // Conversions; none changes the value.
  int32_t toInteger() const;
  float toFloat() const;
  int toBool() const;
  // Replaces `out` with the value's text.
  void toString(QelStringC& out) const;
  // The same text in a caller's buffer of `capacity` bytes, cut to fit and always ended.
  void toString(char* buffer, size_t capacity) const;

  // Whether a constructor's result of this type is an object that creation keeps.
  bool CanCreateScriptObject() const;
  // Whether the MovieClip prototype lies on this value's prototype chain (the constructors
  // "movieclip" and "object" of the global object give the two prototypes; the walk stops at
  // the Object prototype, the end of the chain, or a chain that loops).
  bool isMCInParentChain();

  // Resolves a name as a global name (this, _root, _levelN, _parent, super, _global, the
  // singletons) or as a member found from `start` (this value when null) along the __proto__
  // chain, then in the global extension object and the global object. Null when unresolved.
  VyxValue* findChild(const QelStringC* name, VyxValue* start = nullptr);

  // Nonzero only while the collector gives unreachable values their destroy passes: a collected
  // value whose count reaches 0 then is left to the collector.
  static int sbSuspendRefcountDeletions;

  // Value memory comes from callback slot 0 and goes back through slot 2 with its size.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 protected:
  // Sets the queued bit and appends the value to the release vector, or clears the bit again
  // when the vector is full.
  void QueueForRelease() {
    SetReleaseAtEnd();
    if (gpValuesToRelease) {
      gpValuesToRelease->PushValue(this);
    } else {
      ClearReleaseAtEnd();
    }
  }

 private:
  void SetBit(uint32_t bit, bool on) { m_header = on ? (m_header | bit) : (m_header & ~bit); }
  // The text of a string value or String object; null for every other type.
  const QelStringC* ScriptText() const;

  uint32_t m_header;
};

class VyxValueNoGC : public VyxValue {
 public:
  using VyxValue::VyxValue;
  bool IsGarbageCollected() override { return false; }
  void RegisterReferences() override {}
};

// Collected values live behind two link words in the collector's list (_VyxGlobalNewGC) and are
// freed through _VyxGlobalDeleteGC, which unlinks them.
class VyxValueGC : public VyxValue {
 public:
  using VyxValue::VyxValue;
  bool IsGarbageCollected() override { return true; }

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

// The undefined value (also null); one instance, made at start-up.
extern VyxValue* gpUndefinedValue;
// The global object _global; made at start-up, null until then.
extern VyxValue* gpGlobalGlobalObject;

// Float to 32-bit integer as scripts see it: truncation toward zero, saturation beyond the range,
// NaN as -2147483648.
int32_t VyxFloatToInt32(float value);
// Text to number as the C library's atoi and strtol (base 16) read it in the "C" locale, kept
// inside 32 bits (out-of-range texts saturate). Texts to floats go through Vyx_atoff (vyx.h).
int32_t VyxTextToInt32(const char* text, int base);
