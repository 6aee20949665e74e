/*
 * Carries out the script actions on objects: member reads and writes, function and method calls,
 * object and function creation, class links, with blocks and exceptions. A handler takes operands
 * from the top of the value stack or from the bytes at the context's position, and leaves its
 * result, if it has one, on the stack. The compact actions push a name and then run the same
 * helpers as the plain ones. A pop can drop the last reference to a value, so operands needed
 * afterwards are referenced first.
 */
#include "uimovie/vyxobjectactions_local.h"

#include <strings.h>

#include <algorithm>

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactionoperands_local.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdate_local.h"
#include "uimovie/vyxerror_local.h"
#include "uimovie/vyxloadvars_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxscriptcolour_local.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxsitecache_local.h"
#include "uimovie/vyxsound_local.h"
#include "uimovie/vyxstringobject_local.h"
#include "uimovie/vyxtextformat_local.h"
#include "uimovie/vyxvalue_local.h"
#include "uimovie/vyxvariableactions_local.h"
#include "uimovie/vyxxml_local.h"

namespace {

using vyxops::AlignPosition;
using vyxops::NewString;
using vyxops::ReadOperand;
using vyxops::ReadPointer;

void Print(const char* line) {
  // The line goes in as an argument, so a percent sign in it is not read as a format.
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("%s", line);
}

using vyxops::PopUpTo;
using vyxops::StreamEntries;

// A count taken from the stack, kept to the values present.
int PresentCount(const VyxActionInterpreter* interpreter, int32_t count, int below = 0) {
  // `below` leaves out operands still lying on top. With 6 entries and 2 operands, a requested 10
  // becomes 4 and a negative count becomes 0. The inner max keeps the upper bound from falling
  // under the lower one, which clamp requires.
  return std::clamp(count, 0, std::max(StreamEntries(interpreter) - below, 0));
}

// Replaces the top `n` entries by `v`, holding it while they go (it may be one of them).
void ReplaceTop(VyxActionInterpreter* interpreter, int n, VyxValue* v) {
  v->AddRef();
  PopUpTo(interpreter, n);
  interpreter->Push(v);
  v->Release();
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

bool IsDefinedHolder(const VyxValue* v) {
  // Relies on the holder types having consecutive numbers from shape to bare.
  return v && !v->isUndefined() && v->getVtblIndex() >= kVyxTypeCIHShape && v->getVtblIndex() <= kVyxTypeCIHBare;
}

bool IsDefinedNumber(const VyxValue* v) {
  return IsDefinedOfType(v, kVyxTypeInteger) || IsDefinedOfType(v, kVyxTypeFloat);
}

bool IsText(const VyxValue* v) {
  return v && (v->getVtblIndex() == kVyxTypeString || v->getVtblIndex() == kVyxTypeStringObject);
}

// Ignores letter case, so "Array" and "array" choose the same class.
bool NameIs(const QelStringC& name, const char* text) { return strcasecmp(name.c_str(), text) == 0; }

const QelStringC& Constant(int n) { return StringPool::saConstant[n]; }

// The prototype object of a constructor, made on demand in its `prototype` link. Object creation
// links a prototype it makes back to the constructor; the class actions leave that link empty.
VyxValue* PrototypeOf(VyxValue* constructor, bool linkConstructor = false) {
  // A value without a member table can have no prototype, so callers must be ready for null.
  VyxNativeHash* hash = constructor->GetNativeHashVirtual();
  if (!hash) return nullptr;
  if (VyxValue* link = hash->GetPrototypeLink()) return link;
  VyxPrototype* made = new VyxPrototype();
  if (linkConstructor) made->SetSuperConstructor(constructor);
  hash->Set(&Constant(kVyxStrPrototype), made);
  return made;
}

VyxObject* AsDefinedObject(VyxValue* v) { return v && !v->isUndefined() ? dynamic_cast<VyxObject*>(v) : nullptr; }

void SetInMethod(VyxValue* v, bool on) {
  // Only the plain object type has its flag changed. Holders and other values on the constructor
  // stack pass through untouched.
  if (IsDefinedOfType(v, kVyxTypeObject)) static_cast<VyxObject*>(v)->setInMethod(on);
}

VyxValue* GlobalMember(const QelStringC& name) {
  // Reads the global object's own table directly, so the extension object cannot replace the
  // result.
  VyxNativeHash* globals = gpGlobalGlobalObject ? gpGlobalGlobalObject->GetNativeHashVirtual() : nullptr;
  return globals ? globals->Lookup(&name) : nullptr;
}

// What a Color is made on: the object a text names as a target path from `target`, else the
// argument itself.
VyxValue* ColourCandidate(VyxValue* target, VyxValue* argument) {
  // A text whose path finds nothing gives null here, not the text.
  if (argument->isUndefined() || !IsText(argument)) return argument;
  const QelStringC path = TextOf(argument);
  return VyxActionInterpreter::getObject(target, nullptr, &path);
}

// The slot of member `name` of `object` remembered for the action at `site`, with the object's
// table; -1 to resolve the member in full.
int RememberedSlot(const void* site, VyxValue* object, const char* name, VyxNativeHash** table) {
  *table = name ? VyxSiteCache::TableOf(object) : nullptr;
  // The slot depends on the action's place in the stream, the name and the table together, so the
  // same action run on another object is checked against that object's table.
  return *table ? gVyxSiteCache.Slot(site, name, *table) : -1;
}

// GetMember of the named member of the entry `depth` below the top, through the action's
// remembered slot: the member's value replaces that entry and those above it. False to resolve
// it in full.
bool GetRememberedMember(VyxActionInterpreter* interpreter, const void* site, const char* name, int depth) {
  if (StreamEntries(interpreter) <= depth) return false;
  VyxNativeHash* table = nullptr;
  const int slot = RememberedSlot(site, interpreter->Top(depth), name, &table);
  // An empty slot is treated like an unknown one and sends the caller to the full lookup.
  VyxValue* value = slot >= 0 ? table->SlotValue(slot) : nullptr;
  if (!value) return false;
  // With the name on the stack `depth` is 1 and two entries go. With the name read from the stream
  // it is 0 and only the object goes.
  ReplaceTop(interpreter, depth + 1, value);
  return true;
}

// SetMember on the top three entries through the action's remembered slot; false to store it in
// full.
bool SetRememberedMember(VyxActionInterpreter* interpreter, const void* site) {
  // Leaves the three operands in place in both outcomes, so that the caller pops them or goes on
  // to use them.
  if (StreamEntries(interpreter) < 3) return false;
  VyxNativeHash* table = nullptr;
  const int slot = RememberedSlot(site, interpreter->Top(2), VyxStringText(interpreter->Top(1)), &table);
  if (slot < 0) return false;
  table->ReplaceSlotValue(slot, interpreter->Top(0));
  return true;
}

// GetMember on the top two entries (A name, B object).
void GetMember(VyxActionInterpreter* interpreter) {
  VyxValue* name = interpreter->Top(0);
  VyxValue* object = interpreter->Top(1);
  VyxValue* result = gpUndefinedValue;
  // An undefined name or object ends here, before the name could be turned into text and looked up
  // as a member.
  if (name->isUndefined() || object->isUndefined()) {
    result = gpUndefinedValue;
  } else if (IsDefinedOfType(object, kVyxTypeArray) && IsDefinedNumber(name)) {
    // A numeric index goes straight to the element, without being turned into a member name.
    result = static_cast<VyxArray*>(object)->get(name->toInteger());
  } else if (object == gpExternValue) {
    const char* text = gVyxFuncs.getExternVariable ? gVyxFuncs.getExternVariable(TextOf(name).c_str()) : nullptr;
    // Extern values reach the script as text, and one the host does not know becomes the empty
    // string. The host's buffer is freed only once the string value has been made.
    result = NewString(text ? text : "");
    if (text && gVyxFuncs.memFree) gVyxFuncs.memFree(const_cast<char*>(text));
  } else {
    const QelStringC member = TextOf(name);
    // The name is taken whole and locals are left out, so a["x.y"] reads one member and a local x
    // is not mistaken for a member of the object.
    result = interpreter->getVariable(object, nullptr, &member, 1, 0, 1);
  }
  ReplaceTop(interpreter, 2, result);
}

// SetMember on the top three entries (A value, B name, O object).
void SetMember(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The remembered slot only replaces the value, so the operands are popped here as on the full
  // path.
  if (SetRememberedMember(interpreter, context->position)) {
    PopUpTo(interpreter, 3);
    interpreter->DrainIfStackEmpty();
    return;
  }
  VyxValue* value = interpreter->Top(0);
  VyxValue* name = interpreter->Top(1);
  VyxValue* object = interpreter->Top(2);
  if (IsDefinedOfType(object, kVyxTypeArray) && IsDefinedNumber(name)) {
    static_cast<VyxArray*>(object)->set(name->toInteger(), value);
  } else if (!object->ContainsNativeHashVirtual() && !IsDefinedHolder(object)) {
    // A value without members ignores the write, except the extern object, which passes name and
    // value to the host as text.
    if (object == gpExternValue && gVyxFuncs.setExternVariable) {
      gVyxFuncs.setExternVariable(TextOf(name).c_str(), TextOf(value).c_str());
    }
  } else {
    const QelStringC member = TextOf(name);
    // Locals are not searched, so the write reaches the object even when a local has the same
    // name.
    interpreter->setVariable(object, context->currentTarget, &member, value, 1, 0, 1);
    if (member == Constant(kVyxStrProto).c_str() &&
        (IsDefinedOfType(object, kVyxTypeObject) || IsDefinedHolder(object))) {
      // Giving an object a new __proto__ puts it in a class. CallMethod tests this flag to decide
      // whether the object goes on the constructor stack.
      object->setHasClass(1);
    }
  }
  PopUpTo(interpreter, 3);
  interpreter->DrainIfStackEmpty();
}

// CallFunction on the top two entries (A name or function, B count) and the arguments below.
void CallFunction(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* named = interpreter->Top(0);
  const int32_t count = interpreter->Top(1)->toInteger();
  // An array in the function's place stands for its first element.
  if (IsDefinedOfType(named, kVyxTypeArray)) named = static_cast<VyxArray*>(named)->get(0);
  VyxValue* owner = nullptr;
  VyxValue* function = named;
  if (IsText(named)) {
    const QelStringC name = TextOf(named);
    QelStringC member;
    // The path decides both the function and its `this`: "a.f" finds f in a and calls it on a. A
    // function value given directly has no owner and runs on the holder.
    VyxActionInterpreter::getContext(context->holder, context->currentTarget, &name, &owner, member);
    function = interpreter->getVariable(owner, context->currentTarget, &member, 1, 1, 0);
  }
  // The stack may hold the only reference to the function, so it is kept over the pops and the
  // call.
  function->AddRef();
  PopUpTo(interpreter, 2);
  VyxValue* self = owner ? owner : context->holder;
  // The count is limited only after the two operands are gone, so that they are not taken for
  // arguments.
  interpreter->callFunction(self, function, PresentCount(interpreter, count));
  function->Release();
}

// The constructor-stack candidate of a method call is pushed unless it lies on the prototype
// chain of the current top (a call on a superclass prototype keeps the object being built).
bool ConstructorWanted(VyxValue* candidate, VyxValue* top) {
  if (!top || candidate == top) return true;
  // A clip inside the one on top is an object of its own and gets its own entry, whatever the
  // prototype chain holds.
  if (IsDefinedHolder(candidate) && static_cast<VyxCIH*>(candidate)->getParent() == top) return true;
  return !VyxWalkProtoChain(VyxProtoLinkOf(top), [&](VyxValue* v) { return v == candidate; });
}

// Pushes the elements of an apply's argument array, the first ending on top; false (nothing
// pushed) when they do not all fit.
bool PushApplyArguments(VyxActionInterpreter* interpreter, VyxArray* array) {
  const int32_t length = array->getLength();
  // The sum is made in 64 bits so that a huge array length cannot wrap. With 990 of 1000 entries
  // used, 20 elements make 1010 and are refused before the first push.
  if (int64_t(interpreter->StackCount()) + length > interpreter->StackCapacity()) return false;
  for (int32_t i = length - 1; i >= 0; --i) interpreter->Push(array->get(i));
  return true;
}

// Calls a method whose name, object and argument count lie on top of the stack, with the arguments
// below. It finds the function, unpacks `apply` and `call`, puts the object on the constructor
// stack when it has a class, and chooses the `this` to run with. The pushes on the this and
// constructor stacks must be undone before it returns.
void CallMethod(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* methodName = interpreter->Top(0);
  VyxValue* object = interpreter->Top(1);
  VyxValue* countValue = interpreter->Top(2);
  int32_t argc = countValue->toInteger();
  QelStringC name;
  VyxValue* function = nullptr;
  // An undefined name calls the object itself, as super(...) does. When the object is a prototype,
  // the call goes to the super constructor it carries.
  if (methodName == gpUndefinedValue) {
    name = Constant(kVyxStrSuper);
    function = object;
    if (IsDefinedOfType(object, kVyxTypePrototype))
      function = static_cast<VyxPrototype*>(object)->GetSuperConstructor();
  } else {
    name = TextOf(methodName);
  }
  if (object->isUndefined()) {
    // The arguments go with the three operands, so a count of 2 pops 5 entries and one undefined
    // result takes their place. The sum is 64-bit because the largest count plus 3 would overflow.
    PopUpTo(interpreter, int64_t(std::max(argc, 0)) + 3);
    interpreter->Push(gpUndefinedValue);
    return;
  }
  VyxValue* holder = context->holder ? static_cast<VyxValue*>(context->holder) : gpUndefinedValue;
  if (!interpreter->PushThis(holder)) {
    // The refused call still has to clear its operands and leave one result, or the following
    // actions would read the wrong entries.
    PopUpTo(interpreter, int64_t(std::max(argc, 0)) + 3);
    interpreter->Push(gpUndefinedValue);
    return;
  }
  // Both values are used after the pops and released at the very end.
  object->AddRef();
  countValue->AddRef();
  PopUpTo(interpreter, 3);

  // The name may be a path here, walked from the object, because path splitting is left on.
  if (!function || function->isUndefined()) function = interpreter->getVariable(object, nullptr, &name, 1, 1, 0);
  VyxValue* self = object;
  self->AddRef();
  auto setSelf = [&](VyxValue* v) {
    // The new value is referenced before the old one is released, since both can be the same
    // object.
    v->AddRef();
    self->Release();
    self = v;
  };
  argc = PresentCount(interpreter, argc);
  // A member of the object's own named apply or call comes first. The built-in meaning holds only
  // when the lookup found nothing.
  if ((!function || function->isUndefined()) && (NameIs(name, "apply") || NameIs(name, "call"))) {
    function = object;
    // With a number as the count, the first argument becomes `this` and is not passed on. Without
    // arguments `this` is undefined.
    if (IsDefinedNumber(countValue)) {
      if (argc > 0) {
        VyxValue* top = interpreter->Top();
        setSelf(top->isUndefined() ? gpUndefinedValue : top);
        interpreter->Pop();
        --argc;
      } else {
        setSelf(gpUndefinedValue);
      }
    } else {
      setSelf(countValue);
      // Here the entry in the count's place serves as `this` and the real count lies on top of the
      // stack, so that entry is left out of the limit.
      argc = PresentCount(interpreter, interpreter->Top()->toInteger(), 1);
      // With more than one argument the first one replaces `this` if it is defined. Two pops then
      // remove the count and that argument; otherwise only the count goes.
      if (argc > 1) {
        if (!interpreter->Top(1)->isUndefined()) setSelf(interpreter->Top(1));
        interpreter->Pop();
        --argc;
      }
      interpreter->Pop();
    }
    // The elements of the array take its place as arguments. One array of three elements takes the
    // count from 1 to 0 and then to 3.
    if (NameIs(name, "apply") && argc > 0 && IsDefinedOfType(interpreter->Top(), kVyxTypeArray)) {
      VyxArray* array = static_cast<VyxArray*>(interpreter->Top());
      array->AddRef();
      interpreter->Pop();
      --argc;
      if (PushApplyArguments(interpreter, array)) {
        argc += array->getLength();
      } else {
        // Part of an argument list would call with the wrong arguments: the call is refused.
        Print("<WARNING> Script apply arguments do not fit the value stack\n");
        function = nullptr;
      }
      array->Release();
    }
  }

  bool pushedConstructor = false;
  // Only objects with a class are tracked, and `pushedConstructor` records whether this call owes
  // a pop.
  if (self->getHasClass()) {
    VyxValue* candidate = self;
    // At the start of a chain of calls, a call on super belongs to the object that `this` names,
    // so that object goes on the stack in its place.
    if (interpreter->ConstructorStack().count == 0) {
      if (self == context->super)
        candidate = interpreter->getVariable(holder, nullptr, &Constant(kVyxStrThis), 1, 1, 0);
      pushedConstructor = interpreter->PushConstructor(candidate);
    } else if (ConstructorWanted(candidate, interpreter->ConstructorTop())) {
      pushedConstructor = interpreter->PushConstructor(candidate);
    }
    if (pushedConstructor) SetInMethod(interpreter->ConstructorTop(), true);
  }

  VyxValue* callThis = self;
  if (callThis->isMCInParentChain()) {
    // The shared movie clip prototype is not a clip itself, so the method runs on the current
    // holder.
    if (callThis == gpGlobalMovieclipPrototype) callThis = holder;
    if (callThis == context->super && IsDefinedOfType(function, kVyxTypeScriptFunction) && context->holder) {
      // A script method called on super runs with the caller's holder in place of its own. The
      // reference keeps the function alive over the call, so the saved holder can be put back
      // afterwards.
      auto* script = static_cast<VyxScriptFunctionBase*>(function);
      script->AddRef();
      VyxCIH* saved = script->SwapHolder(context->holder);
      interpreter->callFunction(callThis, function, argc);
      script->SwapHolder(saved);
      script->Release();
    } else {
      interpreter->callFunction(callThis, function, argc);
    }
  } else {
    interpreter->callFunction(callThis, function, argc);
  }

  if (pushedConstructor) {
    // The flag is cleared before the pop, while the object is still on top.
    SetInMethod(interpreter->ConstructorTop(), false);
    interpreter->PopConstructor();
  }
  self->Release();
  interpreter->PopThis();
  object->Release();
  countValue->Release();
}

// The setter of the compact forms: the result is stored in the variable named below it.
void StoreResult(VyxActionInterpreter* interpreter, VyxContext* context) {
  _FunctionVyxActionSetVariable(interpreter, context);
}

void PopResult(VyxActionInterpreter* interpreter) {
  // The test keeps the pop from taking an entry that belongs to an outer stream.
  if (StreamEntries(interpreter) > 0) interpreter->Pop();
  interpreter->DrainIfStackEmpty();
}

void PushPoolEntry(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The index is a single byte, so this form reaches pool entries 0 to 255.
  interpreter->Push(interpreter->PoolEntry(ReadOperand<uint8_t>(context)));
}

// Pushes a made object (or undefined) and drops the creation's own reference.
void PushMade(VyxActionInterpreter* interpreter, VyxValue* made) {
  // A failed creation still pushes undefined, because the actions after it count on one result.
  interpreter->Push(made ? made : gpUndefinedValue);
  if (made) made->Release();
}

// The main movie record that holds the character a holder shows; a holder without a character
// instance falls back to the movie of level 0.
VyxCharacter* OwningMovie(VyxCIH* holder) {
  if (VyxCharacter* character = holder ? holder->getCharacter() : nullptr) return character->owner.get();
  Print("Error! Defining Function from Unloaded CIH Context!!!");
  VyxCIH* root = VyxCIH::FromValue(_VyxGetAnimationAtLevel(0));
  return root ? root->getCharacter() : nullptr;
}

template <class Function, class Record>
void DefineFunction(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  auto* record = reinterpret_cast<Record*>(const_cast<unsigned char*>(context->position));
  // Steps over the record and the function's body, so the body does not run as part of the
  // definition.
  context->position += sizeof(Record) + record->bodySize;
  // The body names its texts by pool index and runs later, when another pool may be set, so the
  // present pool is stored in its record.
  record->pool.count = interpreter->PoolCount();
  record->pool.entries.Set(interpreter->PoolEntries());
  VyxCIH* holder = context->holder;
  Function* function = new Function(interpreter->CurrentFunction(), record, OwningMovie(holder), holder);
  const char* name = record->name.get();
  // A function without a name is an expression and goes on the stack. A named one is stored as a
  // variable and leaves nothing there.
  if (!name || !name[0]) {
    interpreter->Push(function);
    return;
  }
  const QelStringC key(name);
  // The function is held while it is stored, then left to the variable that took it.
  function->AddRef();
  interpreter->setVariable(holder, context->currentTarget, &key, function, 1, 1, 0);
  function->Release();
}

// Where a Try's catch variable goes: a local of the running call, else a variable.
void StoreCaught(VyxActionInterpreter* interpreter, VyxContext* context, const char* name, VyxValue* exception) {
  const QelStringC key(name ? name : "");
  if (VyxScriptFunctionBase* function = interpreter->CurrentFunction()) {
    // Writes straight to the running call's frame, so a variable of the same name further out
    // keeps its value.
    function->CreateFrameStack();
    VyxScriptFunctionBase::spFrameStack->m_hash.Set(&key, exception);
  } else {
    interpreter->setVariable(context->holder, nullptr, &key, exception, 1, 1, 0);
  }
}

}  // namespace

// Makes an object of the named class and returns it with one reference for the caller to release.
// Null means that the name is no constructor or that the constructor could not be started. The
// object gets its prototype and interfaces before the constructor runs, so the constructor's code
// can already use them.
VyxValue* VyxActionInterpreter::_createObject(VyxValue* target, VyxValue* scope, const QelStringC* className, int argc,
                                              bool callConstructor) {
  argc = PresentCount(this, argc);
  VyxValue* constructor = getVariable(target, scope, className, 1, 1, 0);
  if (constructor->isUndefined() || !constructor->CanCreateScriptObject()) {
    PopUpTo(this, argc);
    return nullptr;
  }
  constructor->AddRef();
  // The classes with objects of their own join here as they come.
  VyxValue* made = nullptr;
  // The name decides the kind of object made. The constructor found above still supplies the
  // prototype and is the function that runs.
  if (NameIs(*className, "array")) {
    made = VyxArray::CreateFromArguments(argc);
  } else if (NameIs(*className, "string")) {
    made = VyxStringObject::CreateFromArguments(argc);
    // The global name String is the String value; the constructor is the global object's member.
    if (VyxValue* stringConstructor = GlobalMember(Constant(kVyxStrString))) {
      stringConstructor->AddRef();
      constructor->Release();
      constructor = stringConstructor;
    }
  } else if (NameIs(*className, "textformat")) {
    made = VyxTextFormat::CreateFromArguments(argc);
  } else if (NameIs(*className, "color")) {
    made = new VyxScriptColour(ColourCandidate(target, VyxNativeArgument(0, argc)));
  } else if (NameIs(*className, "date")) {
    made = VyxDate::CreateFromArguments(argc);
  } else if (NameIs(*className, "sound")) {
    made = new VyxSound(target);
  } else if (NameIs(*className, "xml")) {
    // A source value is passed only when there is exactly one argument.
    made = new VyxXml(argc == 1 ? VyxNativeArgument(0, argc) : nullptr);
  } else if (NameIs(*className, "error")) {
    made = VyxError::CreateFromArguments(argc);
  } else if (NameIs(*className, "loadvars")) {
    made = new VyxLoadVars();
  } else if (NameIs(*className, "movieclip")) {
    made = new VyxObject(kVyxTypeMovieClip);
  } else {
    made = new VyxObject();
  }
  // The creation's own reference keeps the object alive while tables and calls take and drop
  // theirs.
  made->AddRef();
  VyxValue* prototype = PrototypeOf(constructor, true);
  made->setHasClass(1);
  VyxObject* object = AsDefinedObject(made);
  // Set for the time of construction and cleared once the constructor has returned or was refused.
  if (object) object->setInMethod(true);
  if (prototype && made->GetNativeHashVirtual()) made->GetNativeHashVirtual()->Set(&Constant(kVyxStrProto), prototype);
  // Interfaces come only from a class written in script or a plain object standing for one.
  VyxObject* constructorObject =
      IsDefinedOfType(constructor, kVyxTypeObject) || IsDefinedOfType(constructor, kVyxTypeScriptFunction)
          ? static_cast<VyxObject*>(constructor)
          : nullptr;
  int implementedCount = 0;
  VyxValue** implemented = constructorObject ? constructorObject->GetImplementedObjects(&implementedCount) : nullptr;
  if (object && implemented && implementedCount > 0 && gVyxFuncs.memAlloc) {
    // The object needs an array of its own because SetImplementedObjects takes ownership and frees
    // it. Sharing the constructor's array would free it twice.
    auto** copy = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(implementedCount) * sizeof(VyxValue*)));
    if (copy) {
      std::copy(implemented, implemented + implementedCount, copy);
      object->SetImplementedObjects(copy, implementedCount);
    }
  }
  bool refused = false;
  if (callConstructor) {
    // With 10 entries and 3 arguments the base is 7. After the call the stack is popped back to 7,
    // which removes the constructor's result and anything left over.
    const int base = StackCount() - argc;
    if (PushThis(made)) {
      callFunction(made, constructor, argc);
      PopThis();
    } else {
      refused = true;  // an object whose constructor never ran is not handed out
    }
    while (StackCount() > base && StackCount() > StackBase()) Pop();
  }
  if (object) object->setInMethod(false);
  constructor->Release();
  if (refused) {
    made->Release();
    return nullptr;
  }
  return made;
}

