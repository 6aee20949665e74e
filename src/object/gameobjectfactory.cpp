/*
 * Hands out fixed-size slots from one aligned block and builds game objects inside them. A request
 * first gives the pool a chance to recycle, then takes a slot; the object is constructed in that
 * memory, FinishCreation ties the two together, and FreeGameObject runs the destructor and opens
 * the slot again. A nonzero serial marks a slot as taken, while its object pointer stays null
 * until creation is finished. The next-free pointer is a hint for one slot, not a free list: when
 * it fails, the slots are searched in order.
 */
#include "object/gameobjectfactory.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace {

constexpr int kObjectAlign = 16;
// Object sizes above this would overflow the stride.
constexpr int64_t kMaxObjectBytes = 0x7FFFFFFF - GameObjectFactory::kBufStartPadSize - kObjectAlign;

}  // namespace

GameObjectFactory* GameObjectFactory::s_pGameObjectFactoryList = nullptr;

GameObjectFactory* IGameObject::GetFactory() const {
  return m_pSlot ? reinterpret_cast<const GameObjectFactory::SlotHeader*>(m_pSlot)->factory : nullptr;
}

void IGameObject::IGO_Destroy() {
  GameObjectFactory* factory = GetFactory();
  // A pooled object lies inside the pool's block, so delete would free memory that was never
  // allocated on its own.
  if (!factory) {
    delete this;
    return;
  }
  factory->FreeGameObject(this);
}

GameObjectFactory::GameObjectFactory() {
  m_pNext = s_pGameObjectFactoryList;
  s_pGameObjectFactoryList = this;
}

GameObjectFactory::~GameObjectFactory() {
  // Only the block goes: a static pool ends after the systems its live objects would tell
  // about their end, so their destructors are not run here.
  ZNK_free(m_pMemory);
  m_pMemory = nullptr;
  for (GameObjectFactory** link = &s_pGameObjectFactoryList; *link; link = &(*link)->m_pNext) {
    if (*link == this) {
      *link = m_pNext;
      break;
    }
  }
}

GameObjectFactory::SlotHeader* GameObjectFactory::Header(int i) const {
  return reinterpret_cast<SlotHeader*>(m_pMemory + size_t(i) * size_t(Stride()));
}

int GameObjectFactory::Init(const char* name, int objectBytes, int count, float recycleRatio) {
  // Must come before any field changes: the old objects are found with the old stride and
  // capacity. It returns early for a pool without a block, hence the fields set by hand below.
  Shutdown();
  m_pName = name;
  m_recycleRatio = recycleRatio;
  m_capacity = 0;
  m_numUsed = 0;
  m_pNextFree = nullptr;
  if (objectBytes < 1 || objectBytes > kMaxObjectBytes) {
    SysPrintMsg("GameObjectFactory::Init: pool \"%s\" refused objects of %d bytes\n", GetName(), objectBytes);
    return 0;
  }
  // Rounds up: 20 bytes become 35 / 16 * 16 = 32, and the stride is then 64.
  m_objectSize = (objectBytes + kObjectAlign - 1) / kObjectAlign * kObjectAlign;
  if (count <= 0) {
    // No zero-byte block: the pool simply has no slots.
    SysPrintMsg("GameObjectFactory::Init: pool \"%s\" of %d objects is empty\n", GetName(), count);
    return 1;
  }
  const size_t bytes = size_t(count) * size_t(Stride());
  m_pMemory = static_cast<unsigned char*>(ZNK_allocalign(ZNK_LABEL, bytes, kObjectAlign, ZNK_ALLOC_STD));
  if (!m_pMemory) {
    // Without memory the pool keeps no slots, so no request searches a missing block.
    SysPrintMsg("GameObjectFactory::Init: failed to allocate pool of %zu bytes!\n", bytes);
    return 0;
  }
  m_capacity = count;
  m_pNextFree = m_pMemory;
  InitializePool();
  return 1;
}

void GameObjectFactory::InitializePool() {
  for (int i = 0; i < m_capacity; ++i) *Header(i) = SlotHeader{nullptr, 0, this};
}

// Runs before a request looks for a slot, so an object that leaves at once makes room for that
// request. With 8 slots and a ratio of 0.75, 5 used (0.625) does nothing and 6 used (0.75) asks
// the oldest.
void GameObjectFactory::CheckRecycleThreshold() {
  if (!(m_recycleRatio > 0.0f) || m_capacity <= 0) return;  // also refuses a ratio that is not a number
  const float fill = float(m_numUsed) / float(m_capacity);
  if (fill < m_recycleRatio) return;
  SlotHeader* oldest = nullptr;
  for (int i = 0; i < m_capacity; ++i) {
    SlotHeader* h = Header(i);
    if (h->serial != 0 && (!oldest || h->serial < oldest->serial)) oldest = h;
  }
  // The object stays in its slot until its destruction; a later request may pick it again, so
  // recycling must act only once per object.
  if (oldest && oldest->object) oldest->object->IGO_Recycle();
}

