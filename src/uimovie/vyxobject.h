// Holds only what the collector and the method objects need so far.
#pragma once
// VyxObject: the plain script object (type 27) and the base of every object class: a member
// table, the implemented objects (the interfaces its class implements) and the has-class flag.

#include "uimovie/vyxvaluewithhash.h"

class VyxObject : public VyxValueWithHash {
 public:
  explicit VyxObject(VyxVirtualFunctionTable_Indices type = kVyxTypeObject, int hashCapacity = 8)
      : VyxValueWithHash(type, hashCapacity) {}
  // Frees an implemented-object array left by a delete without DestroyGCPointers.
  ~VyxObject() override;

  bool getHasClass() override { return m_hasClass; }
  void setHasClass(int hasClass) override { m_hasClass = hasClass != 0; }
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  // Releases the current entries and frees their array (slot 1), then takes the new array
  // (allocated through slot 0, owned from now on) and references every entry.
  void SetImplementedObjects(VyxValue** objects, int count);
  VyxValue** GetImplementedObjects(int* count) const {
    *count = m_implementedCount;
    return m_implemented;
  }

 private:
  VyxValue** m_implemented = nullptr;
  int m_implementedCount = 0;
  bool m_hasClass = false;
};
