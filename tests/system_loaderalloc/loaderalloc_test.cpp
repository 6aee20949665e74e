// The boot loader's memory routing: the five pools are made, and every allocation, labelled or
// through operator new, comes zero-filled and 64-byte aligned from the default heap.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "platform/os/os.h"
#include "system/alloc.h"
#include "system/alloc_local.h"
#include "system/vmheap.h"

namespace {

uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }
const MEMBLOCK* Hdr(const void* p) { return reinterpret_cast<const MEMBLOCK*>(A(p) - 16); }

bool InAnyPool(const void* p) {
  for (const MemPool& pool : g_smallPool)
    if (pool.Owns(p)) return true;
  return false;
}

// Every allocation of this program comes here, the recorder's own would too: it keeps only
// the last label and a count.
const char* g_lastLabel = nullptr;
int g_allocations = 0;
void RecordLabel(Vantmem::AllocFreeRecord* r) {
  g_lastLabel = r->label;
  ++g_allocations;
}

TEST(LoaderAlloc, TheFivePoolsExistWithTheirSizes) {
  mallocinit();
  const uint32_t sizes[kNumSmallPools] = {16, 32, 64, 128, 256};
  // Counts are rounded up to whole words of the pool's used-bits.
  const uint32_t counts[kNumSmallPools] = {5024, 7808, 3520, 1504, 800};
  for (int i = 0; i < kNumSmallPools; ++i) {
    EXPECT_EQ(g_smallPool[i].BlockSize(), sizes[i]) << i;
    EXPECT_EQ(g_smallPool[i].BlockCount(), counts[i]) << i;
  }
  EXPECT_NE(VirtualMemory::GetSingleton().GetMemClass(), 0u) << "the VM heap is made by the start-up";
}

// Every route in: the labelled calls with any label and flags, and operator new in its forms.
TEST(LoaderAlloc, EveryAllocationIsZeroFilled64ByteAlignedFromTheDefaultHeap) {
  mallocinit();
  struct Route {
    const char* name;
    void* (*alloc)(size_t size);
    void (*free)(void* p);
  };
  const Route routes[] = {
      {"ZNK_alloc", [](size_t n) { return ZNK_alloc("somewhere.cpp:1", n, 0x80 | 5); }, ZNK_free},
      {"ZNK_allocalign", [](size_t n) { return ZNK_allocalign(nullptr, n, 16, ZNK_ALLOC_HIGH); }, ZNK_free},
      {"new[]", [](size_t n) { return static_cast<void*>(new char[n]); },
       [](void* p) { delete[] static_cast<char*>(p); }},
      {"nothrow new", [](size_t n) { return operator new(n, std::nothrow); }, [](void* p) { operator delete(p); }},
  };
  for (const Route& r : routes) {
    for (size_t size : {size_t(1), size_t(24), size_t(200), size_t(5000)}) {
      auto* p = static_cast<unsigned char*>(r.alloc(size));
      ASSERT_NE(p, nullptr) << r.name << " " << size;
      std::memset(p, 0xAB, size);
      r.free(p);
      Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = RecordLabel;
      g_allocations = 0;
      auto* q = static_cast<unsigned char*>(r.alloc(size));
      Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = nullptr;
      ASSERT_NE(q, nullptr) << r.name << " " << size;
      EXPECT_EQ(A(q) % 64, 0u) << r.name << " " << size;
      EXPECT_FALSE(InAnyPool(q)) << r.name << " " << size;
      EXPECT_EQ(Hdr(q)->flags & 0xFFF, ZNK_ALLOC_STD) << r.name << ": class 0, standard flags";
      EXPECT_EQ(g_allocations, 1) << r.name;
      EXPECT_STREQ(g_lastLabel, "Default Heap") << r.name;
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(q[i], 0) << r.name << " " << size << " byte " << i;
      r.free(q);
    }
  }
}

struct alignas(256) Wide {
  char bytes[40];
};

TEST(LoaderAlloc, AnOverAlignedTypeKeepsItsAlignment) {
  auto w = std::make_unique<Wide>();
  EXPECT_EQ(A(w.get()) % 256, 0u);
}

}  // namespace