void VyxActionInterpreter::_doEnumerate(VyxValue* target, VyxValue* scope) {
  VyxValue* top = Top();
  VyxValue* value = top;
  // A text names the variable to enumerate; other values are walked themselves.
  if (IsText(top)) {
    const QelStringC name = TextOf(top);
    value = getVariable(target, scope, &name, 1, 1, 0);
  }
  value->AddRef();
  Pop();
  // The undefined value lies below the names and marks their end for the loop that takes them from
  // the top.
  Push(gpUndefinedValue);
  VyxWalkProtoChain(value, [&](VyxValue* v) {
    VyxNativeHash* hash = v->GetNativeHashVirtual();
    // A value without a member table ends the walk, as there is nothing to list in it or beyond
    // it.
    if (!hash) return true;
    for (VyxHashItem* item = hash->GetFirstItem(); item; item = hash->GetNextItem(item)) {
      const QelStringC key = item->GetKey();
      // The links that hold the class together are not members for a script to see.
      if (NameIs(key, "__proto__") || NameIs(key, "prototype")) continue;
      // Names are not compared between levels, so one held by both an object and its prototype is
      // pushed for each.
      Push(NewString(key.c_str()));
    }
    return false;
  });
  value->Release();
}

void _FunctionVyxActionGetMember(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The name lies on top of the object here, hence a depth of 1.
  if (GetRememberedMember(interpreter, context->position, VyxStringText(interpreter->Top()), 1)) return;
  GetMember(interpreter);
}

