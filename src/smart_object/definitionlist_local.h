#pragma once
// The fixed record array of a smart-object resource handler: as many records as the stream
// announced for the type, handed out one per resource in stream order. The array never grows,
// so pointers to its records stay valid until the next Allocate or Free.

#include <cstdint>
#include <new>

#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace SmartObject {

template <class T>
class DefinitionList {
 public:
  DefinitionList() = default;
  ~DefinitionList() { Free(); }
  DefinitionList(const DefinitionList&) = delete;
  DefinitionList& operator=(const DefinitionList&) = delete;

  // Destroys any earlier records, then makes `count` default records. A count of 0 or less,
  // or one that does not fit in memory (debug print), leaves capacity 0.
  void Allocate(int32_t count, const char* what) {
    Free();
    if (count <= 0) return;
    void* block = ZNK_alloc(ZNK_LABEL, sizeof(T) * size_t(count), ZNK_ALLOC_STD);
    if (!block) {
      SysPrintMsg("SmartObject: no memory for %d %s records\n", count, what);
      return;
    }
    m_records = static_cast<T*>(block);
    for (int32_t i = 0; i < count; ++i) new (&m_records[i]) T();
    m_capacity = count;
  }

  void Free() {
    for (int32_t i = 0; i < m_capacity; ++i) m_records[i].~T();
    ZNK_free(m_records);
    m_records = nullptr;
    m_capacity = 0;
    m_used = 0;
  }

  // The next record, or null once every announced record is in use (the stream carries more
  // resources of the type than its table announced).
  T* Begin() {
    if (m_used >= m_capacity) return nullptr;
    return &m_records[m_used++];
  }

  // The record begun last, or null before the first.
  T* Current() const { return m_used > 0 ? &m_records[m_used - 1] : nullptr; }
  // Null unless 0 <= i < used.
  T* At(int32_t i) const { return (i >= 0 && i < m_used) ? &m_records[i] : nullptr; }

  // The first record in use whose id matches, or null.
  template <class GetId>
  T* Find(uint32_t id, GetId getId) const {
    for (int32_t i = 0; i < m_used; ++i) {
      if (getId(m_records[i]) == id) return &m_records[i];
    }
    return nullptr;
  }

  int32_t GetCapacity() const { return m_capacity; }
  int32_t GetUsed() const { return m_used; }

 private:
  T* m_records = nullptr;
  int32_t m_capacity = 0;
  int32_t m_used = 0;
};

}  // namespace SmartObject
