/*
 * Creates the values the whole runtime shares, takes them down again, resolves names for scripts
 * and writes members as name=value text. VyxValueInitialize must run first: it makes the undefined
 * value, the singletons, the constructors with their prototypes and the global functions.
 * VyxValueShutdown later drops the runtime's hold on most of them, the collector's CleanAll
 * follows, and VyxValueShutdownRemaining deletes the last two. In between, findChild resolves a
 * name through the fixed names, the value's own members, its prototype chain and the global
 * objects, in that order.
 */
#include "uimovie/vyxbuiltins.h"

#include <strings.h>

#include <cstdlib>
#include <initializer_list>

#include "uimovie/memberindex_local.h"
#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxdate_local.h"
#include "uimovie/vyxerror_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxkey_local.h"
#include "uimovie/vyxloadvars_local.h"
#include "uimovie/vyxmathobj_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxscriptcolour_local.h"
#include "uimovie/vyxsound_local.h"
#include "uimovie/vyxstage_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvaluevector.h"
#include "uimovie/vyxxml_local.h"

VyxValue* gpExternValue = nullptr;
VyxValue* gpGlobalMathObject = nullptr;
VyxValue* gpGlobalKeyObject = nullptr;
VyxValue* gpGlobalExtensionObject = nullptr;
VyxValue* gpGlobalStageObject = nullptr;
VyxValue* gpGlobalStringObject = nullptr;

// This and gpGlobalObjectPrototype point at the same prototype, so they are set and cleared
// together.
VyxValue* gpObjectPrototype = nullptr;
VyxValue* gpGlobalObjectPrototype = nullptr;
VyxValue* gpGlobalMovieclipPrototype = nullptr;

VyxNativeFunction* gpCBsetInterval = nullptr;
VyxNativeFunction* gpCBclearInterval = nullptr;
VyxNativeFunction* gpCBisNaN = nullptr;
VyxNativeFunction* gpCBunescape = nullptr;
VyxNativeFunction* gpCBescape = nullptr;
VyxNativeFunction* gpCBboolean = nullptr;
VyxNativeFunction* gpASSetPropFlags = nullptr;
VyxNativeFunction* gpObjRegistrationFunc = nullptr;

VyxMatrix gIdentityMatrix;
VyxCXForm gIdentityCXForm;

namespace {

// The constructors' names in the global object, in the order they are made; the first is
// Object's, the seventh MovieClip's.
constexpr int kConstructorNames[] = {kVyxStrObject,     33 /* Array */,       153 /* Sound */,  44 /* Color */,
                                     49 /* Date */,     163 /* TextFormat */, kVyxStrMovieclip, 175 /* XML */,
                                     90 /* LoadVars */, 50 /* Error */,       kVyxStrString};
// A zero-based position in kConstructorNames; it must follow if that list is reordered.
constexpr int kMovieclipConstructor = 6;

struct GlobalFunction {
  VyxNativeFunction** slot;
  VyxNativeRoutine routine;
};
// Drives both creation and shutdown, so a function added here gets its slot filled and cleared
// without further code.
const GlobalFunction kGlobalFunctions[] = {
    {&gpCBsetInterval, VyxActionInterpreter::cbCallMethod_setInterval},
    {&gpCBclearInterval, VyxActionInterpreter::cbCallMethod_clearInterval},
    {&gpCBisNaN, VyxActionInterpreter::cbCallMethod_isNaN},
    {&gpCBunescape, VyxActionInterpreter::cbCallMethod_unescape},
    {&gpCBescape, VyxActionInterpreter::cbCallMethod_escape},
    {&gpCBboolean, VyxActionInterpreter::cbCallMethod_boolean},
    {&gpASSetPropFlags, VyxActionInterpreter::cbCallMethod_ASSetPropFlags},
};

// The root keeps the collector from taking the value, and the maximum count keeps ordinary
// releases from bringing it to zero.
VyxValue* MakeSingleton(VyxValue* made) {
  made->setGCRoot(1);
  made->setRefCount(VyxValue::kMaxRefCount);
  return made;
}

void DrainReleaseVector() {
  if (gpValuesToRelease) gpValuesToRelease->ReleaseValues();
}

// The pointer is cleared before the deletion, so code run by the destructor cannot reach the dying
// value through it.
void ForceDeleteAndClear(VyxValue*& value) {
  VyxValue* held = value;
  value = nullptr;
  if (held) held->ForceDelete();
}

// Drops the runtime's hold on a collected value; the collector's CleanAll destroys it.
void LeaveToCollector(VyxValue*& value) {
  if (value) value->setGCRoot(0);
  value = nullptr;
}

VyxNativeHash* GlobalHash() { return gpGlobalGlobalObject->GetNativeHashVirtual(); }

}  // namespace

