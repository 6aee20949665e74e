/*
 * Manages the references that script objects hold beside their member table: an object's
 * implemented interfaces and a prototype's super constructor. Each class marks these for the
 * collector in RegisterReferences and gives them up in DestroyGCPointers, so the two must cover
 * the same pointers. Member lookups here answer a few built-in names and give null for others,
 * which sends the caller on to the table. The global object instead searches the extension object
 * and then its own table.
 */
#include "uimovie/vyxobject_local.h"

#include "uimovie/vyx.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"

VyxObject::~VyxObject() { gVyxFuncs.memFree(m_implemented); }

VyxValue* VyxObject::objectMemberLookup(VyxValue*, const QelStringC* name) {
  if (name && name->Equal("registerClass")) return gpObjRegistrationFunc;
  return nullptr;
}

void VyxObject::DestroyGCPointers() {
  VyxValueWithHash::DestroyGCPointers();
  SetImplementedObjects(nullptr, 0);
}

void VyxObject::RegisterReferences() {
  VyxValueWithHash::RegisterReferences();
  for (int i = 0; i < m_implementedCount; ++i) VyxGC::MarkValue(m_implemented[i]);
}

void VyxObject::SetImplementedObjects(VyxValue** objects, int count) {
  VyxValue** old = m_implemented;
  const int oldCount = m_implementedCount;
  m_implemented = objects;
  // A null array forces the count to 0, so clearing the list needs no special case.
  m_implementedCount = objects ? count : 0;
  // The new entries are referenced before the old ones are released, or an object in both lists
  // could be freed in between.
  for (int i = 0; i < m_implementedCount; ++i) {
    if (m_implemented[i]) m_implemented[i]->AddRef();
  }
  for (int i = 0; i < oldCount; ++i) {
    if (old[i]) old[i]->Release();
  }
  gVyxFuncs.memFree(old);
}

bool VyxObject::DoesImplementObject(const VyxValue* v) const {
  // The null test keeps a missing prototype from matching an object that has no __proto__ link.
  if (v && m_hash.GetProtoLink() == v) return true;
  for (int i = 0; i < m_implementedCount; ++i) {
    if (m_implemented[i] == v) return true;
  }
  return false;
}

VyxPrototype::VyxPrototype() : VyxValueWithHash(kVyxTypePrototype, 8) { ClearDeferredDelete(); }

VyxValue* VyxPrototype::objectMemberLookup(VyxValue*, const QelStringC* name) {
  if (name && name->Equal("__constructor__")) return m_superConstructor;
  return nullptr;
}

int VyxPrototype::objectMemberSet(VyxValue*, const QelStringC* name, VyxValue* value) {
  if (!name || !name->Equal("__constructor__")) return 0;
  SetSuperConstructor(value);
  return 1;
}

void VyxPrototype::SetSuperConstructor(VyxValue* constructor) {
  VyxValue* old = m_superConstructor;
  m_superConstructor = constructor;
  // Referencing first keeps the constructor alive when the same one is set again.
  if (constructor) constructor->AddRef();
  if (old) old->Release();
}

void VyxPrototype::DestroyGCPointers() {
  SetSuperConstructor(nullptr);
  VyxValueWithHash::DestroyGCPointers();
}

void VyxPrototype::RegisterReferences() {
  VyxValueWithHash::RegisterReferences();
  VyxGC::MarkValue(m_superConstructor);
}

VyxValue* VyxGlobal::objectMemberLookup(VyxValue*, const QelStringC* name) {
  if (gpGlobalExtensionObject) {
    VyxValue* extension = gpGlobalExtensionObject->GetNativeHashVirtual()->Lookup(name);
    // An undefined extension member counts as absent, so the global object's own value shows
    // through.
    if (extension && !extension->isUndefined()) return extension;
  }
  return m_hash.Lookup(name);
}

int VyxGlobal::objectMemberSet(VyxValue*, const QelStringC* name, VyxValue* value) {
  const bool extensionHasIt =
      gpGlobalExtensionObject && gpGlobalExtensionObject->GetNativeHashVirtual()->HashFindKey(name);
  // The write is dropped when the extension object holds the name, yet it still counts as taken.
  if (!extensionHasIt) m_hash.Set(name, value);
  return 1;
}

VyxValue* VyxProtoLinkOf(VyxValue* value) {
  VyxNativeHash* hash = value ? value->GetNativeHashVirtual() : nullptr;
  return hash ? hash->GetProtoLink() : nullptr;
}