void _FunctionVyxActionSetMember(VyxActionInterpreter* interpreter, VyxContext* context) {
  SetMember(interpreter, context);
}

void _FunctionVyxActionPushStringGetMember(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  // Taken after the alignment and before the operand is read, so this action has the same key on
  // every run.
  const void* site = context->position;
  const char* text = ReadPointer<const char>(context);
  // The remembered slot needs no name on the stack; on a full stack the name's push is refused
  // with its warning, so the look-up goes the whole way as it always did.
  const bool roomForTheName = interpreter->StackCount() < interpreter->StackCapacity();
  if (roomForTheName && GetRememberedMember(interpreter, site, text, 0)) return;
  interpreter->Push(NewString(text ? text : ""));
  GetMember(interpreter);
}

void _FunctionVyxActionPushStringSetMember(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const char* text = ReadPointer<const char>(context);
  interpreter->Push(NewString(text ? text : ""));
  SetMember(interpreter, context);
}

void _FunctionVyxActionStringDictByteGetMember(VyxActionInterpreter* interpreter, VyxContext* context) {
  PushPoolEntry(interpreter, context);
  GetMember(interpreter);
}

void _FunctionVyxActionCallFunction(VyxActionInterpreter* interpreter, VyxContext* context) {
  CallFunction(interpreter, context);
}