// The built-in constructors share this routine, which does nothing; what sets them apart is the
// prototype stored in their member tables.
VyxValue* _constructorObject(VyxValue*, int) { return gpUndefinedValue; }

void VyxValueInitialize() {
  // Comes first because it is handed out wherever a value is lacking, which later steps may
  // already need.
  gpUndefinedValue = new VyxNone();
  gpUndefinedValue->setRefCount(VyxValue::kMaxRefCount);
  gpRenderingContext = new VyxRenderingContext();
  gpExternValue = MakeSingleton(new VyxExtern());
  gpGlobalMathObject = MakeSingleton(new VyxMathObj());
  gpGlobalKeyObject = MakeSingleton(new VyxKey());
  gpGlobalGlobalObject = MakeSingleton(new VyxGlobal());
  gpGlobalExtensionObject = MakeSingleton(new VyxSingleton(kVyxTypeGlobalExtension));
  gpGlobalStageObject = MakeSingleton(new VyxStage());

  VyxString* stringValue = VyxString::Create();
  stringValue->setGCRoot(1);
  // Unlike the singletons this value is counted normally; shutdown gives this one reference back.
  stringValue->AddRef();
  gpGlobalStringObject = stringValue;

  // Stays null until _gObjRegistrationFunc accepts its first registration.
  gpObjRegistrationHash = nullptr;
  // Needs gpGlobalGlobalObject, whose member table receives the constructors.
  _constructBuiltInObjects();

  gIdentityMatrix = VyxMatrix{1, 0, 0, 1, 0, 0};
  gIdentityCXForm = VyxCXForm{{1, 1, 1, 1}, {0, 0, 0, 0}};

  for (const GlobalFunction& global : kGlobalFunctions) {
    VyxNativeFunction* function = new VyxNativeFunction(global.routine);
    function->setRefCount(100);
    // Rooted like the singletons; shutdown removes the root and leaves the function to the
    // collector.
    function->setGCRoot(1);
    *global.slot = function;
  }
  for (uint32_t& word : VyxRuntimeState::saSpareWords) word = 0;
  DrainReleaseVector();
}

// Works in two passes over the same names: the first puts the constructors into the global object,
// the second gives each one a prototype and links it up.
void _constructBuiltInObjects() {
  DrainReleaseVector();
  VyxNativeHash* globals = GlobalHash();
  for (int name : kConstructorNames) {
    globals->Set(&StringPool::saConstant[name], new VyxNativeFunction(_constructorObject));
  }
  int index = 0;
  for (int name : kConstructorNames) {
    VyxValue* constructor = globals->Lookup(&StringPool::saConstant[name]);
    VyxPrototype* prototype = new VyxPrototype();
    VyxNativeHash* links = constructor->GetNativeHashVirtual();
    links->Set(&StringPool::saConstant[kVyxStrPrototype], prototype);
    // Object must stay first in the list: its prototype is what the later constructors get as
    // their __proto__, and it does not exist before this step. Object's own constructor gets no
    // such link.
    if (index == 0) {
      gpObjectPrototype = prototype;
      gpGlobalObjectPrototype = prototype;
    } else {
      links->Set(&StringPool::saConstant[kVyxStrProto], gpObjectPrototype);
    }
    if (index == kMovieclipConstructor) gpGlobalMovieclipPrototype = prototype;
    // Rooted only now that the global object and the constructor's table refer to them, so the
    // collector keeps both while gpObjectPrototype and its companions point at them.
    constructor->setGCRoot(1);
    prototype->setGCRoot(1);
    ++index;
  }
  gpObjRegistrationFunc = new VyxNativeFunction(_gObjRegistrationFunc);
  gpObjRegistrationFunc->setGCRoot(1);
  gpObjRegistrationFunc->AddRef();
  DrainReleaseVector();
}

