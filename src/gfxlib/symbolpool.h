// Name-to-value tables of the graphics library: the global symbol pool that model files link
// against, and the pools of type constructors the loader runs over typed symbols.
#pragma once

#include <cstdint>

namespace QelGL {

class DynamicLoader;

// Slots a pool gets when it allocates its table.
extern int32_t INIT_TABLE_SIZE;
// Set before anything registers a name; values below 1 are refused with a message.
void SetSymbolPoolDefaultSize(int entries);

// Open hashing with linear probing. Removal leaves holes, so a search walks the whole probe path
// (at most size + 2 slots) instead of stopping at the first empty slot. A name added twice is kept
// twice; a search finds whichever comes first on its path. Entries and the table come from the
// library's allocation hooks and are freed with the size they were allocated with.
class SymbolPool {
 public:
  SymbolPool();
  ~SymbolPool();
  SymbolPool(const SymbolPool&) = delete;
  SymbolPool& operator=(const SymbolPool&) = delete;

  // The entry's own copy of the name; null when no memory was left (nothing added).
  const char* AddSymbol(const char* name, void* value);
  // Stores an entry made by AddSymbol; false when no slot could be had (the entry is not kept).
  bool Insert(const char* name, void* entry);
  // Never allocates: a pool without a table finds nothing.
  void* Search(const char* name, bool& found) const;
  // Nothing happens when the name is not present.
  void RemoveSymbol(const char* name);
  // Frees every entry; the table stays.
  void Empty();
  // Frees every entry and the table; the next insertion allocates a new one.
  void FreeMemory();

  uint32_t GetCount() const { return m_count; }
  uint32_t GetSize() const { return m_size; }
  bool HasTable() const { return m_table != nullptr; }

  static uint32_t Hash(const char* name);

 private:
  bool AllocateTable(uint32_t slots);
  bool Grow();
  void StoreInFirstEmptySlot(const char* name, void* entry);
  // The slot holding the name, or -1; examines at most size + 2 slots.
  int64_t FindSlot(const char* name) const;
  static void FreeEntry(void* entry);

  uint32_t m_count = 0;
  uint32_t m_size;
  void** m_table = nullptr;
};

// Two symbol pools under the same type names: constructors in the first, destructors in the second.
template <typename Constructor, typename Destructor>
class BasicConstructorPool {
 public:
  void AddType(const char* type, Constructor constructor, Destructor destructor) {
    m_constructors.AddSymbol(type, reinterpret_cast<void*>(constructor));
    m_destructors.AddSymbol(type, reinterpret_cast<void*>(destructor));
  }
  void RemoveType(const char* type) {
    m_constructors.RemoveSymbol(type);
    m_destructors.RemoveSymbol(type);
  }
  // Null when the type is not registered.
  Constructor FindConstructor(const char* type) const {
    bool found = false;
    return reinterpret_cast<Constructor>(m_constructors.Search(type, found));
  }
  Destructor FindDestructor(const char* type) const {
    bool found = false;
    return reinterpret_cast<Destructor>(m_destructors.Search(type, found));
  }
  void FreeMemory() {
    m_constructors.FreeMemory();
    m_destructors.FreeMemory();
  }

 private:
  SymbolPool m_constructors;
  SymbolPool m_destructors;
};

// Sets up an object that a model file defines, once the file is linked.
using TypeConstructor = void (*)(void* object, DynamicLoader* loader, const char* name);
using TypeDestructor = void (*)(void* object);

// Builds an object from a property text while a file links. The argument and the needs-destroy
// flag are handed back to the loader, which destroys the object with itself when the flag is set.
using RuntimeAllocConstructor = void* (*)(const char* propertyText, DynamicLoader* loader, int& argument,
                                          bool& needsDestroy, const char* fullName);
using RuntimeAllocDestructor = void (*)(void* object, int argument);

class ConstructorPool : public BasicConstructorPool<TypeConstructor, TypeDestructor> {};
class RuntimeAllocConstructorPool : public BasicConstructorPool<RuntimeAllocConstructor, RuntimeAllocDestructor> {};

}  // namespace QelGL
