#pragma once
// VyxObject: the plain script object (type 27) and the base of every object class: a member
// table, the implemented objects (the interfaces its class implements), the has-class flag and
// the in-method flag. VyxPrototype (type 28) carries a class's super constructor; VyxGlobal
// (type 25) is _global, whose lookups see the global extension object first.

#include <cstdint>

#include "uimovie/vyxvaluewithhash_local.h"

class VyxObject : public VyxValueWithHash {
 public:
  explicit VyxObject(VyxVirtualFunctionTable_Indices type = kVyxTypeObject, int hashCapacity = 8)
      : VyxValueWithHash(type, hashCapacity) {}
  // Frees an implemented-object array left by a delete without DestroyGCPointers.
  ~VyxObject() override;

  bool getHasClass() override { return m_hasClass; }
  void setHasClass(int hasClass) override { m_hasClass = hasClass != 0; }
  // "registerClass" (letter case as written) gives Object.registerClass.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  // Releases the current entries and frees their array (slot 1), then takes the new array
  // (allocated through slot 0, owned from now on) and references every entry.
  void SetImplementedObjects(VyxValue** objects, int count);
  VyxValue** GetImplementedObjects(int* count) const {
    *count = m_implementedCount;
    return m_implemented;
  }
  // True when `v` is this object's own __proto__ link or one of its implemented objects.
  bool DoesImplementObject(const VyxValue* v) const;

  // Set while the object is being constructed or has a method called on it; `super` reads it.
  bool getInMethod() const { return m_inMethod; }
  void setInMethod(bool inMethod) { m_inMethod = inMethod; }

 private:
  VyxValue** m_implemented = nullptr;
  int m_implementedCount = 0;
  bool m_hasClass = false;
  bool m_inMethod = false;
};

class VyxPrototype final : public VyxValueWithHash {
 public:
  // Not deferred: a prototype's last reference frees it at once.
  VyxPrototype();

  // "__constructor__" (letter case as written) reads and sets the super constructor.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  VyxValue* GetSuperConstructor() const { return m_superConstructor; }
  void SetSuperConstructor(VyxValue* constructor);

 private:
  VyxValue* m_superConstructor = nullptr;
};

class VyxGlobal final : public VyxValueWithHash {
 public:
  VyxGlobal() : VyxValueWithHash(kVyxTypeGlobal, 11) {}
  // A defined member of the global extension object first, else the global object's own.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  // Names the extension object holds are not stored; always taken (1).
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
};

// The built-in singletons without members of their own yet (their classes add them).
class VyxSingleton final : public VyxValueWithHash {
 public:
  explicit VyxSingleton(VyxVirtualFunctionTable_Indices type) : VyxValueWithHash(type, 8) {}
};

// The __proto__ link of a value with a member table, or null.
VyxValue* VyxProtoLinkOf(VyxValue* value);

// Walks the __proto__ chain from `start` (included), calling `visit` for each value until it
// answers true. Scripts can make the chain a loop (a.__proto__ = a): the walk stops once it is
// inside a loop (a second pointer at half speed meets the first) and after kVyxMaxProtoChain
// links in any case. Returns the value that `visit` accepted, or null.
inline constexpr int kVyxMaxProtoChain = 4096;
template <class Visit>
VyxValue* VyxWalkProtoChain(VyxValue* start, Visit visit) {
  VyxValue* slow = start;
  bool moveSlow = false;
  int steps = 0;
  for (VyxValue* v = start; v && steps < kVyxMaxProtoChain; v = VyxProtoLinkOf(v), ++steps) {
    if (visit(v)) return v;
    if (steps > 0) {
      if (moveSlow) slow = VyxProtoLinkOf(slow);
      moveSlow = !moveSlow;
      if (v == slow) break;
    }
  }
  return nullptr;
}