void VyxValueShutdown(int) {
  // The registration table is not a value: nothing but the runtime holds it.
  if (gpObjRegistrationHash) {
    // The table gives up its registered values before it is deleted.
    gpObjRegistrationHash->DestroyGCPointers();
    delete gpObjRegistrationHash;
    gpObjRegistrationHash = nullptr;
  }
  // Scripts may still hold any of these (a member set to Math, to isNaN ...): destroying them
  // here would leave those members pointing at freed values when the collector's CleanAll,
  // which follows, takes the holders apart. They lose their roots and go with CleanAll (the
  // collected ones) or with their last reference (the String value).
  for (VyxValue** singleton : {&gpGlobalMathObject, &gpGlobalKeyObject, &gpGlobalGlobalObject, &gpGlobalExtensionObject,
                               &gpGlobalStageObject}) {
    LeaveToCollector(*singleton);
  }
  if (VyxValue* held = gpGlobalStringObject) {
    gpGlobalStringObject = nullptr;
    held->setGCRoot(0);
    held->Release();
  }
  delete gpRenderingContext;
  gpRenderingContext = nullptr;
  for (const GlobalFunction& global : kGlobalFunctions) {
    // The slot is copied and cleared first, since LeaveToCollector clears only the variable it is
    // given, here the local copy.
    VyxValue* held = *global.slot;
    *global.slot = nullptr;
    LeaveToCollector(held);
  }
  VyxValue* registration = gpObjRegistrationFunc;
  gpObjRegistrationFunc = nullptr;
  LeaveToCollector(registration);
  VyxKey::CleanNativeFunctions();
  VyxString::CleanNativeFunctions();
  VyxMathObj::CleanNativeFunctions();
  VyxScriptColour::CleanNativeFunctions();
  VyxError::CleanNativeFunctions();
  VyxLoadVars::CleanNativeFunctions();
  VyxSound::CleanNativeFunctions();
  VyxDate::CleanNativeFunctions();
  VyxXmlNode::CleanNativeFunctions();
  VyxXml::CleanNativeFunctions();
  // The constructors and prototypes went with the global object's members or go with the
  // collector's CleanAll; the pointers must not outlive them.
  gpObjectPrototype = nullptr;
  gpGlobalObjectPrototype = nullptr;
  gpGlobalMovieclipPrototype = nullptr;
}

// A separate last step, because values taken apart earlier may still meet the undefined value.
// Both were created with the maximum count, so they are deleted outright and not released.
void VyxValueShutdownRemaining() {
  ForceDeleteAndClear(gpUndefinedValue);
  ForceDeleteAndClear(gpExternValue);
}

// Registers a value under a name and answers whether it did. It takes exactly two arguments, a
// string or String object and a defined value; otherwise it answers false and creates no table.
VyxValue* _gObjRegistrationFunc(VyxValue*, int argCount) {
  VyxValue* name = VyxGetArgument(0);
  VyxValue* registered = VyxGetArgument(1);
  const bool nameIsText =
      !name->isUndefined() && (name->getVtblIndex() == kVyxTypeString || name->getVtblIndex() == kVyxTypeStringObject);
  if (argCount != 2 || !nameIsText || registered->isUndefined()) return VyxBoolean::Create(0);
  if (!gpObjRegistrationHash) gpObjRegistrationHash = new VyxNativeHash(8);
  QelStringC key;
  name->toString(key);
  gpObjRegistrationHash->Set(&key, registered);
  return VyxBoolean::Create(1);
}

