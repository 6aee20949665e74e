#pragma once
// QuickMallocHeap: a bump allocator over one buffer. Blocks are never freed one by one; the
// whole buffer goes when the heap does.

#include <cstdint>

class QuickMallocHeap {
 public:
  // Takes `capacity` bytes with the allocation API; a heap whose buffer could not be had
  // refuses every request.
  explicit QuickMallocHeap(uint32_t capacity);
  ~QuickMallocHeap();
  QuickMallocHeap(const QuickMallocHeap&) = delete;
  QuickMallocHeap& operator=(const QuickMallocHeap&) = delete;

  // The top rounded up to `alignment` (a power of two; 0 counts as 1), or null when the block
  // would pass the end of the buffer or the alignment is not a power of two.
  void* Alloc(uint32_t size, uint32_t alignment);
  // Whether p lies in the part of the buffer handed out so far.
  bool Owns(const void* p) const { return p >= m_start && p < m_top; }

 private:
  unsigned char* m_start;
  unsigned char* m_top;
  uint32_t m_capacity;
};
