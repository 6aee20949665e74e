// The definition table of a renderer resource handler: as many zeroed records as the stream
// announced for the type, filled one per resource, sorted by id once the level's resources are
// in and searched by binary search. A record type has a 32-bit `id`. CDefinitionHandler is the
// handler over such a table; its types read their fields themselves.
#pragma once

#include <algorithm>
#include <cstdint>

#include "corelib/sysprint.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "system/alloc.h"

template <class T>
class CDefinitionTable {
 public:
  CDefinitionTable() = default;
  ~CDefinitionTable() { Free(); }
  CDefinitionTable(const CDefinitionTable&) = delete;
  CDefinitionTable& operator=(const CDefinitionTable&) = delete;

  // Frees any earlier table, then makes `count` zeroed records. A count of 0 or less, or one
  // that does not fit in memory, leaves capacity 0.
  void Allocate(int32_t count, const char* label) {
    Free();
    if (count <= 0) return;
    m_records = static_cast<T*>(ZNK_alloc(label, sizeof(T) * size_t(count), ZNK_ALLOC_STD));
    if (m_records) m_capacity = count;
  }

  void Free() {
    ZNK_free(m_records);
    m_records = nullptr;
    m_capacity = m_filled = 0;
    m_begun = false;
  }

  // The next record, cleared and given the id; null (debug print) once every announced record
  // is filled: the stream carries more resources than it announced.
  T* Begin(uint32_t id, const char* typeName) {
    if (m_filled >= m_capacity) {
      SysPrintMsg("%s: more resources than the %d announced; 0x%x ignored\n", typeName, m_capacity, id);
      return nullptr;
    }
    T& record = m_records[m_filled];
    record = T{};
    record.id = id;
    m_begun = true;
    return &record;
  }
  // The record begun last and not yet ended, or null.
  T* Current() const { return m_begun ? &m_records[m_filled] : nullptr; }
  // Counts the record begun last as filled.
  void End() {
    if (m_begun) ++m_filled;
    m_begun = false;
  }

  // By id, ascending as unsigned 32-bit values.
  void Sort() {
    std::sort(m_records, m_records + m_filled, [](const T& a, const T& b) { return a.id < b.id; });
  }
  // Needs Sort first; null when no record has the id.
  const T* Find(uint32_t id) const {
    const T* begin = m_records;
    const T* end = begin + m_filled;
    const T* found = std::lower_bound(begin, end, id, [](const T& r, uint32_t key) { return r.id < key; });
    return found != end && found->id == id ? found : nullptr;
  }

  int32_t GetCapacity() const { return m_capacity; }
  int32_t GetFilled() const { return m_filled; }
  const T* At(int32_t i) const { return i >= 0 && i < m_filled ? &m_records[i] : nullptr; }

 private:
  T* m_records = nullptr;
  int32_t m_capacity = 0;
  int32_t m_filled = 0;
  bool m_begun = false;
};

template <class T>
class CDefinitionHandler : public Velmora::ResourceManager::Handler {
 public:
  // Registers the handler for the type name; the table's memory carries the label.
  CDefinitionHandler(const char* typeName, const char* label) : m_typeName(typeName), m_label(label) {
    Velmora::ResourceManager::Register(*this, Velmora::ResourceManager::Id(typeName));
  }

  // A new announcement frees the previous table.
  void Notify(const Velmora::ResourceManager::Id& /*type*/,
              const Velmora::ResourceManager::NotifyParams& params) override {
    m_table.Allocate(params.count, m_label);
  }
  // Resources beyond the announced count are refused (debug print).
  bool BeginResource(const Velmora::ResourceManager::Id& /*type*/, int id) override {
    return m_table.Begin(uint32_t(id), m_typeName) != nullptr;
  }
  void EndResource(const Velmora::ResourceManager::Id& /*type*/, int /*id*/) override { m_table.End(); }
  bool DoesAllocate() const override { return false; }

  // Sorts the table by id once the level's resources are in.
  void Startup() { m_table.Sort(); }
  void Reset() {}
  void Shutdown() { m_table.Free(); }
  const CDefinitionTable<T>& GetTable() const { return m_table; }

 protected:
  CDefinitionTable<T> m_table;

 private:
  const char* m_typeName;
  const char* m_label;
};
