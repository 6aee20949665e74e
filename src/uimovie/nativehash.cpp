#include "uimovie/nativehash.h"

#include <cstring>

#include "uimovie/vyx.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxvalue_local.h"

namespace {

using Block = QelStringC::Block;

// Hashes of the two names kept as links.
constexpr uint32_t kPrototypeHash = 0x0699;
constexpr uint32_t kProtoHash = 0x6BBD;

Block* EmptyBlock() { return &QelStringC::s_EmptyInternalData; }

bool IsEmptySlot(const VyxHashItem& slot) { return slot.m_key == nullptr; }
bool IsDeletedSlot(const VyxHashItem& slot) { return slot.m_key == EmptyBlock(); }

// strcasecmp of the "C" locale: only ASCII letters fold.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 0x20);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 0x20);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

bool SameKey(const Block* slotKey, const Block* key) {
  return slotKey == key || (slotKey->hash == key->hash && EqualIgnoringCase(slotKey->chars, key->chars));
}

uint32_t KeyHash(const QelStringC* key) {
  const uint32_t cached = key->GetHashValue();
  return cached ? cached : key->CalculateHashValue();
}

// The probe order of a key with hash h in a table of `capacity` slots: the home slot, the slots
// above it up to the window's end, then those below it down to the window's start. `visit`
// answers true to stop; the result is the slot it stopped at, or -1.
template <class Visit>
int Probe(uint32_t hash, int capacity, Visit&& visit) {
  const int home = int(hash & uint32_t(capacity - 1));
  int low, high;
  if (home < 8) {
    low = 0;
    high = capacity - 1 < 16 ? capacity - 1 : 16;
  } else if (home + 8 > capacity - 1) {
    low = capacity - 17 > 0 ? capacity - 17 : 0;
    high = capacity - 1;
  } else {
    low = home - 8;
    high = home + 8;
  }
  for (int i = home; i <= high; ++i) {
    if (visit(i)) return i;
  }
  for (int i = home - 1; i >= low; --i) {
    if (visit(i)) return i;
  }
  return -1;
}

// Where a store of the key goes: a matching slot (`*matched` set), the first empty slot in the
// probe order, or the spare slot; null when the window holds none of them. The spare slot is
// the home slot when that is deleted, moved on to each later deleted slot of the walk; a deleted
// slot met while no spare slot is remembered is passed over.
VyxHashItem* StoreSlot(VyxHashItem* slots, int capacity, const Block* key, bool* matched) {
  *matched = false;
  const int home = int(key->hash & uint32_t(capacity - 1));
  int spare = -1;
  VyxHashItem* found = nullptr;
  Probe(key->hash, capacity, [&](int i) {
    VyxHashItem& slot = slots[i];
    if (IsEmptySlot(slot)) {
      found = &slot;
      return true;
    }
    if (IsDeletedSlot(slot)) {
      if (i == home || spare >= 0) spare = i;
      return false;
    }
    if (SameKey(slot.m_key, key)) {
      *matched = true;
      found = &slot;
      return true;
    }
    return false;
  });
  if (found) return found;
  return spare >= 0 ? &slots[spare] : nullptr;
}

VyxHashItem* NewSlots(int capacity) {
  const size_t bytes = sizeof(VyxHashItem) * size_t(capacity);
  auto* slots = static_cast<VyxHashItem*>(gVyxFuncs.memAlloc(unsigned(bytes)));
  std::memset(static_cast<void*>(slots), 0, bytes);
  return slots;
}

void ReleaseValue(VyxValue* value) {
  if (value) value->Release();
}

// Stores `value` in a link: the new value is referenced and in place before the old one is
// released, since that release may delete what owns this table.
void ReplaceLink(VyxValue*& link, VyxValue* value) {
  if (value) value->AddRef();
  VyxValue* old = link;
  link = value;
  ReleaseValue(old);
}

// The shape clock: 64 bits never run out, so no stamp is ever handed out twice.
uint64_t s_shapeClock = 0;

}  // namespace