namespace {

// Levels occupy two separate runs, 6 to 15 for _level0 to _level9 and 21 to 35 for _level10 to
// _level24, because other names take 16 to 20. ResolveGlobalName depends on both runs being
// unbroken.
enum ObjectIndexNumber : int {
  kTarget = 1,
  kThis = 2,
  kRoot = 3,
  kKey = 4,
  kMath = 5,
  kLevel0 = 6,
  kParent = 16,
  kExtern = 17,
  kSuper = 18,
  kGlobal = 19,
  kMouse = 20,
  kLevel10 = 21,
  kString = 36,
  kStage = 37,
};

constexpr VyxMemberIndexEntry kObjectNames[] = {
    {"_target", kTarget}, {"this", kThis},     {"_root", kRoot},  {"Key", kKey},        {"Math", kMath},
    {"_level0", 6},       {"_level1", 7},      {"_level2", 8},    {"_level3", 9},       {"_level4", 10},
    {"_level5", 11},      {"_level6", 12},     {"_level7", 13},   {"_level8", 14},      {"_level9", 15},
    {"_parent", kParent}, {"extern", kExtern}, {"super", kSuper}, {"_global", kGlobal}, {"Mouse", kMouse},
    {"_level10", 21},     {"_level11", 22},    {"_level12", 23},  {"_level13", 24},     {"_level14", 25},
    {"_level15", 26},     {"_level16", 27},    {"_level17", 28},  {"_level18", 29},     {"_level19", 30},
    {"_level20", 31},     {"_level21", 32},    {"_level22", 33},  {"_level23", 34},     {"_level24", 35},
    {"String", kString},  {"Stage", kStage},
};
constexpr VyxMemberIndex sObjectIndex(kObjectNames);

// Tests a range of type numbers, so a holder type must be numbered between these two to be
// recognised.
bool IsHolder(const VyxValue* v) {
  return v && !v->isUndefined() && v->getVtblIndex() >= kVyxTypeCIHShape && v->getVtblIndex() <= kVyxTypeCIHBare;
}

bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

bool OnProtoChain(VyxValue* start, VyxValue* wanted) {
  if (!wanted) return false;
  return VyxWalkProtoChain(start, [&](VyxValue* v) { return v == wanted; }) != nullptr;
}

VyxValue* TopHolderAbove(VyxValue* holder) {
  // Parent links form a tree; the bound keeps a damaged one from looping.
  for (int depth = 0; depth < kVyxMaxProtoChain; ++depth) {
    VyxValue* parent = VyxHolderParent(holder);
    if (!parent) break;
    holder = parent;
  }
  return holder;
}

// The current this may be a prototype standing in for a derived object. If it lies on the chain of
// the object under construction, or else of self, that object is the answer; otherwise the current
// this stands.
VyxValue* ResolveThis(VyxValue* self) {
  VyxValue* t = VyxRuntimeState::spCurrentThis;
  if (t == self) return self;
  VyxValue* s = VyxRuntimeState::spConstructorTop;
  if (s && !s->isUndefined() && (s == t || OnProtoChain(VyxProtoLinkOf(s), t))) return s;
  if (OnProtoChain(VyxProtoLinkOf(self), t)) return self;
  return t;
}

// Tries the holder the search began at, then the holder of the running function, and falls back to
// level 0.
VyxValue* ResolveRoot(VyxValue* start) {
  if (IsHolder(start)) return TopHolderAbove(start);
  VyxValue* functionHolder = VyxRuntimeState::spCurrentFunctionHolder;
  if (IsHolder(functionHolder)) return TopHolderAbove(functionHolder);
  return _VyxGetAnimationAtLevel(0);
}

// Starts from the prototype link of the current this and decides whether that link or the one
// above it is super. Without a link the answer is undefined.
VyxValue* ResolveSuper(VyxValue* self) {
  VyxValue* t = VyxRuntimeState::spCurrentThis;
  VyxNativeHash* hash = t ? t->GetNativeHashVirtual() : nullptr;
  VyxValue* p = hash ? hash->GetProtoLink() : nullptr;
  if (!p) return gpUndefinedValue;
  if (t != self && t->isMCInParentChain() && !IsHolder(t)) {
    // Inside a method p is the object's own class level, so super lies one link further up.
    if (IsDefinedOfType(t, kVyxTypeObject) && static_cast<VyxObject*>(t)->getInMethod() && p->GetNativeHashVirtual()) {
      return p->GetNativeHashVirtual()->GetProtoLink();
    }
    return p;
  }
  // When this is itself a prototype, its link already leads to the level above.
  if (IsDefinedOfType(t, kVyxTypePrototype)) return p;
  // A prototype that records a super constructor is returned itself; one without it is passed over
  // for its own link.
  if (IsDefinedOfType(p, kVyxTypePrototype) && static_cast<VyxPrototype*>(p)->GetSuperConstructor()) return p;
  VyxValue* above = VyxProtoLinkOf(p);
  return above ? above : gpUndefinedValue;
}

VyxValue* ResolveGlobalName(int number, VyxValue* self, VyxValue* start) {
  // _level3 has number 9, and 9 - 6 gives level 3; _level12 has number 23, and 10 + 23 - 21 gives
  // level 12.
  if (number >= kLevel0 && number < kLevel0 + 10) return _VyxGetAnimationAtLevel(number - kLevel0);
  if (number >= kLevel10 && number < kLevel10 + 15) return _VyxGetAnimationAtLevel(10 + number - kLevel10);
  switch (number) {
    case kThis:
      return ResolveThis(self);
    case kRoot:
      return ResolveRoot(start);
    case kKey:
      return gpGlobalKeyObject;
    case kMath:
      return gpGlobalMathObject;
    case kParent:
      // Null means that the name was not found, unlike the undefined value, which Mouse gets as a
      // real answer.
      return IsHolder(start) ? VyxHolderParent(start) : nullptr;
    case kExtern:
      return gpExternValue;
    case kSuper:
      return ResolveSuper(self);
    case kGlobal:
      return gpGlobalGlobalObject;
    case kMouse:
      return gpUndefinedValue;
    case kString:
      return gpGlobalStringObject;
    case kStage:
      return gpGlobalStageObject;
    default:  // _target: holders answer it as a property of their own
      return nullptr;
  }
}

// The member table a name is looked for in first: a button holder without one of its own uses
// its parent holder's.
VyxNativeHash* FirstHash(VyxValue* start) {
  VyxNativeHash* hash = start->GetNativeHashVirtual();
  if (!hash && IsDefinedOfType(start, kVyxTypeCIHButton)) {
    VyxValue* parent = VyxHolderParent(start);
    hash = parent ? parent->GetNativeHashVirtual() : nullptr;
  }
  return hash;
}

}  // namespace

