#pragma once
// VyxString: the script string value (type 1). Killed strings wait on the string pool's free
// list with their small buffers kept, and are only freed after a collection.
//
// Strings answer the String members: `length` and twelve methods, which read the text as UTF-8
// and count positions in characters (split with a separator cuts at bytes). String objects
// (VyxStringObject) and the global String value answer them through the same lookup.

#include "uimovie/qelstring.h"
#include "uimovie/vyxvalue_local.h"

class VyxNativeFunction;

class VyxString final : public VyxValueNoGC {
 public:
  VyxString();
  ~VyxString() override;

  // A string value with empty text, queued on the release vector with count 0: recycled from
  // the free list when it holds one, else newly allocated.
  static VyxString* Create();
  // The same holding `text`.
  static VyxString* Create(const QelStringC& text);

  void ForceDelete() override { ReturnToFreeList(); }
  void DeleteThis() override { ReturnToFreeList(); }

  // `length` as a new Integer (characters of the called-on value's text), a method as its method
  // object; null for other names and for a null called-on value.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // Releases the method objects (the value system's shutdown).
  static void CleanNativeFunctions();

  static VyxValue* sMethod_charAt(VyxValue* self, int argCount);
  static VyxValue* sMethod_charCodeAt(VyxValue* self, int argCount);
  static VyxValue* sMethod_concat(VyxValue* self, int argCount);
  static VyxValue* sMethod_fromCharCode(VyxValue* self, int argCount);
  static VyxValue* sMethod_indexOf(VyxValue* self, int argCount);
  static VyxValue* sMethod_lastIndexOf(VyxValue* self, int argCount);
  static VyxValue* sMethod_slice(VyxValue* self, int argCount);
  static VyxValue* sMethod_split(VyxValue* self, int argCount);
  static VyxValue* sMethod_substr(VyxValue* self, int argCount);
  static VyxValue* sMethod_substring(VyxValue* self, int argCount);
  static VyxValue* sMethod_toLowerCase(VyxValue* self, int argCount);
  static VyxValue* sMethod_toUpperCase(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_charAt;
  static VyxNativeFunction* psMethod_charCodeAt;
  static VyxNativeFunction* psMethod_concat;
  static VyxNativeFunction* psMethod_fromCharCode;
  static VyxNativeFunction* psMethod_indexOf;
  static VyxNativeFunction* psMethod_lastIndexOf;
  static VyxNativeFunction* psMethod_slice;
  static VyxNativeFunction* psMethod_split;
  static VyxNativeFunction* psMethod_substr;
  static VyxNativeFunction* psMethod_substring;
  static VyxNativeFunction* psMethod_toLowerCase;
  static VyxNativeFunction* psMethod_toUpperCase;

  QelStringC m_string;
  // The next string of the same pool bucket while interned, the next free string on the free list.
  VyxString* m_pNext;

 private:
  void ReturnToFreeList();
};

struct StringMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
