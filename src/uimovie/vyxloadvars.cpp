/*
 * Answers a script's use of a LoadVars object in two steps: a name is turned into a number, and
 * the number into a value or a method object. The method functions take the object and an argument
 * count, and fetch their arguments through VyxNativeArgument. Requests and replies go through the
 * gVyxFuncs callbacks and loadVariables. m_loaded is the state the calls share: load and
 * sendAndLoad clear it before they look at their arguments and set it only as their last step.
 */
#include "uimovie/vyxloadvars_local.h"

#include <vector>

#include "uimovie/memberindex_local.h"
#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxglobalfunctions_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"

VyxNativeFunction* VyxLoadVars::psMethod_load = nullptr;
VyxNativeFunction* VyxLoadVars::psMethod_send = nullptr;
VyxNativeFunction* VyxLoadVars::psMethod_sendAndLoad = nullptr;
VyxNativeFunction* VyxLoadVars::psMethod_getBytesTotal = nullptr;
VyxNativeFunction* VyxLoadVars::psMethod_getBytesLoaded = nullptr;
VyxNativeFunction* VyxLoadVars::psMethod_toString = nullptr;

namespace {

// These numbers tie the name table, the switch in objectMemberLookup and kMethods together. A new
// method needs a row in both tables; a name with neither a case nor a method row looks up as null.
enum LoadVarsMember : int {
  kLoad = 1,
  kSend = 2,
  kSendAndLoad = 3,
  kGetBytesTotal = 4,
  kGetBytesLoaded = 5,
  kLoaded = 6,
  kToString = 7,
  kContentType = 8,
};

constexpr VyxMemberIndexEntry kLoadVarsMembers[] = {
    {"load", kLoad},
    {"send", kSend},
    {"sendAndLoad", kSendAndLoad},
    {"getBytesTotal", kGetBytesTotal},
    {"getBytesLoaded", kGetBytesLoaded},
    {"loaded", kLoaded},
    {"toString", kToString},
    {"contentType", kContentType},
};
constexpr VyxMemberIndex sLoadVarsMembers(kLoadVarsMembers);

struct MethodMember {
  int number;
  VyxMethodSlot slot;
};
// Searched by number, so the order of the rows is free. kLoaded and kContentType have none because
// the switch in objectMemberLookup answers them first.
const MethodMember kMethods[] = {
    {kLoad, {&VyxLoadVars::psMethod_load, VyxLoadVars::sMethod_load}},
    {kSend, {&VyxLoadVars::psMethod_send, VyxLoadVars::sMethod_send}},
    {kSendAndLoad, {&VyxLoadVars::psMethod_sendAndLoad, VyxLoadVars::sMethod_sendAndLoad}},
    {kGetBytesTotal, {&VyxLoadVars::psMethod_getBytesTotal, VyxLoadVars::sMethod_getBytesTotal}},
    {kGetBytesLoaded, {&VyxLoadVars::psMethod_getBytesLoaded, VyxLoadVars::sMethod_getBytesLoaded}},
    {kToString, {&VyxLoadVars::psMethod_toString, VyxLoadVars::sMethod_toString}},
};

constexpr const char* kContentTypeText = "application/x-www-form-urlencoded";
// The kind of byte count asked of slots 37 and 38.
constexpr int kBytesKind = 3;

// The type is tested before the downcast, so a caller handed some other kind of value gets null
// and can answer false without touching m_loaded.
VyxLoadVars* LoadVarsOf(VyxValue* self) {
  return self && !self->isUndefined() && self->getVtblIndex() == kVyxTypeLoadVars ? static_cast<VyxLoadVars*>(self)
                                                                                  : nullptr;
}

VyxValue* Boolean(bool value) { return VyxBoolean::Create(value ? 1 : 0); }

// The text of argument `index`, or the empty text when the call has fewer arguments.
QelStringC ArgumentText(int index, int argCount) {
  QelStringC text;
  if (index < argCount) VyxNativeArgument(index, argCount)->toString(text);
  return text;
}

// Having a member table is what counts, so sendAndLoad can fill other kinds of object than a
// LoadVars.
bool IsObjectValue(VyxValue* v) { return v && !v->isUndefined() && v->GetNativeHashVirtual(); }

}  // namespace

const VyxMemberIndexEntry* LoadVarsMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sLoadVarsMembers.in_word_set(name, length);
}

VyxValue* VyxLoadVars::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = LoadVarsMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  switch (entry->number) {
    case kLoaded:
      return Boolean(m_loaded != 0);
    case kContentType:
      return VyxString::Create(QelStringC(kContentTypeText));
    default:
      break;
  }
  for (const MethodMember& method : kMethods)
    if (method.number == entry->number) return method.slot.Get();
  return nullptr;
}

