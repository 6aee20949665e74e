#pragma once
// MemPool: a pool of equal-sized blocks over one allocation, handed out from a free list.
// Not locked: the owner serialises use (the allocation API's pools are guarded in alloc.cpp).

#include <cstddef>
#include <cstdint>

class MemPool {
 public:
  // Empty. Constant-initialised, so a static pool that the allocation API creates from an
  // earlier static constructor is never cleared by its own construction.
  constexpr MemPool() = default;

  // Rounds the block size (above 15 bytes up to a multiple of 16, from 8 up to a multiple of
  // 8, below 8 up to a multiple of 4) and the count (up to a multiple of 32), takes the memory
  // without touching it: blocks never handed out go in address order after the freed ones. False
  // (debug print) when the memory cannot be had.
  bool Create(uint32_t blockSize, uint32_t blockCount);
  // Makes every block unused again: handed out in address order, as after Create.
  void Reset();
  // The first free block, or null when none is free. Not cleared.
  void* Alloc();
  // Puts a block of this pool back; null is ignored, anything else that is not an allocated
  // block of the pool is refused with a debug print.
  void Free(void* block);

  bool Owns(const void* p) const { return p >= m_start && p < m_end; }
  uint32_t BlockSize() const { return m_blockSize; }
  uint32_t BlockCount() const { return m_blockCount; }
  uint32_t InUse() const { return m_inUse; }

 private:
  bool IsUsed(uint32_t index) const;
  void SetUsed(uint32_t index, bool used);

  unsigned char* m_start = nullptr;
  unsigned char* m_end = nullptr;
  // Free blocks link by block number + 1 in their first word (0 ends the list), so even a
  // 4-byte block can hold its link. Only freed blocks are on the list: the blocks from m_fresh up
  // have not been handed out since Reset and follow it in address order, so building the pool
  // touches none of its memory.
  uint32_t m_freeHead = 0;
  uint32_t m_fresh = 0;
  uint32_t m_blockSize = 0;
  uint32_t m_blockCount = 0;
  uint32_t m_inUse = 0;
  uintptr_t m_check = 0;          // start + end + block size + count, written by Create
  uint8_t* m_usedBits = nullptr;  // one bit per block, behind the blocks: refuses a second free
};
