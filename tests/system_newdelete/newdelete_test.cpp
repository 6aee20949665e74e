// The game program's operator new and delete route to the allocation API.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "system/alloc.h"
#include "system/alloc_local.h"

namespace {

uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Gives the index of the small pool that owns p, or -1 when none does, as for a block from the
// arena.
int PoolOf(const void* p) {
  for (int i = 0; i < kNumSmallPools; ++i)
    if (g_smallPool[i].Owns(p)) return i;
  return -1;
}

const char* g_lastLabel;
void RecordLabel(Vantmem::AllocFreeRecord* r) { g_lastLabel = r->label; }

TEST(NewDelete, SmallObjectsComeFromThePoolsLargeFromTheArena) {
  auto small = std::make_unique<int>(7);
  EXPECT_GE(PoolOf(small.get()), 0);
  // Read while the int is live, then compared with pool 0 after the reset, so a 4-byte object is
  // expected in pool 0.
  uint32_t inUse = g_smallPool[PoolOf(small.get())].InUse();
  small.reset();
  EXPECT_EQ(g_smallPool[0].InUse(), inUse - 1);

  std::vector<char> big(100000);
  EXPECT_EQ(PoolOf(big.data()), -1);
  EXPECT_EQ(MEM_size(big.data()), 100000);
  EXPECT_LT(A(big.data()), uint64_t(1) << 32);
}

TEST(NewDelete, LabelIsTheThreadsOrTheOperatorsName) {
  mallocinit();
  Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = RecordLabel;
  char* a = new char[1000];
  const char* arrayLabel = g_lastLabel;
  ZNK_setallocid("levels.cpp:10");
  // Two allocations happen here, the string object and then its 500-character buffer. The callback
  // keeps the later label, so the id set for the thread must still be in force for the second one.
  auto* b = new std::string(500, 'x');
  const char* stringLabel = g_lastLabel;
  ZNK_setallocid(nullptr);
  Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = nullptr;
  EXPECT_STREQ(arrayLabel, "operator new[]");
  EXPECT_STREQ(stringLabel, "levels.cpp:10");
  delete[] a;
  delete b;
}

// 128 exceeds the default alignment of operator new, so new and delete pick the overloads that
// take an alignment.
struct alignas(128) Wide {
  char bytes[40];
};

TEST(NewDelete, OverAlignedAndNothrowForms) {
  auto* w = new Wide;
  EXPECT_EQ(A(w) % 128, 0u);
  delete w;
  void* huge = operator new(size_t(200) * 1024 * 1024, std::nothrow);
  EXPECT_EQ(huge, nullptr);
}

}  // namespace