void _FunctionVyxActionCallMethod(VyxActionInterpreter* interpreter, VyxContext* context) {
  CallMethod(interpreter, context);
}

void _FunctionVyxActionReturn(VyxActionInterpreter*, VyxContext* context) { context->returnFlag = 1; }

void _FunctionVyxActionNewObject(VyxActionInterpreter* interpreter, VyxContext* context) {
  // Name and count are read out before the pops, which leave the arguments on top for the
  // constructor.
  const QelStringC name = TextOf(interpreter->Top(0));
  const int32_t argc = interpreter->Top(1)->toInteger();
  PopUpTo(interpreter, 2);
  PushMade(interpreter, interpreter->_createObject(context->holder, context->currentTarget, &name, argc, true));
}

void _FunctionVyxActionNewMethod(VyxActionInterpreter* interpreter, VyxContext* context) {
  const QelStringC name = TextOf(interpreter->Top(0));
  VyxValue* object = interpreter->Top(1);
  const int32_t argc = interpreter->Top(2)->toInteger();
  // The object is where the class name is looked up, so it must outlive its place on the stack.
  object->AddRef();
  PopUpTo(interpreter, 3);
  PushMade(interpreter, interpreter->_createObject(object, context->currentTarget, &name, argc, true));
  object->Release();
}

