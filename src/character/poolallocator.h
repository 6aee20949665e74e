#pragma once
// Named fixed-size pools of the animation classes. Each pool is one block of the core memory
// manager carved first-fit from a free list; freed blocks go to the front of the list and are
// never merged, since each pool serves objects of one class and so of one size. A full pool
// still hands out memory, from the general allocator, after a loud report.

#include <cstdint>

#include "corelib/memimage.h"

namespace Dornal::Character {

class PoolAllocator {
 public:
  // The pool's memory is `size` rounded up to a multiple of 12; the name labels it and every
  // heap fallback, so it must be a static text. The pool becomes the head of the list of pools.
  PoolAllocator(const char* name, unsigned size);
  virtual ~PoolAllocator();
  PoolAllocator(const PoolAllocator&) = delete;
  PoolAllocator& operator=(const PoolAllocator&) = delete;

  // An object of n bytes from the pool; when nothing fits, a zero-filled block of the general
  // allocator (after the failure report). Null only when that fails too.
  void* Alloc(unsigned n);
  // Back to the pool, or to the general allocator for an address outside the pool.
  void Free(void* p);
  // An object of a host class of n bytes, aligned for its pointers (8 bytes; the block header
  // leaves pool memory at 4 mod 8): the block is 8 bytes larger and the word before the object
  // holds the distance back to what Alloc returned. Freed only with FreeObject.
  void* AllocObject(unsigned n);
  void FreeObject(void* object);
  static constexpr unsigned kObjectAlignment = 8;
  // One line of the pool's use through the debug print.
  void Dump() const;

  const char* GetName() const { return m_name; }
  unsigned GetSize() const { return m_size; }
  unsigned GetBytesInUse() const { return m_bytesInUse; }
  unsigned GetPeakBytesInUse() const { return m_peakBytesInUse; }
  const uint8_t* GetBase() const { return m_base; }
  // The newest pool; older ones follow through GetNext.
  static PoolAllocator* GetHead() { return m_pHead; }
  PoolAllocator* GetNext() const { return m_pNext; }

  // Every block starts with its size in bytes (header included); a used block's object follows.
  static constexpr unsigned kHeaderSize = 4;
  // A free block holds its size and its two links, so no block is smaller.
  static constexpr unsigned kSmallestBlock = 12;

 private:
  // Links are 32-bit addresses: the pool's memory lies in the arena, below 4 GiB.
  struct FreeBlock {
    uint32_t size;
    Ptr32<FreeBlock> prev;
    Ptr32<FreeBlock> next;
  };
  static_assert(sizeof(FreeBlock) == kSmallestBlock);

  void Unlink(FreeBlock* block);
  void ReplaceInList(FreeBlock* block, FreeBlock* replacement);
  void* Overflow(uint64_t need);

  const char* m_name;
  unsigned m_size;
  uint8_t* m_base;
  FreeBlock* m_pFreeList = nullptr;
  PoolAllocator* m_pPrev = nullptr;
  PoolAllocator* m_pNext = nullptr;
  unsigned m_bytesInUse = 0;
  unsigned m_peakBytesInUse = 0;

  static PoolAllocator* m_pHead;
};

// The pools of the animation classes: each pool-served class takes its operator new and delete
// from its pool. A pool is asked for the class's object size times the count planned for a level.
// Pools for classes that do not exist yet plan with a slot size each class must fit in once it
// does (a class checks sizeof against its pool's kObjectSize).
#define DORNAL_ANIMATION_POOL(Name)      \
  struct Allocator##Name {               \
    static const unsigned kObjectSize;   \
    static const unsigned kPlannedCount; \
    static const unsigned size;          \
    static PoolAllocator g_allocator;    \
  }
DORNAL_ANIMATION_POOL(NullTask);
DORNAL_ANIMATION_POOL(PlaybackTask);
DORNAL_ANIMATION_POOL(SequenceTask);
DORNAL_ANIMATION_POOL(Message);
DORNAL_ANIMATION_POOL(LinearBlend);
DORNAL_ANIMATION_POOL(PhaseMatchedLinearBlend);
DORNAL_ANIMATION_POOL(MatrixBlend);
DORNAL_ANIMATION_POOL(Transition);
DORNAL_ANIMATION_POOL(StaticPose);
DORNAL_ANIMATION_POOL(Ragdoll);
DORNAL_ANIMATION_POOL(Animation);
#undef DORNAL_ANIMATION_POOL

}  // namespace Dornal::Character