// Takes the slot before its object exists: the nonzero serial keeps a request made by the object's
// constructor from getting the same memory, and the null object hides the slot from FindLive.
unsigned char* GameObjectFactory::InitMemorySlot(SlotHeader* header) {
  ++m_numUsed;
  ++m_serialCounter;
  if (m_numUsed > m_highWaterMark) m_highWaterMark = m_numUsed;
  header->object = nullptr;
  header->serial = m_serialCounter;
  unsigned char* memory = reinterpret_cast<unsigned char*>(header) + kBufStartPadSize;
  std::memset(memory, 0, size_t(m_objectSize));
  return memory;
}

unsigned char* GameObjectFactory::GetMemoryForInstance(unsigned char*& slot) {
  slot = nullptr;
  if (!m_pMemory) return nullptr;
  CheckRecycleThreshold();
  if (m_numUsed >= m_capacity) {
    SysPrintMsg("Warning: GameObjectFactory::AllocateGameObject: max number of objects (%d) are already allocated.\n",
                m_capacity);
    return nullptr;
  }
  auto* hint = reinterpret_cast<SlotHeader*>(m_pNextFree);
  if (hint && hint->serial == 0) {
    slot = m_pNextFree;
    unsigned char* memory = InitMemorySlot(hint);
    // The neighbour becomes the hint if it is free. The end test comes first so that no header is
    // read past the block; without a hint the next request searches.
    unsigned char* next = m_pNextFree + Stride();
    const bool past = next >= m_pMemory + size_t(m_capacity) * size_t(Stride());
    m_pNextFree = (past || reinterpret_cast<SlotHeader*>(next)->serial != 0) ? nullptr : next;
    return memory;
  }
  m_pNextFree = nullptr;
  for (int i = 0; i < m_capacity; ++i) {
    SlotHeader* h = Header(i);
    if (h->serial != 0) continue;
    slot = reinterpret_cast<unsigned char*>(h);
    return InitMemorySlot(h);
  }
  return nullptr;
}

// Call it after the constructor has run, because construction sets m_pSlot to null and would undo
// the link.
void GameObjectFactory::FinishCreation(IGameObject* object, unsigned char* slot) {
  auto* h = reinterpret_cast<SlotHeader*>(slot);
  h->object = object;
  h->serial = m_serialCounter;
  object->m_pSlot = slot;
}

GameObjectFactory::SlotHeader* GameObjectFactory::FindLive(const IGameObject* object) const {
  for (int i = 0; object && i < m_capacity; ++i) {
    SlotHeader* h = Header(i);
    if (h->serial != 0 && h->object == object) return h;
  }
  return nullptr;
}

bool GameObjectFactory::Holds(const IGameObject* object) const { return FindLive(object) != nullptr; }

void GameObjectFactory::FreeGameObject(IGameObject* object) {
  if (!object) return;
  // Found by its slot, so an object already given back is refused without being read.
  SlotHeader* header = FindLive(object);
  if (!header) {
    SysPrintMsg("GameObjectFactory::FreeGameObject: object %p is not live in pool \"%s\"\n", static_cast<void*>(object),
                GetName());
    return;
  }
  // The slot may become the hint now, but its serial stays nonzero until the destructor has
  // returned, so an object created by that destructor cannot land on top of this one.
  if (!m_pNextFree) m_pNextFree = reinterpret_cast<unsigned char*>(header);
  object->~IGameObject();
  header->object = nullptr;
  header->serial = 0;
  --m_numUsed;
}

void GameObjectFactory::FreeAllObjects() {
  for (int i = 0; i < m_capacity; ++i) {
    SlotHeader* h = Header(i);
    if (h->serial != 0 && h->object) FreeGameObject(h->object);
  }
  m_pNextFree = m_pMemory;
}

void GameObjectFactory::Reset() {
  if (!m_pMemory) return;
  FreeAllObjects();
  // Also reclaims slots that were handed out but never finished, which FreeAllObjects passes over
  // because their object is null.
  InitializePool();
  m_numUsed = 0;
}

void GameObjectFactory::Shutdown() {
  if (!m_pMemory) return;
  FreeAllObjects();
  ZNK_free(m_pMemory);
  m_pMemory = nullptr;
  m_pNextFree = nullptr;
  m_capacity = 0;
  m_numUsed = 0;
}