void _FunctionVyxActionInitArray(VyxActionInterpreter* interpreter, VyxContext*) {
  const int32_t requested = interpreter->Top()->toInteger();
  interpreter->Pop();
  const int count = PresentCount(interpreter, requested);
  VyxArray* array = new VyxArray();
  array->AddRef();
  // The top entry becomes element 0, so c, b, a pushed in that order give the array a, b, c.
  for (int i = 0; i < count; ++i) array->set(i, interpreter->Top(i));
  PopUpTo(interpreter, count);
  interpreter->Push(array);
  array->Release();
}

void _FunctionVyxActionInitObject(VyxActionInterpreter* interpreter, VyxContext* context) {
  const int32_t requested = interpreter->Top()->toInteger();
  interpreter->Pop();
  // Each member takes two entries, so 3 members need 6. Doubling in 64 bits keeps a huge count
  // from wrapping before it is cut to the entries present.
  const int values = PresentCount(interpreter, int32_t(std::clamp<int64_t>(int64_t(requested) * 2, 0, INT32_MAX)));
  // No arguments are announced, so the constructor leaves the name and value entries on the stack
  // for the loop below.
  VyxValue* made = interpreter->_createObject(context->holder, context->currentTarget, &Constant(kVyxStrObject), 0, 1);
  if (made && made->GetNativeHashVirtual()) {
    VyxNativeHash* hash = made->GetNativeHashVirtual();
    // The value lies above its name. An odd entry at the end has no partner and is dropped unread.
    for (int i = 0; i + 1 < values; i += 2) {
      const QelStringC name = TextOf(interpreter->Top(i + 1));
      hash->Set(&name, interpreter->Top(i));
    }
  }
  PopUpTo(interpreter, values);
  PushMade(interpreter, made);
}

