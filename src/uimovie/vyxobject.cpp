#include "uimovie/vyxobject.h"

#include "uimovie/vyx.h"
#include "uimovie/vyxgc.h"

VyxObject::~VyxObject() { gVyxFuncs.memFree(m_implemented); }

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
  m_implementedCount = objects ? count : 0;
  for (int i = 0; i < m_implementedCount; ++i) {
    if (m_implemented[i]) m_implemented[i]->AddRef();
  }
  for (int i = 0; i < oldCount; ++i) {
    if (old[i]) old[i]->Release();
  }
  gVyxFuncs.memFree(old);
}
