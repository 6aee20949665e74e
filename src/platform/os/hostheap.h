#pragma once
// Host input (scripts, card images) lives in the C heap, not in the game's main memory: it takes
// nothing from the game's own heap, and may be larger than all of it.

#include <cstddef>
#include <cstdio>
#include <cstdlib>

template <class T>
struct HostHeapAllocator {
  using value_type = T;
  HostHeapAllocator() = default;
  template <class U>
  HostHeapAllocator(const HostHeapAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (!p) {
      // Host input is bounded far below what any host that runs the program at all offers.
      std::fputs("out of host memory for host input\n", stderr);
      std::abort();
    }
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  bool operator==(const HostHeapAllocator<U>&) const {
    return true;
  }
};