void _FunctionVyxActionEnumerate(VyxActionInterpreter* interpreter, VyxContext* context) {
  interpreter->_doEnumerate(context->holder, context->currentTarget);
}

void _FunctionVyxActionDefineFunction(VyxActionInterpreter* interpreter, VyxContext* context) {
  DefineFunction<VyxScriptFunction1, VyxAction_DefineFunction>(interpreter, context);
}

void _FunctionVyxActionDefineFunction2(VyxActionInterpreter* interpreter, VyxContext* context) {
  DefineFunction<VyxScriptFunction2, VyxAction_DefineFunction2>(interpreter, context);
}

void _FunctionVyxActionWith(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const unsigned char* end = ReadPointer<const unsigned char>(context);
  VyxValue* value = interpreter->Top();
  VyxValue* object = nullptr;
  // The null scope makes a text resolve from the holder and not from an enclosing with block.
  if (!value->isUndefined()) VyxActionInterpreter::valueToObject(context->holder, nullptr, value, &object);
  // The context owns a reference to its target, so the previous one is released before the new one
  // is set.
  if (context->currentTarget) context->currentTarget->Release();
  context->currentTarget = nullptr;
  context->withEnd = nullptr;
  if (object) {
    object->AddRef();
    context->currentTarget = object;
    // The block's end is kept with the target it belongs to; the two are set and cleared together.
    context->withEnd = end;
  } else {
    // Undefined, or a value that names no object: the block is skipped.
    context->position = end;
  }
  interpreter->Pop();
}

