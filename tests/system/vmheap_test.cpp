// The VM heap over auxiliary RAM.

#include "system/vmheap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corelib/mem.h"
#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ar/arq.h"
#include "system/alloc.h"

namespace {

// Checks that blocks of the VM heap lie in the virtual address range and that their contents reach
// auxiliary RAM. Data is written through ordinary pointers, pushed out by a flush or a store, then
// read back by a separate transfer request that bypasses the heap. The heap is one shared
// singleton, so each test must leave it without live blocks.
uintptr_t HeapAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(VirtualMemory, HeapLivesInTheVirtualRangeAndFlushesEmpty) {
  mallocinit();
  VirtualMemory& vm = VirtualMemory::GetSingleton();
  uint32_t cls = vm.GetMemClass();
  ASSERT_GE(cls, 2u);
  // The usable window is 8 MiB less the part of auxiliary RAM below its base address.
  const uint32_t size = 0x800000 - ARGetBaseAddress();
  EXPECT_EQ(uint32_t(MEM_totalunused(cls)), vm.GetFreeAtCreation());

  auto* low = static_cast<unsigned char*>(vm.Malloc(100000, false));
  auto* high = static_cast<unsigned char*>(vm.Malloc(100000, true));
  void* labelled = vm.Alloc("rig", 5000, 0x80 | 7);  // class bits ignored, options kept
  ASSERT_TRUE(low && high && labelled);
  for (void* p : {static_cast<void*>(low), static_cast<void*>(high), labelled}) {
    EXPECT_GE(HeapAddress(p), VirtualMemory::kVirtualBase);
    EXPECT_LT(HeapAddress(p), VirtualMemory::kVirtualBase + size);
    EXPECT_EQ(HeapAddress(p) % 32, 0u);
  }
  // One block comes from the bottom and one from the top, so the third, taken from the bottom,
  // lies between them.
  EXPECT_LT(HeapAddress(low), HeapAddress(labelled));
  EXPECT_GT(HeapAddress(high), HeapAddress(labelled));
  // The block header sits 16 bytes before the data. Its class must be the heap's own, not the 7
  // passed in.
  EXPECT_EQ(reinterpret_cast<MEMBLOCK*>(HeapAddress(labelled) - 16)->flags & MEM_CLASSMASK, cls);
  EXPECT_EQ(vm.Malloc(size, false), nullptr);

  std::memset(high, 0x3C, 100000);
  // Flushing empties the heap with three blocks still out. From here high serves only to work out
  // an offset.
  EXPECT_EQ(vm.FlushAll(), 1);
  EXPECT_EQ(uint32_t(MEM_totalunused(cls)), vm.GetFreeAtCreation());

  // Stored pages reach auxiliary RAM at the same offset in the VM area.
  unsigned char back[16] = {};
  ARQRequest req;
  uint32_t aramAddr = ARGetBaseAddress() + 0x800000 + uint32_t(HeapAddress(high) - VirtualMemory::kVirtualBase);
  ASSERT_TRUE(ARQPostRequest(&req, 0, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_HIGH, aramAddr, HeapAddress(back),
                             sizeof back, nullptr));
  // Posting only queues the transfer, so the buffer may be read only once the queue is idle.
  ARQHostWaitIdle();
  for (unsigned char b : back) EXPECT_EQ(b, 0x3C);
}

// An asset built in the heap is written back at once, the block staying in use.
TEST(VirtualMemory, StoreAllPagesWritesLiveBlocksBack) {
  mallocinit();
  VirtualMemory& vm = VirtualMemory::GetSingleton();
  auto* block = static_cast<unsigned char*>(vm.Malloc(8192, false));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 8192);
  vm.StoreAllPages();
  EXPECT_EQ(block[8191], 0x5A);
  unsigned char back[16] = {};
  ARQRequest req;
  // Looks 4096 bytes into the 8192-byte block, so storing only its beginning would not pass.
  const uint32_t aramAddr =
      ARGetBaseAddress() + 0x800000 + uint32_t(HeapAddress(block) - VirtualMemory::kVirtualBase) + 4096;
  ASSERT_TRUE(ARQPostRequest(&req, 0, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_HIGH, aramAddr, HeapAddress(back),
                             sizeof back, nullptr));
  ARQHostWaitIdle();
  for (unsigned char b : back) EXPECT_EQ(b, 0x5A);
  ZNK_free(block);
}

TEST(VirtualMemory, ZnkFreeReturnsVmBlocks) {
  VirtualMemory& vm = VirtualMemory::GetSingleton();
  uint32_t cls = vm.GetMemClass();
  // Measured just before the allocation, so the result does not depend on what else the heap
  // holds.
  int32_t before = MEM_totalunused(cls);
  void* p = vm.Malloc(4096, false);
  ZNK_free(p);
  EXPECT_EQ(MEM_totalunused(cls), before);
}

}  // namespace
