/*
 * Serves blocks for animation objects out of regions reserved once per pool, and turns to the heap
 * when a region cannot meet a request. Free blocks form a doubly linked list threaded through the
 * region itself: Alloc takes the first one large enough and splits it, Free puts a block back at
 * the head without joining neighbours. Free tells pool blocks from heap blocks by address alone.
 * AllocObject and FreeObject wrap the two to give aligned objects, so memory from one pair must
 * not be released through the other. The pools themselves are globals defined at the end.
 */
#include "character/poolallocator.h"

#include <algorithm>
#include <cstring>

#include "anim/pose/blend.h"
#include "anim/pose/message.h"
#include "anim/pose/nulltask.h"
#include "anim/pose/playbacktask.h"
#include "anim/pose/ragdoll.h"
#include "anim/pose/sequencetask.h"
#include "anim/pose/staticpose.h"
#include "character/animation.h"
#include "corelib/mem.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace Dornal::Character {

// Constant-initialized, so it is already null when the first global pool's constructor links
// itself in.
PoolAllocator* PoolAllocator::m_pHead = nullptr;

namespace {

// 100 becomes 111 / 12 * 12 = 108; a multiple of 12 stays as it is.
unsigned RoundUpTo12(unsigned size) { return (size + 11) / 12 * 12; }

// n bytes and the header, rounded up to a word; never below what a free block needs, so that a
// freed block can hold its links without reaching into its neighbour.
uint64_t BlockSizeFor(unsigned n) {
  // The sum is taken in 64 bits so that an n near the 32-bit limit gives a large size instead of
  // wrapping to a small one.
  return std::max((uint64_t(n) + PoolAllocator::kHeaderSize + 3) & ~uint64_t(3),
                  uint64_t(PoolAllocator::kSmallestBlock));
}

}  // namespace

PoolAllocator::PoolAllocator(const char* name, unsigned size) : m_name(name), m_size(RoundUpTo12(size)) {
  // Comes before MEM_alloc because the global pools are constructed before main's body runs.
  mallocinit();
  m_base = static_cast<uint8_t*>(MEM_alloc(name, int32_t(m_size), 0));
  // List links are 32-bit, so even the region's end must be expressible in one.
  if (m_base && Ptr32Fits(m_base + m_size)) {
    m_pFreeList = reinterpret_cast<FreeBlock*>(m_base);
    m_pFreeList->size = m_size;
    m_pFreeList->prev.Set(nullptr);
    m_pFreeList->next.Set(nullptr);
  } else {
    // Every request then takes the heap fallback.
    SysPrintMsg("PoolAllocator: no memory for %s\n", name);
    // A zero size makes Alloc send each request to Overflow and leaves Free an empty address
    // range, so its blocks go back to the heap. m_base is kept for the destructor to release.
    m_size = 0;
  }
  m_pNext = m_pHead;
  if (m_pHead) m_pHead->m_pPrev = this;
  m_pHead = this;
}

PoolAllocator::~PoolAllocator() {
  if (m_base) MEM_free(m_base);
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  if (m_pHead == this) m_pHead = m_pNext;
}

// Puts replacement in block's place, or closes the gap when it is null: with A, B, C and B
// removed, A's next becomes C and C's prev becomes A. Sizes are left to the caller.
void PoolAllocator::ReplaceInList(FreeBlock* block, FreeBlock* replacement) {
  FreeBlock* prev = block->prev.get();
  FreeBlock* next = block->next.get();
  if (replacement) {
    replacement->prev.Set(prev);
    replacement->next.Set(next);
  }
  FreeBlock* const after = replacement ? replacement : next;
  if (prev) {
    prev->next.Set(after);
  } else {
    m_pFreeList = after;
  }
  if (next) next->prev.Set(replacement ? replacement : prev);
}

void PoolAllocator::Unlink(FreeBlock* block) { ReplaceInList(block, nullptr); }

void* PoolAllocator::Alloc(unsigned n) {
  const uint64_t wanted = BlockSizeFor(n);
  // Compared before narrowing, so the cast to unsigned below loses nothing.
  if (wanted > m_size) return Overflow(wanted);
  const unsigned need = unsigned(wanted);
  FreeBlock* block = m_pFreeList;
  while (block && block->size < need) block = block->next.get();
  if (!block) return Overflow(need);
  const unsigned remainder = block->size - need;
  // A remainder too small for the list links cannot become a free block, so the whole block leaves
  // the list.
  if (remainder < kSmallestBlock) {
    Unlink(block);
  } else {
    auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<uint8_t*>(block) + need);
    rest->size = remainder;
    ReplaceInList(block, rest);
  }
  // Also when the whole block was taken: the few bytes past need stay with it unused.
  block->size = need;
  // Counts the header too; Free subtracts the same figure, read back from the block's size word.
  // Heap fallbacks are not counted.
  m_bytesInUse += need;
  m_peakBytesInUse = std::max(m_peakBytesInUse, m_bytesInUse);
  return reinterpret_cast<uint8_t*>(block) + kHeaderSize;
}