void _FunctionVyxActionExtends(VyxActionInterpreter* interpreter, VyxContext*) {
  VyxValue* superclass = interpreter->Top(0);
  VyxValue* subclass = interpreter->Top(1);
  if (superclass->GetNativeHashVirtual() && IsDefinedOfType(subclass, kVyxTypeScriptFunction)) {
    VyxValue* superPrototype = PrototypeOf(superclass);
    VyxValue* subPrototype = PrototypeOf(subclass);
    // The super constructor has a place only in a prototype object proper. A `prototype` that a
    // script replaced with another object gets just the __proto__ link.
    if (subPrototype->getVtblIndex() == kVyxTypePrototype) {
      static_cast<VyxPrototype*>(subPrototype)->SetSuperConstructor(superclass);
    }
    superclass->setHasClass(1);
    subclass->setHasClass(1);
    if (subPrototype->GetNativeHashVirtual()) {
      // Lookups on an instance now go from the subclass prototype to the superclass prototype,
      // which makes inherited methods visible.
      subPrototype->GetNativeHashVirtual()->Set(&Constant(kVyxStrProto), superPrototype);
    }
  } else {
    Print("--VyxWarning-- Script is attempting to use invalid objects in Extends Opcode.");
  }
  PopUpTo(interpreter, 2);
}

void _FunctionVyxActionInstanceOf(VyxActionInterpreter* interpreter, VyxContext*) {
  if (StreamEntries(interpreter) < 2) {
    // Too few entries still produce one result, so the stack stays usable for the next action.
    ReplaceTop(interpreter, 2, gpUndefinedValue);
    return;
  }
  // The class lies on top and the object below it; a cast has them the other way round.
  const int is = VyxActionInterpreter::isObjectOfType(interpreter->Top(1), interpreter->Top(0));
  ReplaceTop(interpreter, 2, VyxBoolean::Create(is != 0));
}

void _FunctionVyxActionCastOp(VyxActionInterpreter* interpreter, VyxContext*) {
  if (StreamEntries(interpreter) < 2) {
    ReplaceTop(interpreter, 2, gpUndefinedValue);
    return;
  }
  VyxValue* object = interpreter->Top(0);
  const bool is = VyxActionInterpreter::isObjectOfType(object, interpreter->Top(1)) != 0;
  // A cast gives the object itself when it fits the class, otherwise undefined.
  ReplaceTop(interpreter, 2, is ? object : gpUndefinedValue);
}

