/*
 * Keeps plain, uncounted pointers in a fixed array and drains them from the end. The vector owns
 * the array, but destroys a value only when a drain finds its count at 0.
 */
#include "uimovie/vyxvaluevector.h"

#include "uimovie/vyx.h"
#include "uimovie/vyxvalue_local.h"

VyxValueVector* gpValuesToRelease = nullptr;

VyxValueVector::VyxValueVector(int capacity) : m_capacity(capacity < 0 ? 0 : capacity), m_count(0) {
  m_items = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(sizeof(VyxValue*) * size_t(m_capacity))));
}

VyxValueVector::~VyxValueVector() { gVyxFuncs.memFree(m_items); }

void VyxValueVector::LeaveOut(VyxValue* value) { value->ClearReleaseAtEnd(); }

void VyxValueVector::RemoveItem(int index) {
  if (index < 0 || index >= m_count) return;
  for (int i = index + 1; i < m_count; ++i) m_items[i - 1] = m_items[i];
  --m_count;
}

void VyxValueVector::ReleaseValues() {
  while (m_count > 0) {
    // The entry leaves the vector before its value is destroyed, so pushes made by ForceDelete
    // land in a consistent list.
    VyxValue* value = m_items[--m_count];
    if (value->getRefCount() != 0) {
      value->ClearReleaseAtEnd();
    } else {
      value->ForceDelete();
    }
  }
}

void* VyxValueVector::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxValueVector::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
