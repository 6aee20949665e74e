// The interpreter's name resolution: target paths, variables along the frame stacks, the holder
// and the global names, and the objects that member and target actions act on.
#include <cstring>

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxstring_local.h"

namespace {

// Tests for null first, so callers may pass any lookup result straight in.
bool IsDefinedHolder(const VyxValue* v) { return VyxCIH::FromValue(const_cast<VyxValue*>(v)) && !v->isUndefined(); }

bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

// A name is walked as a path when it holds ':' or any byte up to '/' ('.', '/', '$', blanks and,
// read as signed, every byte from 0x80).
bool IsSimpleName(const QelStringC& name) {
  for (const char* p = name.c_str(); *p; ++p) {
    if (static_cast<signed char>(*p) <= '/' || *p == ':') return false;
  }
  return true;
}

// The first holder of the root display list: the lowest level that holds a movie.
VyxValue* LowestLevel() { return VyxFirstLevel(); }

// A null object gives null, so a walk or getObject can pass on a lookup that has already failed.
VyxValue* FindChild(VyxValue* object, const QelStringC* name, VyxValue* scope) {
  return object ? object->findChild(name, scope) : nullptr;
}

}  // namespace

// Splits a name into the object to act on and the member to use there. From `target`, "a.b.c"
// looks up child a, then b in a, and gives object b with member "c". "/a:x" starts at the lowest
// level and gives object a, member "x" and the result 1, which tells getVariable to try the
// level's children before locals.
int VyxActionInterpreter::getContext(VyxValue* target, VyxValue* scope, const QelStringC* name, VyxValue** object,
                                     QelStringC& member) {
  // With no scope to consider, a name without separators is a member of the target itself, so the
  // walk is skipped.
  if (!scope && IsSimpleName(*name)) {
    *object = target;
    member = *name;
    return 0;
  }
  const char* text = name->c_str();
  const int length = int(name->GetLength());
  int absolute = 0;
  VyxValue* current = target;
  int start = 0;
  if (text[0] == '/') {
    absolute = 1;
    current = LowestLevel();
    start = 1;
  }
  // Segments are ranges of the name itself: nothing is gathered into a buffer of fixed size.
  bool lookedUp = false;
  for (int i = start; i < length; ++i) {
    const char c = text[i];
    if (c == '.' && text[i + 1] == '.') {
      ++i;  // ".." belongs to the segment; the child lookup resolves it
      continue;
    }
    // Inside a name '/' does not split: "a/b:x" hands "a/b" to the child lookup as one segment.
    if (c != '.' && c != ':') continue;
    const QelStringC segment = name->Mid(start, i - start);
    // The scope helps to find the first segment only. Later segments must be found in the object
    // reached so far.
    VyxValue* found = FindChild(current, &segment, lookedUp ? nullptr : scope);
    lookedUp = true;
    // A colon after an object that was found ends the walk, and the rest is the member as it
    // stands: "a:b.c" gives object a and member "b.c". When the segment is not found, the walk
    // goes on from the same object.
    if (c == ':' && found) {
      *object = found;
      member = name->Mid(i + 1);
      return absolute;
    }
    if (c == '.') {
      if (!found) {
        // The walk ends here: nothing, not even the segment, is left to look up.
        *object = nullptr;
        member.Clear();
        return absolute;
      }
      current = found;
    }
    start = i + 1;
  }
  // A name that ends in a separator leaves the member empty, which getVariable reads as the object
  // itself. A name without separators belongs to the scope when there is one.
  member = name->Mid(start);
  *object = (scope && !lookedUp) ? scope : current;
  return absolute;
}

// Locals exist only while a function runs. Until the call has a frame stack of its own, the search
// starts at the scope the function was defined in.
VyxValue* VyxActionInterpreter::LookupLocal(const QelStringC* member) const {
  if (!m_currentFunction) return nullptr;
  VyxFrameStack* first = VyxScriptFunctionBase::spFrameStack;
  if (!first) first = m_currentFunction->GetScope();
  return first ? first->LookupInChain(member) : nullptr;
}

