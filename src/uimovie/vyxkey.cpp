/*
 * Gives scripts their view of the input that caused the running action. objectMemberLookup turns a
 * member name into a number through a constant index, then into a fresh Integer for a key constant
 * or a method object for a native function. The input methods keep no state of their own: they
 * decode the interpreter's current input word, and arguments come from the top of the
 * interpreter's stack. Listener calls and stick positions go through the animation pool, so those
 * methods test for a missing pool first.
 */
#include "uimovie/vyxkey_local.h"

#include <cctype>

#include "uimovie/memberindex_local.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"

// A method's slot is handed to GetMethod in objectMemberLookup and to ReleaseMethod in
// CleanNativeFunctions. A new method therefore needs its slot in both places as well as an entry
// in kKeyMembers.
VyxNativeFunction* VyxKey::psMethod_isDown = nullptr;
VyxNativeFunction* VyxKey::psMethod_isToggled = nullptr;
VyxNativeFunction* VyxKey::psMethod_getCode = nullptr;
VyxNativeFunction* VyxKey::psMethod_getAscii = nullptr;
VyxNativeFunction* VyxKey::psMethod_getController = nullptr;
VyxNativeFunction* VyxKey::psMethod_addListener = nullptr;
VyxNativeFunction* VyxKey::psMethod_removeListener = nullptr;
VyxNativeFunction* VyxKey::psMethod_getAnalogStickInfo = nullptr;

namespace {

// Method numbers start at 100 to stay clear of the constants' numbers 1-18, which
// objectMemberLookup picks out by range before it reaches its switch.
enum KeyMember : int {
  kIsDown = 100,
  kIsToggled,
  kGetCode,
  kGetController,
  kAddListener,
  kRemoveListener,
  kGetAnalogStickInfo,
  kGetAscii,
};

// The numbers 1-18 are positions in kConstantCodes, so the two tables must change together:
// "ENTER" has number 7, and kConstantCodes[7] is 13.
constexpr VyxMemberIndexEntry kKeyMembers[] = {
    {"BACKSPACE", 1},
    {"CAPSLOCK", 2},
    {"CONTROL", 3},
    {"DELETEKEY", 4},
    {"DOWN", 5},
    {"END", 6},
    {"ENTER", 7},
    {"ESCAPED", 8},
    {"HOME", 9},
    {"INSERT", 10},
    {"LEFT", 11},
    {"PGDN", 12},
    {"PGUP", 13},
    {"RIGHT", 14},
    {"SHIFT", 15},
    {"SPACE", 16},
    {"TAB", 17},
    {"UP", 18},
    {"isDown", kIsDown},
    {"isToggled", kIsToggled},
    {"getCode", kGetCode},
    {"getController", kGetController},
    {"addListener", kAddListener},
    {"removeListener", kRemoveListener},
    {"getAnalogStickInfo", kGetAnalogStickInfo},
    {"getAscii", kGetAscii},
};
constexpr VyxMemberIndex sKeyMembers(kKeyMembers);

// The key code of each constant member, by its index 1-18.
constexpr int32_t kConstantCodes[] = {0, 8, 20, 17, 46, 40, 35, 13, 27, 36, 45, 37, 34, 33, 39, 16, 32, 9, 38};
// Upper bound for indexing kConstantCodes; it must stay the last valid position of that array.
constexpr int kLastConstant = 18;

// The key codes of the button key-press codes 0-19.
constexpr int32_t BUTTONACTIONCODE_TO_KEYCODE[20] = {-1, 37, 39, 36, 35, 45, 46, -1, 8, -1,
                                                     -1, -1, -1, 13, 38, 40, 33, 34, 9, 27};

// A stick event of no input: the word 0 reads as this type on controller 0.
constexpr uint32_t kNoStickType = 503;
constexpr uint32_t kFirstStick = 501;
constexpr uint32_t kSecondStick = 502;

uint32_t RunningInput() { return gVyxActionInterpreter.m_inputWord; }

VyxValue* Boolean(bool value) { return VyxBoolean::Create(value ? 1 : 0); }

void SetMember(VyxValue* object, int constant, VyxValue* value) {
  object->GetNativeHashVirtual()->Set(&StringPool::saConstant[constant], value);
}

// Positions in StringPool::saConstant, whose strings name the members of the stick info object.
// They must follow any reordering of that table.
constexpr int kStrController = 47;
constexpr int kStrXAxis = 56;
constexpr int kStrYAxis = 57;

}  // namespace

const VyxMemberIndexEntry* KeyMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sKeyMembers.in_word_set(name, length);
}

VyxKey::VyxKey() : VyxValueGlobalWithHash(kVyxTypeKey, 8) {}

// The ranges do not overlap: 32-126 is taken as a character, 0-19 as a button code, and the rest,
// 20-31 included, passes through. So 97 ('a') becomes 65, 14 becomes 38 and 501 stays 501. The
// range test also keeps the argument of islower within the values it is defined for.
int32_t VyxKey::TranslateInputType(uint32_t type) {
  if (type >= 32 && type <= 126) return std::islower(int(type)) ? int32_t(type) - 32 : int32_t(type);
  if (type <= 19) return BUTTONACTIONCODE_TO_KEYCODE[type];
  return int32_t(type);
}