// Aligns the object inside a larger block and stores its distance from the block's start in the 4
// bytes before it. Were the alignment 16, a block at 0x1004 would give an object at 0x1010 and a
// stored distance of 12.
void* PoolAllocator::AllocObject(unsigned n) {
  if (n > UINT32_MAX - kObjectAlignment) return nullptr;
  auto* block = static_cast<uint8_t*>(Alloc(n + kObjectAlignment));
  if (!block) return nullptr;
  const uintptr_t at =
      (reinterpret_cast<uintptr_t>(block) + 4 + kObjectAlignment - 1) & ~uintptr_t(kObjectAlignment - 1);
  auto* object = reinterpret_cast<uint8_t*>(at);
  const uint32_t back = uint32_t(object - block);
  std::memcpy(object - 4, &back, sizeof back);
  return object;
}

void PoolAllocator::FreeObject(void* object) {
  if (!object) return;
  auto* at = static_cast<uint8_t*>(object);
  uint32_t back;
  // The distance leads back to the pointer Alloc returned, whether it came from the pool or the
  // heap.
  std::memcpy(&back, at - 4, sizeof back);
  Free(at - back);
}

void* PoolAllocator::Overflow(uint64_t need) {
  SysPrintMsg("\n!!!! ALLOCATION FAILURE !!!!\n\n");
  SysPrintMsg("The animation system failed to allocate from a pool.\n");
  SysPrintMsg("Please contact your friendly neighborhood engineer\n");
  SysPrintMsg("and have them increase the proper memory pool.\n\n");
  SysPrintMsg("Pool Information:\n");
  Dump();
  // The heap block carries no pool header, so nothing may read a size word in front of it.
  return ZNK_alloc(m_name, size_t(need), 0);
}

void PoolAllocator::Free(void* p) {
  auto* object = static_cast<uint8_t*>(p);
  if (!m_base || object < m_base || object >= m_base + m_size) {
    ZNK_free(p);
    return;
  }
  // The size word written by Alloc still stands in the header; only the links are rewritten, over
  // the start of the caller's old data.
  auto* block = reinterpret_cast<FreeBlock*>(object - kHeaderSize);
  block->prev.Set(nullptr);
  block->next.Set(m_pFreeList);
  if (m_pFreeList) m_pFreeList->prev.Set(block);
  m_pFreeList = block;
  m_bytesInUse -= block->size;
}

void PoolAllocator::Dump() const {
  SysPrintMsg("\t%23s:  U: %5d (%5d) / %5d.  F: %5d (%5d).\n", m_name, int(m_bytesInUse), int(m_peakBytesInUse),
              int(m_size), int(m_size - m_bytesInUse), int(m_size - m_peakBytesInUse));
}

// A pool block of a host class: its header and the room to align the object (AllocObject).
constexpr unsigned kHostObjectSlot(size_t size) {
  // Matches what AllocObject asks of Alloc plus the header, so the planned count allows for both.
  return unsigned(size) + PoolAllocator::kHeaderSize + PoolAllocator::kObjectAlignment;
}

// Pool name, object size and the count planned for a level. The object sizes of classes that
// are still to come are slots: each class, once it exists, sets its pool's size to its own sizeof.

#define DORNAL_DEFINE_POOL(Name, ObjectSize, Count)              \
  const unsigned Allocator##Name::kObjectSize = ObjectSize;      \
  const unsigned Allocator##Name::kPlannedCount = Count;         \
  const unsigned Allocator##Name::size = (ObjectSize) * (Count); \
  PoolAllocator Allocator##Name::g_allocator("Pool (" #Name ")", (ObjectSize) * (Count))
DORNAL_DEFINE_POOL(NullTask, kHostObjectSlot(sizeof(Dornal::Anim::Pose::NullTask)), 100);
DORNAL_DEFINE_POOL(PlaybackTask, kHostObjectSlot(sizeof(Dornal::Anim::Pose::PlaybackTask)), 200);
DORNAL_DEFINE_POOL(SequenceTask, kHostObjectSlot(sizeof(Dornal::Anim::Pose::SequenceTask)), 128);
DORNAL_DEFINE_POOL(Message, kHostObjectSlot(sizeof(Message)), 64);
DORNAL_DEFINE_POOL(LinearBlend, kHostObjectSlot(sizeof(Dornal::Anim::Pose::LinearBlend)), 100);
DORNAL_DEFINE_POOL(PhaseMatchedLinearBlend, kHostObjectSlot(sizeof(Dornal::Anim::Pose::PhaseMatchedLinearBlend)), 100);
DORNAL_DEFINE_POOL(MatrixBlend, kHostObjectSlot(sizeof(Dornal::Anim::Pose::MatrixBlend)), 16);
// A plain slot size, so the 192 bytes must also cover the header and alignment room that
// kHostObjectSlot adds for the others. The region is 192 * 128 = 24576 bytes, already a multiple
// of 12.
DORNAL_DEFINE_POOL(Transition, 192, 128);
DORNAL_DEFINE_POOL(StaticPose, kHostObjectSlot(sizeof(StaticPose)), 20);
DORNAL_DEFINE_POOL(Ragdoll, kHostObjectSlot(sizeof(Dornal::Anim::Pose::Ragdoll)), 10);
DORNAL_DEFINE_POOL(Animation, kHostObjectSlot(sizeof(Animation)), 60);
#undef DORNAL_DEFINE_POOL

}  // namespace Dornal::Character
