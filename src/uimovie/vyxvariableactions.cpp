#include "uimovie/vyxvariableactions_local.h"

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxactionoperands_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxsitecache_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"

namespace {

using vyxops::AlignPosition;
using vyxops::NewString;
using vyxops::ReadOperand;
using vyxops::ReadPointer;

// Entries of the running stream above its base.
int StreamEntries(const VyxActionInterpreter* interpreter) {
  return interpreter->StackCount() - interpreter->StackBase();
}

// Replaces the top `n` entries by `v`, holding it while they go (it may be one of them).
void ReplaceTop(VyxActionInterpreter* interpreter, int n, VyxValue* v) {
  v->AddRef();
  for (int i = 0; i < n; ++i) interpreter->Pop();
  interpreter->Push(v);
  v->Release();
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

VyxValue* Lookup(VyxActionInterpreter* interpreter, VyxContext* context, const QelStringC& name, int passOn = 1) {
  return interpreter->getVariable(context->holder, context->currentTarget, &name, passOn, 1, 0);
}

void PushVariable(VyxActionInterpreter* interpreter, VyxContext* context, const QelStringC& name) {
  interpreter->Push(Lookup(interpreter, context, name));
}

// The holder's member table when a variable of the running stream resolves straight to it (no
// current target, no locals), else null.
VyxNativeHash* HolderTable(const VyxActionInterpreter* interpreter, const VyxContext* context) {
  if (context->currentTarget || interpreter->CurrentFunction()) return nullptr;
  return VyxSiteCache::TableOf(context->holder);
}

// The variable's value read through the action's remembered slot, or null to resolve it in full.
VyxValue* RememberedVariable(const VyxActionInterpreter* interpreter, const VyxContext* context, const void* site,
                             const char* name) {
  VyxNativeHash* table = name ? HolderTable(interpreter, context) : nullptr;
  const int slot = table ? gVyxSiteCache.Slot(site, name, table) : -1;
  return slot >= 0 ? table->SlotValue(slot) : nullptr;
}

// Stores the top value in the variable the entry below it names through the action's remembered
// slot; false to store it in full.
bool StoreRemembered(VyxActionInterpreter* interpreter, const VyxContext* context) {
  if (StreamEntries(interpreter) < 2) return false;
  const char* name = VyxStringText(interpreter->Top(1));
  VyxNativeHash* table = name ? HolderTable(interpreter, context) : nullptr;
  const int slot = table ? gVyxSiteCache.Slot(context->position, name, table) : -1;
  if (slot < 0) return false;
  table->ReplaceSlotValue(slot, interpreter->Top());
  return true;
}

// The frame stack a running call defines its locals in, made when it has none.
VyxFrameStack* CallFrame(VyxScriptFunctionBase* function) {
  function->CreateFrameStack();
  return VyxScriptFunctionBase::spFrameStack;
}

}  // namespace

void _FunctionVyxActionGetVariable(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* name = interpreter->Top();
  // The value of an undefined name is undefined: it stays where it is.
  if (name->isUndefined()) return;
  ReplaceTop(interpreter, 1, Lookup(interpreter, context, TextOf(name)));
}

void _FunctionVyxActionSetVariable(VyxActionInterpreter* interpreter, VyxContext* context) {
  if (!StoreRemembered(interpreter, context)) {
    const QelStringC name = TextOf(interpreter->Top(1));
    interpreter->setVariable(context->holder, context->currentTarget, &name, interpreter->Top(), 1, 1, 0);
  }
  if (StreamEntries(interpreter) >= 2) {
    interpreter->Pop();
    interpreter->Pop();
  }
  interpreter->DrainIfStackEmpty();
}

void _FunctionVyxActionDefineLocal(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* value = interpreter->Top();
  const QelStringC name = TextOf(interpreter->Top(1));
  if (VyxScriptFunctionBase* function = interpreter->CurrentFunction()) {
    CallFrame(function)->m_hash.Set(&name, value);
  } else {
    interpreter->setVariable(context->holder, context->currentTarget, &name, value, 0, 1, 0);
  }
  if (StreamEntries(interpreter) >= 2) {
    interpreter->Pop();
    interpreter->Pop();
  }
}

void _FunctionVyxActionDefineLocal2(VyxActionInterpreter* interpreter, VyxContext* context) {
  const QelStringC name = TextOf(interpreter->Top());
  if (VyxScriptFunctionBase* function = interpreter->CurrentFunction()) {
    // Only the call's own locals count (or the captured scope's own, before the call has any).
    VyxFrameStack* own = VyxScriptFunctionBase::spFrameStack;
    if (!own) own = function->GetScope();
    if (!own || !own->m_hash.HashFindKey(&name)) CallFrame(function)->m_hash.Set(&name, gpUndefinedValue);
  } else if (Lookup(interpreter, context, name, 0)->isUndefined()) {
    interpreter->setVariable(context->holder, context->currentTarget, &name, gpUndefinedValue, 0, 1, 0);
  }
  interpreter->Pop();
}

void _FunctionVyxActionDelete(VyxActionInterpreter* interpreter, VyxContext* context) {
  const QelStringC name = TextOf(interpreter->Top());
  VyxValue* object = interpreter->Top(1);
  if (object->GetNativeHashVirtual()) {
    interpreter->setVariable(object, context->currentTarget, &name, nullptr, 1, 1, 0);
  }
  if (StreamEntries(interpreter) >= 2) {
    interpreter->Pop();
    interpreter->Pop();
  }
  interpreter->Push(VyxInteger::Create(1));
}

void _FunctionVyxActionDelete2(VyxActionInterpreter* interpreter, VyxContext* context) {
  const QelStringC name = TextOf(interpreter->Top());
  interpreter->setVariable(context->holder, context->currentTarget, &name, nullptr, 1, 1, 0);
  interpreter->Pop();
  interpreter->Push(VyxInteger::Create(1));
}

void _FunctionVyxActionStoreRegister(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const uint32_t number = ReadOperand<uint32_t>(context);
  VyxScriptFunctionBase::SetRegisterValue(number, interpreter->Top());
}

void _FunctionVyxActionPushThisVariable(VyxActionInterpreter* interpreter, VyxContext* context) {
  PushVariable(interpreter, context, StringPool::saConstant[kVyxStrThis]);
}

void _FunctionVyxActionPushStringGetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const void* site = context->position;
  const char* name = ReadPointer<const char>(context);
  if (VyxValue* remembered = RememberedVariable(interpreter, context, site, name)) {
    interpreter->Push(remembered);
    return;
  }
  PushVariable(interpreter, context, QelStringC(name));
}

void _FunctionVyxActionStringDictByteGetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  const uint8_t index = ReadOperand<uint8_t>(context);
  PushVariable(interpreter, context, TextOf(interpreter->PoolEntry(index)));
}

void _FunctionVyxActionPushStringSetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const char* text = ReadPointer<const char>(context);
  interpreter->Push(NewString(text ? text : ""));
  _FunctionVyxActionSetVariable(interpreter, context);
}

void _FunctionVyxActionPushZeroSetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  interpreter->Push(VyxInteger::Create(0));
  _FunctionVyxActionSetVariable(interpreter, context);
}