// Looks a name up in a fixed order: locals, the object's built-in members, its children, then the
// same name without the scope, and last the running function's root. A miss gives the undefined
// value, not null, so callers can use the result directly.
VyxValue* VyxActionInterpreter::getVariable(VyxValue* target, VyxValue* scope, const QelStringC* name, int passOn,
                                            int searchLocals, int noPath) {
  // A name that starts with '$' is its own value: "$title" gives the text "$title" and no lookup
  // is made.
  if (name->c_str()[0] == '$') {
    VyxString* text = VyxString::Create();
    text->m_string = *name;
    return text;
  }
  VyxValue* object = nullptr;
  QelStringC member;
  int absolute = 0;
  // The name is one member here, so a name such as "a.b" is not split into a path.
  if (noPath) {
    object = target;
    member = *name;
  } else {
    absolute = getContext(target, scope, name, &object, member);
  }
  if (member.GetLength() == 0) {
    if (object) return object;
    // A path that named nothing from the current target is looked up again from the holder.
    return scope ? getVariable(target, nullptr, name, passOn, 1, 0) : gpUndefinedValue;
  }
  // A path from the lowest level is tried there before the locals, or a local of the same name
  // would hide it.
  if (absolute && object) {
    if (VyxValue* child = object->findChild(&member, scope)) return child;
  }
  if (searchLocals) {
    if (VyxValue* local = LookupLocal(&member)) return local;
  }
  if (!object || object->isUndefined()) {
    return scope ? getVariable(target, nullptr, name, passOn, 1, 0) : gpUndefinedValue;
  }
  if (VyxValue* builtIn = object->objectMemberLookup(object, &member)) return builtIn;
  if (VyxValue* child = object->findChild(&member, scope)) return child;
  // The second pass searches from the target with locals included. Its null scope keeps it from
  // recursing again.
  if (scope) return getVariable(target, nullptr, name, passOn, 1, 0);
  // The last resort for an object that is not a defined holder is the member table of the running
  // function's root.
  if (!IsDefinedHolder(object) && m_currentFunction) {
    VyxCIH* root = m_currentFunction->GetRoot();
    VyxNativeHash* hash = root ? root->GetNativeHashVirtual() : nullptr;
    if (VyxValue* rooted = hash ? hash->Lookup(&member) : nullptr) return rooted;
  }
  if (gVyxFuncs.undefinedVariable) gVyxFuncs.undefinedVariable(name->c_str());
  return gpUndefinedValue;
}

// Stores a value and answers 0 only when the path leads nowhere or to a shape. With `assign` an
// existing local or the object's member is written; without it a new local is made in the running
// call, or a member of the object when no function runs.
int VyxActionInterpreter::setVariable(VyxValue* target, VyxValue* scope, const QelStringC* name, VyxValue* value,
                                      int assign, int searchLocals, int noPath) {
  VyxValue* object = nullptr;
  QelStringC member;
  if (noPath) {
    object = target;
    member = *name;
  } else {
    getContext(target, scope, name, &object, member);
  }
  if (!object || IsDefinedOfType(object, kVyxTypeCIHShape)) return 0;
  // A built-in member takes the write itself, so it goes neither to a local nor to the member
  // table.
  if (!object->isUndefined() && object->objectMemberSet(object, &member, value)) return 1;

  if (assign) {
    if (searchLocals && m_currentFunction) {
      VyxFrameStack* first = VyxScriptFunctionBase::spFrameStack;
      if (!first) first = m_currentFunction->GetScope();
      // The value goes to the frame that already holds the name, so an inner function changes the
      // outer local and does not hide it with a new one.
      if (VyxFrameStack* holding = first ? first->FindHolding(&member) : nullptr) {
        holding->m_hash.Set(&member, value);
        return 1;
      }
    }
    // A holder hears of the change before its table is written. A null or undefined value counts
    // as removing the member.
    _updateObjectMethods(object, &member, !value || value->isUndefined());
    if (VyxNativeHash* hash = object->GetNativeHashVirtual()) {
      hash->Set(&member, value);
      // A function stored on Object.prototype must not inherit from it: its own prototype object
      // would then reach itself through its __proto__ link.
      if (object == gpGlobalObjectPrototype && IsDefinedOfType(value, kVyxTypeScriptFunction)) {
        VyxValue* prototype = value->GetNativeHashVirtual()->GetPrototypeLink();
        if (VyxNativeHash* links = prototype ? prototype->GetNativeHashVirtual() : nullptr) {
          links->Set(&StringPool::saConstant[kVyxStrProto], nullptr);
        }
      }
    } else if (IsDefinedOfType(object, kVyxTypeCIHButton)) {
      // A button without a member table keeps its variables in its parent's.
      VyxValue* parent = VyxHolderParent(object);
      if (VyxNativeHash* parentHash = parent ? parent->GetNativeHashVirtual() : nullptr)
        parentHash->Set(&member, value);
    }
    return 1;
  }

  if (m_currentFunction) {
    // The frame stack may still be null, so it has to be made before the local is stored in it.
    m_currentFunction->CreateFrameStack();
    VyxScriptFunctionBase::spFrameStack->m_hash.Set(&member, value);
  } else {
    _updateObjectMethods(object, &member, value == gpUndefinedValue);
    if (VyxNativeHash* hash = object->GetNativeHashVirtual()) hash->Set(&member, value);
  }
  return 1;
}

