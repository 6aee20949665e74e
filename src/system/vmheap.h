#pragma once
// The virtual-memory heap: a memory class ("VM heap") over the address range that the
// virtual-memory library maps onto auxiliary RAM, for large, rarely touched level data. One
// instance, set up by the memory start-up and emptied at the end of every level.

#include <cstdint>

class VirtualMemory {
 public:
  static constexpr uint32_t kPageSize = 0x80000;
  static constexpr uint32_t kVirtualBase = 0x7E000000;

  static VirtualMemory& GetSingleton();

  // Sets up paging over the upper half of auxiliary RAM and maps the virtual range. False
  // (debug print) when the range cannot be mapped; the heap then stays absent.
  bool Init();
  // Makes the "VM heap" class over the virtual range when there is none (initialising first).
  void CreateHeap();
  void DestroyHeap();
  // Destroys the heap and undoes Init.
  void Shutdown();

  // A block of the heap (32-byte aligned), from its high end when asked; null when the heap
  // is absent or full.
  void* Malloc(unsigned size, bool high);
  // A block of the heap with the caller's option bits (the class bits of flags are ignored).
  void* Alloc(const char* label, int size, int flags);
  // The heap's class id (creating the heap when needed); 0 when it cannot exist.
  uint32_t GetMemClass();
  // Frees every block of the heap and stores the pages; 0 without a heap.
  int FlushAll();
  // Writes the filled pages back to auxiliary RAM.
  void StoreAllPages();
  // The heap's free bytes right after it was created (for the level-end leak check).
  uint32_t GetFreeAtCreation() const { return m_freeAtCreation; }

  ~VirtualMemory();

 private:
  VirtualMemory() = default;
  VirtualMemory(const VirtualMemory&) = delete;
  VirtualMemory& operator=(const VirtualMemory&) = delete;

  uint32_t m_pageSize = 0;
  uint32_t m_aramStart = 0;
  uint32_t m_aramSize = 0;
  uint32_t m_virtualBase = 0;
  uint32_t m_virtualSize = 0;
  bool m_initialised = false;
  uint32_t m_memClass = 0;
  uint32_t m_freeAtCreation = 0;
};
