/*
 * Keeps entries in open-addressing tables and builds a tree by storing child section pointers in
 * marked entries. Find and Place walk the same probe path, so an entry is found where it was
 * placed. Add calls Resize when Place finds no slot, and Resize moves the entries into a new
 * table. Entry pointers are therefore valid only until the next growth. A section owns its
 * children and destroys them with itself.
 */
#include "system/registry.h"

#include <new>

#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace System::Registry {

namespace {

bool IsChild(const Entry& e) { return e.value[0] == kChildSectionMark && e.value[1] != 0; }
Section* ChildOf(const Entry& e) { return reinterpret_cast<Section*>(e.value[1]); }

}  // namespace

Section::Section(uint32_t id, uint32_t capacity) : m_id(id) { Resize(capacity); }

Section::~Section() {
  for (uint32_t i = 0; i < m_capacity; ++i) {
    if (m_table[i].key && IsChild(m_table[i])) Manager::DestroySection(ChildOf(m_table[i]));
  }
  ZNK_free(m_table);
}

Entry* Section::Find(uint32_t key) {
  if (key == 0 || !m_table) return nullptr;
  // With capacity 17, key 35 has home 35 % 16 = 3 and probes 3, 2, 1, 0, 16, 15 and so on; slot 16
  // is reached only by wrapping.
  const uint32_t home = Home(key);
  uint32_t slot = home;
  do {
    Entry& e = m_table[slot];
    if (e.key == key) return e.value[0] ? &e : nullptr;
    if (e.key == 0) return nullptr;
    slot = Next(slot);
  } while (slot != home);
  return nullptr;
}

Entry* Section::Place(const Entry& entry, bool& duplicate) {
  duplicate = false;
  const uint32_t home = Home(entry.key);
  uint32_t slot = home;
  do {
    Entry& e = m_table[slot];
    // A removed slot is reused just like one never used, which ends the probe here.
    if (e.value[0] == 0) {
      e = entry;
      return &e;
    }
    if (e.key == entry.key) {
      duplicate = true;
      return nullptr;
    }
    slot = Next(slot);
  } while (slot != home);
  return nullptr;
}

Entry* Section::Add(const Entry& entry) {
  if (entry.key == 0 || entry.value[0] == 0 || !m_table) return nullptr;
  for (;;) {
    bool duplicate = false;
    if (Entry* e = Place(entry, duplicate)) {
      ++m_count;
      return e;
    }
    // Growth goes from 17 to 25 to 37; the loop then probes again, as home slots depend on the
    // capacity.
    if (duplicate || !Resize(Manager::RecommendedSize(m_capacity))) return nullptr;
  }
}

Entry* Section::Remove(uint32_t key) {
  Entry* e = Find(key);
  if (!e) return nullptr;
  // The key stays so that Find walks on past this slot to entries placed beyond it. A child
  // section held here is not destroyed.
  e->value[0] = e->value[1] = e->value[2] = 0;
  --m_count;
  return e;
}

Section* Section::CreateChildSection(uint32_t key, uint32_t capacity) {
  Section* child = Manager::CreateSection(key, capacity);
  if (!child) return nullptr;
  // Add also refuses key 0; the child has no other owner yet, so it is destroyed on failure.
  if (!Add(Entry{key, {kChildSectionMark, reinterpret_cast<Value>(child), 0}})) {
    Manager::DestroySection(child);
    return nullptr;
  }
  return child;
}

Section* Section::FindChildSection(uint32_t key) {
  Entry* e = Find(key);
  return e && IsChild(*e) ? ChildOf(*e) : nullptr;
}

void Section::DestroyChildSection(uint32_t key) {
  // The child goes first, since Remove clears the only pointer to it. An ordinary entry under this
  // key is removed too.
  if (Section* child = FindChildSection(key)) Manager::DestroySection(child);
  Remove(key);
}

void Section::ForEachEntry(ICallback& callback) {
  for (uint32_t i = 0; i < m_capacity; ++i) {
    if (m_table[i].value[0] != 0) callback.OnEntry(*this, m_table[i]);
  }
}

// GrowBy(10) at capacity 17 gives 15 + 17 = 32, then 48.
void Section::GrowBy(uint32_t n) { Resize(Manager::RecommendedSize(Manager::RecommendedSize(n) + m_capacity)); }

bool Section::Resize(uint32_t capacity) {
  if (capacity < 2) capacity = 2;
  SysPrintMsg(
      "Resizing 0x%08X to %d  -   WARNING! System::Registry::Section::Resize is SLOOOWWWW, this should not be called "
      "during gameplay\n",
      m_id, int(capacity));
  Entry* table = static_cast<Entry*>(ZNK_alloc(ZNK_LABEL, size_t(capacity) * sizeof(Entry), 0x400));
  if (!table) return false;
  Entry* old = m_table;
  const uint32_t oldCapacity = m_capacity;
  m_table = table;
  m_capacity = capacity;
  m_count = 0;
  for (uint32_t i = 0; i < oldCapacity; ++i) {
    const Entry& e = old[i];
    if (e.key == 0) continue;
    bool duplicate = false;
    if (e.value[0] != 0) {
      if (Place(e, duplicate)) ++m_count;
    } else if (Entry* slot = Place(Entry{e.key, {1, 0, 0}}, duplicate)) {
      // A removed entry stays a free slot that keeps its key.
      slot->value[0] = 0;
    }
  }
  ZNK_free(old);
  return true;
}

namespace {
Manager* s_manager = nullptr;
}

bool Manager::InitClass() {
  if (s_manager) return true;
  s_manager = new (std::nothrow) Manager();
  if (!s_manager) return false;
  s_manager->m_global = CreateSection(kGlobalSectionId, kGlobalCapacity);
  return s_manager->m_global != nullptr;
}

Manager* Manager::GetSingleton() { return s_manager; }

Section* Manager::CreateSection(uint32_t id, uint32_t capacity) {
  Section* s = new (std::nothrow) Section(id, capacity);
  // Resize never sets a capacity below 2, so 0 means that the constructor got no table.
  if (s && s->Capacity() == 0) {
    delete s;
    return nullptr;
  }
  return s;
}

void Manager::DestroySection(Section* section) { delete section; }

}  // namespace System::Registry