// With members a, b and __proto__, the walk collects a and b, and the second loop unsets them. An
// empty table still gives true; false is kept for an object without one.
bool VyxLoadVars::RemoveVariables() {
  VyxNativeHash* members = GetNativeHashVirtual();
  if (!members) return false;
  // Names first: unsetting while walking would move the walk's slots.
  std::vector<QelStringC> names;
  for (VyxHashItem* item = members->GetFirstItem(); item; item = members->GetNextItem(item)) {
    const QelStringC key = item->GetKey();
    if (key.Equal("__proto__") || key.Equal("prototype")) continue;
    names.push_back(key);
  }
  for (const QelStringC& name : names) members->Unset(&name);
  return true;
}

void VyxLoadVars::CleanNativeFunctions() {
  for (const MethodMember& method : kMethods) method.slot.Release();
}

VyxValue* VyxLoadVars::sMethod_load(VyxValue* self, int argCount) {
  VyxLoadVars* object = LoadVarsOf(self);
  if (!object) return Boolean(false);
  // Cleared ahead of the checks below, so each failing path leaves loaded false.
  object->m_loaded = 0;
  if (argCount != 1) return Boolean(false);
  const QelStringC url = ArgumentText(0, argCount);
  // The url text is already taken at this point. The old variables go before the request, so they
  // never mix with the reply and stay gone even when the request fails.
  if (!object->RemoveVariables()) return Boolean(false);
  // A request that nobody serves has no reply: nothing was loaded.
  if (!loadVariables(object, nullptr, &url)) return Boolean(false);
  object->m_loaded = 1;
  return Boolean(true);
}

VyxValue* VyxLoadVars::sMethod_send(VyxValue* self, int argCount) {
  if (!LoadVarsOf(self) || argCount < 1 || argCount > 3) return Boolean(false);
  const QelStringC url = ArgumentText(0, argCount);
  const QelStringC target = ArgumentText(1, argCount);
  const QelStringC method = ArgumentText(2, argCount);
  const QelStringC data = urlEncode(self);
  // The true below means that the call was well formed, even with no handler installed. Target and
  // method arguments left out by the script arrive here as empty texts.
  if (gVyxFuncs.sendVariables) gVyxFuncs.sendVariables(url.c_str(), target.c_str(), method.c_str(), data.c_str(), 0);
  return Boolean(true);
}

VyxValue* VyxLoadVars::sMethod_sendAndLoad(VyxValue* self, int argCount) {
  VyxLoadVars* object = LoadVarsOf(self);
  if (!object) return Boolean(false);
  object->m_loaded = 0;
  if (argCount < 1 || argCount > 3) return Boolean(false);
  const QelStringC url = ArgumentText(0, argCount);
  VyxValue* target = argCount >= 2 ? VyxNativeArgument(1, argCount) : nullptr;
  const QelStringC method = ArgumentText(2, argCount);
  // The members must be encoded before RemoveVariables runs, or the request would carry none of
  // them.
  const QelStringC data = urlEncode(self);
  if (gVyxFuncs.sendVariables) gVyxFuncs.sendVariables(url.c_str(), "", method.c_str(), data.c_str(), 1);
  if (!object->RemoveVariables()) return Boolean(false);
  if (IsObjectValue(target)) {
    // The extra reference keeps the target alive while loadVariables sets members on it. The
    // target may be this very object, so the clearing has to come before the loading or it would
    // wipe the reply.
    target->AddRef();
    loadVariables(target, nullptr, nullptr);
    target->Release();
  } else if (gVyxFuncs.loadVariablesNULL) {
    // No target object: the reply goes nowhere, but it is the runtime's to free.
    char* reply = gVyxFuncs.loadVariablesNULL();
    if (reply && gVyxFuncs.memFree) gVyxFuncs.memFree(reply);
  }
  object->m_loaded = 1;
  return Boolean(true);
}

VyxValue* VyxLoadVars::sMethod_getBytesTotal(VyxValue*, int) {
  // Without a handler the count is 0. A float holds every whole number only up to 16777216, so
  // 16777217 bytes are reported as 16777216.
  const int bytes = gVyxFuncs.getBytesTotal ? gVyxFuncs.getBytesTotal(nullptr, VyxGetBytesEnum(kBytesKind)) : 0;
  return VyxFloat::Create(float(bytes));
}

VyxValue* VyxLoadVars::sMethod_getBytesLoaded(VyxValue*, int) {
  const int bytes = gVyxFuncs.getBytesLoaded ? gVyxFuncs.getBytesLoaded(nullptr, VyxGetBytesEnum(kBytesKind)) : 0;
  return VyxFloat::Create(float(bytes));
}

VyxValue* VyxLoadVars::sMethod_toString(VyxValue* self, int) { return VyxString::Create(urlEncode(self)); }