VyxNativeHash::VyxNativeHash(int capacity)
    : m_capacity(capacity < 1 ? 1 : capacity),
      m_slots(nullptr),
      m_protoLink(nullptr),
      m_prototypeLink(nullptr),
      m_shape(++s_shapeClock) {}

void VyxNativeHash::NewShape() { m_shape = ++s_shapeClock; }

void VyxNativeHash::ReplaceSlotValue(int index, VyxValue* value) {
  // ReplaceLink with the inline counting of the common value classes.
  value->AddRefFast();
  VyxValue* old = m_slots[index].m_value;
  m_slots[index].m_value = value;
  if (old) old->ReleaseFast();
}

VyxNativeHash::~VyxNativeHash() {
  if (!m_slots) return;
  for (int i = 0; i < m_capacity; ++i) {
    if (!IsEmptySlot(m_slots[i])) QelStringC::ReleaseBlock(m_slots[i].m_key);
  }
  gVyxFuncs.memFree(m_slots);
}

void VyxNativeHash::FirstAllocation() {
  m_slots = NewSlots(m_capacity);
  NewShape();
}

VyxValue** VyxNativeHash::LinkFor(const QelStringC* key, uint32_t hash) {
  if (hash == kPrototypeHash && EqualIgnoringCase(key->c_str(), "prototype")) return &m_prototypeLink;
  if (hash == kProtoHash && EqualIgnoringCase(key->c_str(), "__proto__")) return &m_protoLink;
  return nullptr;
}

void VyxNativeHash::Set(const QelStringC* key, VyxValue* value) {
  if (!value) {
    Unset(key);
    return;
  }
  if (key->IsEmpty()) return;
  const uint32_t hash = KeyHash(key);
  if (VyxValue** link = LinkFor(key, hash)) {
    ReplaceLink(*link, value);
    return;
  }
  if (!m_slots) FirstAllocation();
  HashSet(key, value);
}

bool VyxNativeHash::HashSet(const QelStringC* key, VyxValue* value) {
  if (!m_slots) FirstAllocation();
  Block* block = key->GetBlock();
  KeyHash(key);
  bool matched = false;
  VyxHashItem* slot = StoreSlot(m_slots, m_capacity, block, &matched);
  if (!slot) {
    // Keys of one 16-bit hash beyond what a 17-slot window holds never fit, however far the
    // table doubles: grow once for the store, and refuse it (keeping the table as it was) when
    // that does not make room.
    VyxHashItem* doubled = DoubledSlots();
    if (doubled) slot = StoreSlot(doubled, m_capacity * 2, block, &matched);
    if (!slot) {
      gVyxFuncs.memFree(doubled);
      if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("VyxNativeHash: no room for member \"%s\"\n", key->c_str());
      return false;
    }
    AdoptDoubled(doubled);
  }
  if (matched) {
    ReplaceLink(slot->m_value, value);
    return true;
  }
  if (IsDeletedSlot(*slot)) QelStringC::ReleaseBlock(EmptyBlock());
  NewShape();
  QelStringC::RetainBlock(block);
  slot->m_key = block;
  slot->m_value = nullptr;
  ReplaceLink(slot->m_value, value);
  return true;
}

VyxHashItem* VyxNativeHash::DoubledSlots() const {
  const int capacity = m_capacity * 2;
  VyxHashItem* doubled = NewSlots(capacity);
  for (int i = 0; i < m_capacity; ++i) {
    const VyxHashItem& slot = m_slots[i];
    if (IsEmptySlot(slot) || IsDeletedSlot(slot)) continue;
    bool matched = false;
    VyxHashItem* target = StoreSlot(doubled, capacity, slot.m_key, &matched);
    if (!target) {
      gVyxFuncs.memFree(doubled);
      return nullptr;
    }
    // The key and the value move with their references.
    *target = slot;
  }
  return doubled;
}

void VyxNativeHash::AdoptDoubled(VyxHashItem* doubled) {
  for (int i = 0; i < m_capacity; ++i) {
    if (IsDeletedSlot(m_slots[i])) QelStringC::ReleaseBlock(EmptyBlock());
  }
  gVyxFuncs.memFree(m_slots);
  m_slots = doubled;
  m_capacity *= 2;
  NewShape();
}