// An empty path names the target. A child that cannot hold members gives null, as a path that
// finds nothing does.
VyxValue* VyxActionInterpreter::getObject(VyxValue* target, VyxValue* scope, const QelStringC* path) {
  if (path->IsEmpty()) return target;
  VyxValue* object = nullptr;
  QelStringC member;
  getContext(target, scope, path, &object, member);
  VyxValue* child = FindChild(object, &member, scope);
  return child && child->ContainsNativeHashVirtual() ? child : nullptr;
}

// Leaves `*object` untouched for null and for values that are neither objects nor text, so the
// caller must set it to null beforehand.
void VyxActionInterpreter::valueToObject(VyxValue* target, VyxValue* scope, VyxValue* value, VyxValue** object) {
  if (!value) return;
  if (IsDefinedHolder(value) || value->GetNativeHashVirtual()) {
    *object = value;
    return;
  }
  if (IsDefinedOfType(value, kVyxTypeString) || IsDefinedOfType(value, kVyxTypeStringObject)) {
    QelStringC path;
    value->toString(path);
    *object = getObject(target, scope, &path);
  }
}

int VyxActionInterpreter::isObjectOfType(VyxValue* value, VyxValue* type) {
  if (!value || !type) return 0;
  VyxNativeHash* typeHash = type->GetNativeHashVirtual();
  if (value->GetNativeHashVirtual() && typeHash) {
    // The type is known by its prototype object, which is compared by identity.
    VyxValue* prototype = typeHash->GetPrototypeLink();
    if (IsDefinedHolder(value)) {
      if (!prototype) return 0;
      // The walk starts at the holder's __proto__ link, so the holder itself is not compared.
      return VyxWalkProtoChain(VyxProtoLinkOf(value), [&](VyxValue* v) { return v == prototype; }) != nullptr;
    }
    if (auto* object = dynamic_cast<VyxObject*>(value)) return object->DoesImplementObject(prototype);
    return prototype && VyxProtoLinkOf(value) == prototype;
  }
  // Plain objects share one type number whatever their class, and so do script functions, so equal
  // numbers would prove nothing for them. Other values match by that number.
  if (IsDefinedOfType(value, kVyxTypeScriptFunction) || IsDefinedOfType(value, kVyxTypeObject)) return 0;
  return value->getVtblIndex() == type->getVtblIndex();
}

void _updateObjectMethods(VyxValue* object, const QelStringC* name, int removing) {
  if (!object || object->isUndefined()) return;
  // Only sprites, movies and buttons are told of a changed member; the cast below relies on these
  // cases.
  switch (object->getVtblIndex()) {
    case kVyxTypeCIHSprite:
    case kVyxTypeCIHMovie:
    case kVyxTypeCIHButton:
      static_cast<VyxCIH*>(object)->updateObjectMethods(name, removing);
      break;
    default:
      break;
  }
}