// Uses the same table as findChild, so it tells which names findChild resolves before looking at
// members.
bool VyxIsGlobalName(const char* name, unsigned length) { return sObjectIndex.in_word_set(name, length) != nullptr; }

// Fixed names win over members of the same name, and their result is final even when it is null.
// The search begins at start, or at this value when start is null, but this and super are still
// resolved for the value itself.
VyxValue* VyxValue::findChild(const QelStringC* name, VyxValue* start) {
  if (!start) start = this;
  if (const VyxMemberIndexEntry* entry = sObjectIndex.in_word_set(name->c_str(), name->GetLength())) {
    return ResolveGlobalName(entry->number, this, start);
  }
  if (start->isUndefined()) return nullptr;
  VyxValue* found = nullptr;
  VyxNativeHash* first = FirstHash(start);
  if (first) {
    // The value's own prototype and __proto__ links answer as members too.
    if (VyxValue* own = first->Lookup(name)) return own;
    // The first table on the chain that has the name ends the walk. An item without a value leaves
    // found null, and the search goes on to the global objects.
    VyxWalkProtoChain(first->GetProtoLink(), [&](VyxValue* v) {
      VyxNativeHash* hash = v->GetNativeHashVirtual();
      VyxHashItem* item = hash ? hash->HashFindKey(name) : nullptr;
      if (item) found = item->GetValue();
      return item != nullptr;
    });
    if (found) return found;
  }
  // The extension object comes before the global object, so its members hide global ones. Both
  // pointers are null after shutdown and are therefore tested.
  if (gpGlobalExtensionObject) {
    if (VyxHashItem* item = gpGlobalExtensionObject->GetNativeHashVirtual()->HashFindKey(name)) return item->GetValue();
  }
  return gpGlobalGlobalObject ? gpGlobalGlobalObject->GetNativeHashVirtual()->Lookup(name) : nullptr;
}

namespace {

// Ignores case, so these links stay out of the encoded text however they are spelled.
bool IsLinkName(const QelStringC& name) {
  return strcasecmp(name.c_str(), "__proto__") == 0 || strcasecmp(name.c_str(), "prototype") == 0;
}

// Joins the members that keep accepts, in table order: a holding 1 and b holding 2 give "a=1&b=2".
// A null or undefined value, or one without a member table, gives empty text.
template <class Keep>
QelStringC EncodeMembers(VyxValue* v, Keep keep) {
  QelStringC out;
  VyxNativeHash* hash = (v && !v->isUndefined()) ? v->GetNativeHashVirtual() : nullptr;
  if (!hash) return out;
  QelStringC text;
  for (VyxHashItem* item = hash->GetFirstItem(); item; item = hash->GetNextItem(item)) {
    const QelStringC name = item->GetKey();
    if (IsLinkName(name) || !keep(name, item->GetValue())) continue;
    item->GetValue()->toString(text);
    out += name;
    out += "=";
    out += text;
    out += "&";
  }
  // Each pair was written with a trailing separator, so the last one has to go.
  out.EndWithRemove("&");
  return out;
}

}  // namespace

QelStringC urlEncode(VyxValue* v) {
  return EncodeMembers(v, [](const QelStringC&, VyxValue*) { return true; });
}

// Keeps only names that begin with an underscore, apart from _type, and drops native functions: _x
// is written, x and _type are not.
QelStringC urlEncodeCustomRender(VyxValue* v) {
  return EncodeMembers(v, [](const QelStringC& name, VyxValue* value) {
    if (name.c_str()[0] != '_' || name.Equal("_type")) return false;
    return !IsDefinedOfType(value, kVyxTypeNativeFunction);
  });
}
