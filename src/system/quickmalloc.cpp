// QuickMallocHeap: bump allocation over one buffer.

#include "system/quickmalloc.h"

#include "platform/os/os.h"
#include "system/alloc.h"

// Hands out memory by moving m_top forward through one buffer. The members are initialised in
// declaration order, so m_top and m_capacity can depend on m_start.
QuickMallocHeap::QuickMallocHeap(uint32_t capacity)
    : m_start(static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, capacity, ZNK_ALLOC_STD))),
      m_top(m_start),
      m_capacity(m_start ? capacity : 0) {}

QuickMallocHeap::~QuickMallocHeap() { ZNK_free(m_start); }

void* QuickMallocHeap::Alloc(uint32_t size, uint32_t alignment) {
  if (alignment == 0) alignment = 1;
  if (alignment & (alignment - 1)) {
    OSReport("QuickMallocHeap: alignment %u is not a power of two\n", alignment);
    return nullptr;
  }
  if (!m_start) return nullptr;
  uintptr_t top = reinterpret_cast<uintptr_t>(m_top);
  // A top of 0x1003 with alignment 16 becomes 0x1010.
  uintptr_t aligned = (top + alignment - 1) & ~uintptr_t(alignment - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(m_start) + m_capacity;
  // Comparing size with the space left, instead of adding it to aligned, keeps a huge size from
  // wrapping.
  if (aligned > end || size > end - aligned) return nullptr;
  m_top = m_start + (aligned - reinterpret_cast<uintptr_t>(m_start)) + size;
  return m_start + (aligned - reinterpret_cast<uintptr_t>(m_start));
}
