/*
 * Maps names to pointers through a table of separately allocated entries. AddSymbol builds an
 * entry, Insert finds it a slot and doubles the table once it is full, and Search and RemoveSymbol
 * both locate names through FindSlot. The first insertion allocates the table, not the
 * constructor, so a default size set in between still counts. Unless a growth has failed, a table
 * has an empty slot between calls, which the probing loop of an insertion needs in order to end.
 */
#include "gfxlib/symbolpool.h"

#include <cstring>

#include "gfxlib/allochooks.h"
#include "gfxlib/services.h"

namespace QelGL {

int32_t INIT_TABLE_SIZE = 256;

void SetSymbolPoolDefaultSize(int entries) {
  if (entries < 1) {
    PrintMessage(0, "SetSymbolPoolDefaultSize: %d slots refused\n", entries);
    return;
  }
  INIT_TABLE_SIZE = entries;
}

namespace {

constexpr const char* kEntryLabel = "QelGL::SymbolEntry";
constexpr const char* kTableLabel = "QelGL::SymbolPool::mpSymbolTable";

// An entry is the value followed by a copy of the name with its NUL.
void* EntryValue(const void* entry) {
  void* value;
  // Copied as bytes, the way AddSymbol stored it, so reading the value asks no alignment of the
  // entry.
  std::memcpy(&value, entry, sizeof value);
  return value;
}

const char* EntryName(const void* entry) { return static_cast<const char*>(entry) + sizeof(void*); }

// With 8-byte pointers the name "tar" takes 8 + 3 + 1 = 12 bytes. FreeEntry works the size out
// again from the stored name, so that copy must not change while the entry lives.
uint32_t EntrySize(const char* name) { return uint32_t(sizeof(void*) + std::strlen(name) + 1); }

}  // namespace

SymbolPool::SymbolPool() : m_size(uint32_t(INIT_TABLE_SIZE)) {}

SymbolPool::~SymbolPool() { FreeMemory(); }

uint32_t SymbolPool::Hash(const char* name) {
  uint32_t h = 0;
  // Bytes above 0x7F are sign-extended whatever the platform's plain char is. "ab" gives 97, then
  // 97 ^ (97 << 5) ^ 98 = 3107, which is slot 35 of 256.
  for (const char* c = name; *c; ++c) h ^= (h << 5) ^ uint32_t(int32_t(static_cast<signed char>(*c)));
  return h;
}

const char* SymbolPool::AddSymbol(const char* name, void* value) {
  if (!name) return nullptr;
  const uint32_t size = EntrySize(name);
  auto* entry = static_cast<char*>(QelGLInternal::QelGLMalloc(size, kEntryLabel));
  if (!entry) return nullptr;
  std::memcpy(entry, &value, sizeof value);
  std::memcpy(entry + sizeof value, name, size - sizeof value);
  if (!Insert(name, entry)) {
    QelGLInternal::QelGLFree(entry, size);
    return nullptr;
  }
  return EntryName(entry);
}

bool SymbolPool::AllocateTable(uint32_t slots) {
  // The hooks take 32-bit sizes.
  if (slots == 0 || slots > UINT32_MAX / sizeof(void*)) return false;
  auto** table = static_cast<void**>(QelGLInternal::QelGLMalloc(uint32_t(slots * sizeof(void*)), kTableLabel));
  if (!table) return false;
  for (uint32_t i = 0; i < slots; ++i) table[i] = nullptr;
  m_table = table;
  m_size = slots;
  return true;
}

bool SymbolPool::Grow() {
  void** old = m_table;
  const uint32_t oldSize = m_size;
  if (oldSize > UINT32_MAX / 2 || !AllocateTable(oldSize * 2)) {
    // The full table stays; the next insertion tries again.
    m_table = old;
    m_size = oldSize;
    return false;
  }
  // StoreInFirstEmptySlot counts every entry again. All are placed anew because a slot depends on
  // the table size: hash 300 belongs at 44 of 256 but at 300 of 512.
  m_count = 0;
  for (uint32_t i = 0; i < oldSize; ++i) {
    if (old[i]) StoreInFirstEmptySlot(EntryName(old[i]), old[i]);
  }
  QelGLInternal::QelGLFree(old, uint32_t(oldSize * sizeof(void*)));
  return true;
}

void SymbolPool::StoreInFirstEmptySlot(const char* name, void* entry) {
  uint32_t slot = Hash(name) % m_size;
  while (m_table[slot]) slot = (slot + 1) % m_size;
  m_table[slot] = entry;
  ++m_count;
}

bool SymbolPool::Insert(const char* name, void* entry) {
  if (!name || !entry) return false;
  if (!m_table && !AllocateTable(uint32_t(INIT_TABLE_SIZE))) return false;
  // Only a table whose growth failed earlier is still full here.
  if (m_count >= m_size && !Grow()) return false;
  StoreInFirstEmptySlot(name, entry);
  // The entry is already stored, so a growth that fails here does not fail the insertion.
  if (m_count == m_size) Grow();
  return true;
}

int64_t SymbolPool::FindSlot(const char* name) const {
  if (!m_table || !name) return -1;
  uint32_t slot = Hash(name) % m_size;
  for (uint64_t examined = 0; examined < uint64_t(m_size) + 2; ++examined) {
    if (m_table[slot] && std::strcmp(EntryName(m_table[slot]), name) == 0) return slot;
    slot = (slot + 1) % m_size;
  }
  return -1;
}

void* SymbolPool::Search(const char* name, bool& found) const {
  const int64_t slot = FindSlot(name);
  // A name stored with a null value also returns null; only found tells it from a missing one.
  found = slot >= 0;
  return found ? EntryValue(m_table[slot]) : nullptr;
}

void SymbolPool::FreeEntry(void* entry) { QelGLInternal::QelGLFree(entry, EntrySize(EntryName(entry))); }

void SymbolPool::RemoveSymbol(const char* name) {
  // Of a name added twice, only the entry found first is removed.
  const int64_t slot = FindSlot(name);
  if (slot < 0) return;
  FreeEntry(m_table[slot]);
  m_table[slot] = nullptr;
  --m_count;
}

void SymbolPool::Empty() {
  for (uint32_t i = 0; m_table && i < m_size; ++i) {
    if (m_table[i]) FreeEntry(m_table[i]);
    m_table[i] = nullptr;
  }
  m_count = 0;
}

void SymbolPool::FreeMemory() {
  Empty();
  if (m_table) QelGLInternal::QelGLFree(m_table, uint32_t(m_size * sizeof(void*)));
  m_table = nullptr;
}

}  // namespace QelGL
