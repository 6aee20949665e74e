#pragma once
// VyxNativeHash: the member table of script objects, a small open-addressing table keyed by
// names compared without regard to the case of ASCII letters. Each key's probe window is at most
// 17 slots around its home slot; the table doubles when a store finds no room in its window. The
// members "prototype" and "__proto__" are kept as two links outside the slots.
//
// Iteration goes in slot order, which scripts see (for-in, URL encoding), so placement follows a
// fixed rule: the home slot is the name's 16-bit hash AND (capacity - 1); then the slots above it
// up to the window's end, then those below it down to the window's start.
//
// The table holds one reference on every value it stores (the links too) and one on every key's
// character block; slots are made on the first store.
//
// Every change of which key lies in which slot (a new key, a removal, a new slot array, the values
// dropped) gives the table a new shape stamp from one clock that only counts up, and a table
// starts with a stamp of its own: while a table at an address still shows a stamp seen earlier,
// each key is still in the slot it was found in then. Replacing a member's value keeps the stamp.

#include <cstddef>
#include <cstdint>

#include "uimovie/qelstring.h"

class VyxValue;

// A slot: empty (key null), deleted (key the shared empty block, value null) or used.
struct VyxHashItem {
  QelStringC::Block* m_key;
  VyxValue* m_value;

  // The member's name, sharing the slot's block.
  QelStringC GetKey() const { return QelStringC::SharingBlock(m_key); }
  VyxValue* GetValue() const { return m_value; }
};

class VyxNativeHash {
 public:
  // A capacity below 1 is taken as 1 (a table of 0 slots could never grow).
  explicit VyxNativeHash(int capacity);
  // Forgets the values without releasing them (the owner has released them through
  // DestroyGCPointers) and drops the keys.
  ~VyxNativeHash();
  VyxNativeHash(const VyxNativeHash&) = delete;
  VyxNativeHash& operator=(const VyxNativeHash&) = delete;

  void FirstAllocation();
  // Stores or replaces a member; a null value removes it, an empty name is ignored. A store that
  // finds no room even in the table doubled for it is refused with a debug print (slot 5) and
  // leaves the table as it was.
  void Set(const QelStringC* key, VyxValue* value);
  void Unset(const QelStringC* key);
  // The member's value, or null.
  VyxValue* Lookup(const QelStringC* key) const;
  // The used slot holding the key, or null.
  VyxHashItem* HashFindKey(const QelStringC* key) const;
  // Places a key in the slots (they must exist); false when the store was refused.
  bool HashSet(const QelStringC* key, VyxValue* value);
  // Doubles the capacity, re-storing the used slots in slot order; false (table unchanged) when
  // one of them finds no room in the doubled table.
  bool Expand();
  // Releases the links and every value, drops every key and frees the slots.
  void ClearData();
  // Releases the links and every value and sets them to none; the keys stay.
  void DestroyGCPointers();
  // Hands the links and every stored value to the collector's marking.
  void RegisterReferences(const VyxValue* owner) const;

  // Used slots in slot order; null at the end (and before the first store).
  VyxHashItem* GetFirstItem() const;
  VyxHashItem* GetNextItem(VyxHashItem* item) const;
  // The slot number of an item.
  int SlotIndexOf(const VyxHashItem* item) const { return int(item - m_slots); }

  int GetCapacity() const { return m_capacity; }
  uint64_t GetShape() const { return m_shape; }
  // The used slot `index` (as SlotIndexOf gave it) while the shape is the one it was found under.
  VyxValue* SlotValue(int index) const { return m_slots[index].m_value; }
  // Replaces the value of used slot `index` (found under the current shape) as a store of its key
  // does: the new value is referenced before the old one is released.
  void ReplaceSlotValue(int index, VyxValue* value);
  bool HasSlots() const { return m_slots != nullptr; }
  VyxValue* GetProtoLink() const { return m_protoLink; }
  VyxValue* GetPrototypeLink() const { return m_prototypeLink; }

  // A bare table (the class registration table) comes from callback slot 0.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  VyxHashItem* FindFrom(VyxHashItem* from) const;
  // A slot array of twice the capacity holding the used slots re-stored in slot order (keys and
  // values moved with their references), or null when one of them finds no room.
  VyxHashItem* DoubledSlots() const;
  // Makes the doubled array the table's, dropping the old one.
  void AdoptDoubled(VyxHashItem* doubled);
  VyxValue** LinkFor(const QelStringC* key, uint32_t hash);
  void NewShape();

  int m_capacity;
  VyxHashItem* m_slots;
  VyxValue* m_protoLink;
  VyxValue* m_prototypeLink;
  uint64_t m_shape;
};
