#pragma once
// A fixed free list of equal elements over memory the caller gives (the scripting memory).
// Each element is followed by a link word used while it is free; with an alignment, element
// and link are rounded up to it together.

#include <cstddef>
#include <cstdint>

class BSUtilObjectInstanceMemoryAllocator {
 public:
  // The bytes a pool of `count` elements needs: count x stride, less its remainder modulo 16,
  // plus 16.
  static uint32_t GetMemoryRequirements(uint32_t elementSize, uint32_t count, uint32_t alignment);

  // Builds the free list over `memory` (`bytes` long); false (debug print) when it is too small.
  bool Init(void* memory, uint32_t bytes, uint32_t elementSize, uint32_t count, uint32_t alignment);
  // An element, or null when all are in use.
  void* Alloc();
  // Null is ignored; a pointer that is not an element of this pool is refused (debug print).
  void Free(void* element);
  void Clear();

  uint32_t GetNumUsed() const { return m_used; }
  uint32_t GetCount() const { return m_count; }
  bool Owns(const void* p) const;

 private:
  static uint32_t Stride(uint32_t elementSize, uint32_t alignment);
  uint32_t* LinkOf(uint32_t index) const;

  uint8_t* m_base = nullptr;
  uint32_t m_stride = 0;
  uint32_t m_elementSize = 0;
  uint32_t m_count = 0;
  uint32_t m_used = 0;
  uint32_t m_freeHead = 0;  // element number + 1; 0 ends the list
};
