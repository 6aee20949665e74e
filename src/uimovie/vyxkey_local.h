#pragma once
// VyxKey: the one Key object (type 24). Scripts read from it which controller input caused the
// running code (every method reads the input word of the action being run) and register key
// listeners in the scheduler's listener set. It answers eighteen key-code constants and eight
// methods by its own member index; other names go to its member table.

#include <cstdint>

#include "uimovie/vyxvaluewithhash_local.h"

class VyxNativeFunction;

class VyxKey final : public VyxValueGlobalWithHash {
 public:
  VyxKey();

  // A constant as a new Integer, a method as its method object; null for other names, and when
  // `self` is not a defined Key object.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // Releases the method objects (the value system's shutdown).
  static void CleanNativeFunctions();

  // The key code of an input type: lower-case letters as their upper-case letter, the button
  // key-press codes 0-19 through their table, every other type unchanged.
  static int32_t TranslateInputType(uint32_t type);

  static VyxNativeFunction* psMethod_isDown;
  static VyxNativeFunction* psMethod_isToggled;
  static VyxNativeFunction* psMethod_getCode;
  static VyxNativeFunction* psMethod_getAscii;
  static VyxNativeFunction* psMethod_getController;
  static VyxNativeFunction* psMethod_addListener;
  static VyxNativeFunction* psMethod_removeListener;
  static VyxNativeFunction* psMethod_getAnalogStickInfo;

  static VyxValue* sMethod_isDown(VyxValue* self, int argc);
  static VyxValue* sMethod_isToggled(VyxValue* self, int argc);
  static VyxValue* sMethod_getCode(VyxValue* self, int argc);
  static VyxValue* sMethod_getAscii(VyxValue* self, int argc);
  static VyxValue* sMethod_getController(VyxValue* self, int argc);
  // Refused without change when the 64 slots are all taken.
  static VyxValue* sMethod_addListener(VyxValue* self, int argc);
  static VyxValue* sMethod_removeListener(VyxValue* self, int argc);
  static VyxValue* sMethod_getAnalogStickInfo(VyxValue* self, int argc);
};

struct KeyMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};

// The fields of a packed input word.
inline uint32_t VyxInputKind(uint32_t word) { return word & 3u; }
inline uint32_t VyxInputControllerOf(uint32_t word) { return (word >> 2) & 0xffu; }
inline uint32_t VyxInputStateOf(uint32_t word) { return (word >> 10) & 0x7fu; }
inline uint32_t VyxInputTypeOf(uint32_t word) { return word >> 17; }
