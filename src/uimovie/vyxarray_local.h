#pragma once
// VyxArray: the script Array (type 22), a dense vector of counted values whose null entries are
// empty slots, with the array methods as shared native method objects. Storage grows by powers
// of two (at least 8) through the runtime's allocator; indexes from kMaxIndex on are refused
// with a debug print, so a script cannot make one huge array.

#include <cstdint>

#include "uimovie/qelstring.h"
#include "uimovie/vyxobject_local.h"

class VyxNativeFunction;

class VyxArray final : public VyxObject {
 public:
  // Indexes at or above this are not stored.
  static constexpr int32_t kMaxIndex = 1 << 20;

  VyxArray() : VyxObject(kVyxTypeArray, 8) {}
  ~VyxArray() override;

  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  // Room for n entries; false (nothing changed) when n passes kMaxIndex or storage is refused.
  bool _reserve(int32_t n);
  // Ignored for a negative index; refused (false) from kMaxIndex on. A null value empties the slot.
  bool set(int32_t index, VyxValue* value);
  // Undefined outside the length and for an empty slot; no reference added.
  VyxValue* get(int32_t index) const;
  int32_t getLength() const { return m_length; }
  // The entries' texts joined by `separator`; an array met again while it is being converted
  // (one that contains itself) adds nothing.
  void toString(QelStringC& text, const char* separator) const;
  static bool _isIndex(const QelStringC* name);

  // The Array branch of object creation: one whole number n of 0 or more gives the length n,
  // other arguments (read from the operand stack, the first on top) become the elements.
  static VyxArray* CreateFromArguments(int argCount);

  static VyxValue* sMethod_concat(VyxValue* self, int argCount);
  static VyxValue* sMethod_join(VyxValue* self, int argCount);
  static VyxValue* sMethod_pop(VyxValue* self, int argCount);
  static VyxValue* sMethod_push(VyxValue* self, int argCount);
  static VyxValue* sMethod_shift(VyxValue* self, int argCount);
  static VyxValue* sMethod_unshift(VyxValue* self, int argCount);
  static VyxValue* sMethod_reverse(VyxValue* self, int argCount);
  static VyxValue* sMethod_sort(VyxValue* self, int argCount);
  static VyxValue* sMethod_splice(VyxValue* self, int argCount);
  static VyxValue* sMethod_slice(VyxValue* self, int argCount);
  static VyxValue* sMethod_sortOn(VyxValue* self, int argCount);
  static void CleanNativeFunctions();

  static VyxNativeFunction* psMethod_concat;
  static VyxNativeFunction* psMethod_join;
  static VyxNativeFunction* psMethod_pop;
  static VyxNativeFunction* psMethod_push;
  static VyxNativeFunction* psMethod_shift;
  static VyxNativeFunction* psMethod_unshift;
  static VyxNativeFunction* psMethod_reverse;
  static VyxNativeFunction* psMethod_sort;
  static VyxNativeFunction* psMethod_splice;
  static VyxNativeFunction* psMethod_slice;
  static VyxNativeFunction* psMethod_sortOn;

  // The compare function of the running script-compared sort and its holder.
  static VyxValue* gpfnScriptSortFunctionFunction;
  static VyxValue* gpfnScriptSortFunctionContext;
  // The field of the running sortOn; empty otherwise.
  static QelStringC strFieldName;

  static int defaultSortCompareFunc(VyxValue* a, VyxValue* b);
  static int scriptFunctionSortFunc(VyxValue* a, VyxValue* b);
  static int defaultSortOnCompareFunc(VyxValue* a, VyxValue* b);

 private:
  void ReleaseEntries();
  // Appends a value, keeping a null one an empty slot.
  bool Append(VyxValue* value);
  // Sorts the entries by `compare` on a snapshot that holds its own references, then stores the
  // sorted snapshot as the array's entries: a compare function may change the array meanwhile.
  void SortEntries(int (*compare)(VyxValue*, VyxValue*));

  VyxValue** m_items = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
  mutable bool m_converting = false;
};