VyxValue* VyxKey::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || self->getVtblIndex() != kVyxTypeKey || self->isUndefined() || !name) return nullptr;
  const VyxMemberIndexEntry* entry = KeyMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  // Position 0 of kConstantCodes is padding that the lower bound keeps out of reach. "LEFT" has
  // number 11 and yields a new Integer of 37.
  if (entry->number >= 1 && entry->number <= kLastConstant) return VyxInteger::Create(kConstantCodes[entry->number]);
  switch (entry->number) {
    case kIsDown:
      return VyxNativeFunction::GetMethod(psMethod_isDown, sMethod_isDown);
    case kIsToggled:
      return VyxNativeFunction::GetMethod(psMethod_isToggled, sMethod_isToggled);
    case kGetCode:
      return VyxNativeFunction::GetMethod(psMethod_getCode, sMethod_getCode);
    case kGetController:
      return VyxNativeFunction::GetMethod(psMethod_getController, sMethod_getController);
    case kAddListener:
      return VyxNativeFunction::GetMethod(psMethod_addListener, sMethod_addListener);
    case kRemoveListener:
      return VyxNativeFunction::GetMethod(psMethod_removeListener, sMethod_removeListener);
    case kGetAnalogStickInfo:
      return VyxNativeFunction::GetMethod(psMethod_getAnalogStickInfo, sMethod_getAnalogStickInfo);
    case kGetAscii:
      return VyxNativeFunction::GetMethod(psMethod_getAscii, sMethod_getAscii);
    default:
      return nullptr;
  }
}

void VyxKey::CleanNativeFunctions() {
  for (VyxNativeFunction** method :
       {&psMethod_isDown, &psMethod_isToggled, &psMethod_getCode, &psMethod_getAscii, &psMethod_getController,
        &psMethod_addListener, &psMethod_removeListener, &psMethod_getAnalogStickInfo}) {
    VyxNativeFunction::ReleaseMethod(*method);
  }
}

VyxValue* VyxKey::sMethod_isDown(VyxValue*, int argc) {
  // Without its argument the stack's top belongs to someone else: nothing is down then.
  const uint32_t word = RunningInput();
  // Compares against the one input that started the running code, not against a table of held
  // keys. An input of kind 1 and type 97 translates to 65, so asking for 65 gives true and asking
  // for 97 gives false.
  if (argc < 1 || VyxInputKind(word) != 1) return Boolean(false);
  return Boolean(TranslateInputType(VyxInputTypeOf(word)) == gVyxActionInterpreter.Top()->toInteger());
}

VyxValue* VyxKey::sMethod_isToggled(VyxValue*, int) { return Boolean(false); }

VyxValue* VyxKey::sMethod_getCode(VyxValue*, int) {
  const uint32_t word = RunningInput();
  // The null input word has type 0, whose code is -1.
  return VyxInteger::Create(TranslateInputType(VyxInputTypeOf(word)));
}

VyxValue* VyxKey::sMethod_getAscii(VyxValue*, int) {
  const uint32_t word = RunningInput();
  const uint32_t type = VyxInputTypeOf(word);
  // Unlike getCode, this leaves letters in their own case: type 97 gives 97 here and 65 there. The
  // button table applies just to types 0-19 from a nonzero controller field, so type 14 gives 38
  // from controller field 1 but 14 from field 0.
  if (VyxInputControllerOf(word) == 0 || type > 19) return VyxInteger::Create(int32_t(type));
  return VyxInteger::Create(BUTTONACTIONCODE_TO_KEYCODE[type]);
}

VyxValue* VyxKey::sMethod_getController(VyxValue*, int) {
  // Scripts see the controller field less 2: a field of 2 reads as 0, and the null input word
  // gives -2.
  return VyxInteger::Create(int32_t(VyxInputControllerOf(RunningInput())) - 2);
}

VyxValue* VyxKey::sMethod_addListener(VyxValue*, int argc) {
  VyxValue* listener = gVyxActionInterpreter.Top();
  // The argument count is tested before the listener is dereferenced, because with no argument the
  // stack's top is not this call's value. The result is undefined on success and refusal alike, so
  // a script cannot tell them apart.
  if (argc != 1 || !listener || listener->isUndefined() || !gpPool) return gpUndefinedValue;
  gpPool->addKeyListener(listener);
  return gpUndefinedValue;
}

VyxValue* VyxKey::sMethod_removeListener(VyxValue*, int argc) {
  VyxValue* listener = gVyxActionInterpreter.Top();
  if (argc != 1 || !listener || listener->isUndefined() || !gpPool) return Boolean(false);
  return Boolean(gpPool->removeKeyListener(listener));
}

VyxValue* VyxKey::sMethod_getAnalogStickInfo(VyxValue*, int) {
  const uint32_t word = RunningInput();
  const uint32_t type = word == 0 ? kNoStickType : VyxInputTypeOf(word);
  const uint32_t controller = word == 0 ? 0 : VyxInputControllerOf(word);
  auto* info = new VyxObject();
  SetMember(info, kStrController, VyxInteger::Create(int32_t(controller) - 2));
  // For input that is not a stick event the object carries the controller alone, without axis
  // members.
  if (gpPool && (type == kFirstStick || type == kSecondStick)) {
    // stickPositions holds x, y pairs, the first stick at 0-1 and the second at 2-3. Type 502 thus
    // reads x from element 2 and y from element 3, as they stand in the pool at the time of the
    // call.
    const float* position = &gpPool->stickPositions[type == kFirstStick ? 0 : 2];
    SetMember(info, kStrXAxis, VyxFloat::Create(position[0]));
    SetMember(info, kStrYAxis, VyxFloat::Create(position[1]));
  }
  return info;
}