bool VyxNativeHash::Expand() {
  if (!m_slots) {
    m_capacity *= 2;
    NewShape();
    return true;
  }
  VyxHashItem* doubled = DoubledSlots();
  if (!doubled) return false;
  AdoptDoubled(doubled);
  return true;
}

VyxHashItem* VyxNativeHash::HashFindKey(const QelStringC* key) const {
  if (!m_slots || key->IsEmpty()) return nullptr;
  const Block* block = key->GetBlock();
  const uint32_t hash = KeyHash(key);
  VyxHashItem* found = nullptr;
  Probe(hash, m_capacity, [&](int i) {
    VyxHashItem& slot = m_slots[i];
    if (IsEmptySlot(slot)) return true;
    if (IsDeletedSlot(slot)) return false;
    if (SameKey(slot.m_key, block)) {
      found = &slot;
      return true;
    }
    return false;
  });
  return found;
}

VyxValue* VyxNativeHash::Lookup(const QelStringC* key) const {
  // Nothing is ever stored under the empty name, and it is neither link.
  if (key->IsEmpty()) return nullptr;
  if (VyxHashItem* slot = HashFindKey(key)) return slot->m_value;
  const uint32_t hash = KeyHash(key);
  if (VyxValue** link = const_cast<VyxNativeHash*>(this)->LinkFor(key, hash)) return *link;
  return nullptr;
}

void VyxNativeHash::Unset(const QelStringC* key) {
  if (key->IsEmpty()) return;
  const uint32_t hash = KeyHash(key);
  if (VyxHashItem* slot = HashFindKey(key)) {
    NewShape();
    QelStringC::ReleaseBlock(slot->m_key);
    QelStringC::RetainBlock(EmptyBlock());
    slot->m_key = EmptyBlock();
    ReplaceLink(slot->m_value, nullptr);
    return;
  }
  if (VyxValue** link = LinkFor(key, hash)) ReplaceLink(*link, nullptr);
}

void VyxNativeHash::ClearData() {
  ReplaceLink(m_protoLink, nullptr);
  ReplaceLink(m_prototypeLink, nullptr);
  // The slots leave the table before any release, which may reach back into it.
  VyxHashItem* slots = m_slots;
  const int capacity = m_capacity;
  m_slots = nullptr;
  NewShape();
  if (!slots) return;
  for (int i = 0; i < capacity; ++i) {
    if (IsEmptySlot(slots[i])) continue;
    QelStringC::ReleaseBlock(slots[i].m_key);
    ReleaseValue(slots[i].m_value);
  }
  gVyxFuncs.memFree(slots);
}

void VyxNativeHash::DestroyGCPointers() {
  ReplaceLink(m_protoLink, nullptr);
  ReplaceLink(m_prototypeLink, nullptr);
  if (!m_slots) return;
  NewShape();
  for (int i = 0; i < m_capacity; ++i) {
    if (!IsEmptySlot(m_slots[i])) ReplaceLink(m_slots[i].m_value, nullptr);
  }
}

void VyxNativeHash::RegisterReferences(const VyxValue* /*owner*/) const {
  VyxGC::MarkValue(m_protoLink);
  VyxGC::MarkValue(m_prototypeLink);
  if (!m_slots) return;
  for (int i = 0; i < m_capacity; ++i) {
    if (!IsEmptySlot(m_slots[i]) && !IsDeletedSlot(m_slots[i])) VyxGC::MarkValue(m_slots[i].m_value);
  }
}

VyxHashItem* VyxNativeHash::FindFrom(VyxHashItem* from) const {
  for (VyxHashItem* end = m_slots + m_capacity; from < end; ++from) {
    if (!IsEmptySlot(*from) && !IsDeletedSlot(*from)) return from;
  }
  return nullptr;
}

VyxHashItem* VyxNativeHash::GetFirstItem() const { return m_slots ? FindFrom(m_slots) : nullptr; }

VyxHashItem* VyxNativeHash::GetNextItem(VyxHashItem* item) const { return item ? FindFrom(item + 1) : nullptr; }

void* VyxNativeHash::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxNativeHash::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