void _FunctionVyxActionImplementsOp(VyxActionInterpreter* interpreter, VyxContext*) {
  VyxValue* cls = interpreter->Top(0);
  const int32_t requested = interpreter->Top(1)->toInteger();
  // The class and the count are still on the stack, so these 2 entries are not counted as
  // interfaces.
  const int count = PresentCount(interpreter, requested, 2);
  VyxObject* target = IsDefinedOfType(cls, kVyxTypeScriptFunction) || IsDefinedOfType(cls, kVyxTypeNativeFunction)
                          ? AsDefinedObject(cls)
                          : nullptr;
  if (!target) {
    Print("Implements Opcode attempting to mess with invalid object.");
  } else {
    // Only interfaces present, and with a member table, are listed.
    VyxValue** list = nullptr;
    int listed = 0;
    if (count > 0 && gVyxFuncs.memAlloc) {
      list = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(count) * sizeof(VyxValue*)));
    }
    for (int i = 0; list && i < count; ++i) {
      // An interface is listed by its prototype, the same object isObjectOfType compares with. One
      // that has none yet gets it here.
      if (VyxValue* prototype = PrototypeOf(interpreter->Top(2 + i))) list[listed++] = prototype;
    }
    // The class takes over the array and drops its former list. No interfaces, or no memory for
    // the array, leaves it with an empty one.
    target->SetImplementedObjects(list, listed);
  }
  PopUpTo(interpreter, int64_t(count) + 2);
}

void _FunctionVyxActionThrow(VyxActionInterpreter* interpreter, VyxContext*) {
  // Throwing only records the value. Try looks for it after its block has returned.
  interpreter->SetPendingException(interpreter->Top());
  interpreter->Pop();
}

void _FunctionVyxActionTry(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The height is noted so that anything the blocks leave behind can be popped at the end.
  const int start = interpreter->StackCount();
  AlignPosition(context);
  const unsigned char* record = context->position;
  // Three block sizes start the record, the flags are at 12, the catch register at 15 and the name
  // pointer at 16. The blocks follow at 20: with sizes 40, 20 and 10 the catch starts at 60, the
  // finally at 80 and the next action at 90.
  const uint32_t trySize = corelib::LoadBE<uint32_t>(record);
  const uint32_t catchSize = corelib::LoadBE<uint32_t>(record + 4);
  const uint32_t finallySize = corelib::LoadBE<uint32_t>(record + 8);
  const uint8_t flags = record[12];
  const uint8_t catchRegister = record[15];
  context->position = record + 16;
  const char* catchName = ReadPointer<const char>(context);
  const unsigned char* blocks = record + 20;
  // The position passes all three blocks before the first runs, so the outer stream continues
  // behind them whatever happens inside.
  context->position = blocks + trySize + catchSize + finallySize;
  VyxCIH* holder = context->holder;

  interpreter->runStream(blocks, holder, int(trySize));
  // Without a catch block the exception stays pending for an outer Try.
  if (VyxValue* exception = interpreter->PendingException(); exception && (flags & 0x01)) {
    exception->AddRef();
    // Cleared before the catch block runs, so that an exception pending afterwards is one thrown
    // in that block.
    interpreter->SetPendingException(nullptr);
    // The caught value goes to a register or to a named variable, as this flag says.
    if (flags & 0x04) {
      VyxScriptFunctionBase::SetRegisterValue(catchRegister, exception);
    } else {
      StoreCaught(interpreter, context, catchName, exception);
    }
    exception->Release();
    interpreter->runStream(blocks + trySize, holder, int(catchSize));
  }
  if (flags & 0x02) {
    // The finally block must run as if nothing were pending, so an uncaught exception is put aside
    // and held meanwhile.
    VyxValue* setAside = interpreter->PendingException();
    if (setAside) setAside->AddRef();
    interpreter->SetPendingException(nullptr);
    interpreter->runStream(blocks + trySize + catchSize, holder, int(finallySize));
    if (setAside) {
      // An exception thrown in the finally block replaces the earlier one; otherwise the earlier
      // one is pending again.
      if (!interpreter->PendingException()) interpreter->SetPendingException(setAside);
      setAside->Release();
    }
  }
  while (interpreter->StackCount() > start && StreamEntries(interpreter) > 0) interpreter->Pop();
}

void _FunctionVyxActionCallFuncAndPop(VyxActionInterpreter* interpreter, VyxContext* context) {
  CallFunction(interpreter, context);
  // The call's result is not wanted here, so it is dropped to keep the stack level.
  PopResult(interpreter);
}

void _FunctionVyxActionCallFuncSetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  CallFunction(interpreter, context);
  StoreResult(interpreter, context);
}

void _FunctionVyxActionCallMethodPop(VyxActionInterpreter* interpreter, VyxContext* context) {
  CallMethod(interpreter, context);
  PopResult(interpreter);
}

void _FunctionVyxActionCallMethodSetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  CallMethod(interpreter, context);
  StoreResult(interpreter, context);
}

void _FunctionVyxActionDictCallFuncPop(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The pool entry takes the place of the function name that CallFunction expects on top.
  PushPoolEntry(interpreter, context);
  _FunctionVyxActionCallFuncAndPop(interpreter, context);
}

void _FunctionVyxActionDictCallFuncSetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  PushPoolEntry(interpreter, context);
  _FunctionVyxActionCallFuncSetVar(interpreter, context);
}

void _FunctionVyxActionDictCallMethodPop(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The pool entry serves as the method name, above the object and the count already on the stack.
  PushPoolEntry(interpreter, context);
  _FunctionVyxActionCallMethodPop(interpreter, context);
}

void _FunctionVyxActionDictCallMethodSetVar(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The name must be pushed last, since CallMethod reads it from the top. The variable that takes
  // the result lies below the arguments.
  PushPoolEntry(interpreter, context);
  _FunctionVyxActionCallMethodSetVar(interpreter, context);
}
