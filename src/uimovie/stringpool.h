#pragma once
// StringPool: the constant strings the runtime's own code uses by number, the interned string
// values that movies' action streams refer to, and the free list of recycled string values.

#include "uimovie/qelstring.h"

class VyxString;

// Numbers of constant strings in StringPool::saConstant.
enum VyxConstantString : int {
  kVyxStrProto = 0,
  kVyxStrFalse = 52,
  kVyxStrMovieclip = 94,
  kVyxStrObject = 100,
  kVyxStrPrototype = 120,
  kVyxStrString = 157,
  kVyxStrSuper = 160,
  kVyxStrThis = 164,
  kVyxStrTrue = 168,
  kVyxStrUndefined = 169,
};

class StringPool {
 public:
  static constexpr int kConstantCount = 178;
  // A pool user count of 255 pins an interned string for good.
  static constexpr unsigned kPinned = 255;

  static QelStringC saConstant[kConstantCount];
  static VyxString** spPool;
  static int spPoolSize;
  static VyxString* spFirstFree;

  // Fills the constant strings and makes `buckets` empty buckets (at least one).
  static void Initialize(int buckets);
  // The interned string value of the text, one pool user more.
  static VyxString* GetFromPool(const char* text);
  // One pool user less; the last one takes the string out of the pool and releases it.
  static void RemoveFromPool(VyxString* s);
  // Frees every string value on the free list.
  static void ClearTemporaryPool();
  // Releases every interned string, frees the buckets and empties the constant strings.
  static void Teardown();
};
