// The allocators built on the allocation API: MemPool, QuickMallocHeap, the node allocators
// and the list base.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "system/alloc.h"
#include "system/dornal_alloc.h"
#include "system/dornal_list.h"
#include "system/mempool_local.h"
#include "system/quickmalloc.h"

namespace {

// Checks the fixed-size pool, the bump heap, the two node allocators and the linked-list base by
// the addresses and counts they give back. The allocator tests drain a small capacity, free or
// reset, and allocate again to see which memory returns. Addresses are compared as integers, so
// gaps and alignment can be worked out directly. The list test links nodes from its own stack,
// which the list hands to an operator when they are removed.
uintptr_t SmallAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(MemPool, RoundsSizeAndCountAndHandsOutInAddressOrder) {
  struct Case {
    uint32_t size, count, wantSize, wantCount;
  };
  // Sizes go up to 4, 8, 16, 32 or 256, and counts to a multiple of 32: 9 bytes become 16, 33
  // blocks become 64, while 256 and 800 already fit.
  const Case cases[] = {{3, 1, 4, 32},   {5, 32, 8, 32},   {8, 33, 8, 64},
                        {9, 64, 16, 64}, {17, 40, 32, 64}, {256, 800, 256, 800}};
  for (const Case& c : cases) {
    MemPool pool;
    ASSERT_TRUE(pool.Create(c.size, c.count));
    EXPECT_EQ(pool.BlockSize(), c.wantSize);
    EXPECT_EQ(pool.BlockCount(), c.wantCount);
    std::vector<void*> got;
    while (void* p = pool.Alloc()) got.push_back(p);
    ASSERT_EQ(got.size(), c.wantCount);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(SmallAddress(got[i]) - SmallAddress(got[i - 1]), c.wantSize);
    EXPECT_EQ(pool.InUse(), c.wantCount);
    // The pool is full here, so the block just freed is the only one Alloc can return.
    pool.Free(got[5]);
    EXPECT_EQ(pool.Alloc(), got[5]);
    // Reset takes back blocks that were never freed, after which handing out starts at the lowest
    // address again.
    pool.Reset();
    EXPECT_EQ(pool.InUse(), 0u);
    EXPECT_EQ(pool.Alloc(), got[0]);
  }
}

TEST(MemPool, RefusesForeignAndRepeatedFrees) {
  MemPool pool;
  ASSERT_TRUE(pool.Create(16, 32));
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  int local;
  pool.Free(nullptr);
  pool.Free(&local);
  // An address inside the pool but not at the start of a block must be ignored too.
  pool.Free(static_cast<char*>(b) + 4);
  pool.Free(a);
  pool.Free(a);
  // Only b is still out: the second free of a must not lower the count again.
  EXPECT_EQ(pool.InUse(), 1u);
  EXPECT_EQ(pool.Alloc(), a);
  // Had the repeated free listed a twice, this call would return it a second time.
  EXPECT_NE(pool.Alloc(), a);
}

TEST(QuickMallocHeap, BumpsWithAlignmentAndStopsAtCapacity) {
  QuickMallocHeap heap(256);
  auto* a = static_cast<unsigned char*>(heap.Alloc(3, 1));
  ASSERT_NE(a, nullptr);
  void* b = heap.Alloc(10, 16);
  // The start of the buffer need not be aligned. If a ends in hex 0, then a + 3 rounds up to a +
  // 16, 26 bytes are used and 230 remain.
  EXPECT_EQ(SmallAddress(b), (SmallAddress(a) + 3 + 15) & ~uintptr_t(15));
  // An alignment of 3 is no power of two. The refusal must take no space, or the exact fill below
  // would fail.
  EXPECT_EQ(heap.Alloc(1, 3), nullptr);
  size_t used = SmallAddress(b) + 10 - SmallAddress(a);
  EXPECT_NE(heap.Alloc(uint32_t(256 - used), 1), nullptr);  // exactly fills the buffer
  EXPECT_EQ(heap.Alloc(1, 1), nullptr);
  // A request for zero bytes succeeds even on a full heap and gives the end address, not null.
  EXPECT_EQ(heap.Alloc(0, 1), a + 256);
}

struct Node {
  uint32_t a, b, c;
};

TEST(StaticAllocator, HandsOutItsCapacityThenRefuses) {
  dornal_std::static_allocator<Node> alloc;
  EXPECT_EQ(alloc.allocate(), nullptr);  // no size set: empty list, nothing read
  alloc.set_size(3);
  std::set<void*> got;
  for (int i = 0; i < 3; ++i) got.insert(alloc.allocate());
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(alloc.allocate(), nullptr);
  EXPECT_EQ(alloc.in_use(), 3u);
  void* one = *got.begin();
  alloc.deallocate(one);
  Node local;
  // A node from outside is ignored, so the count drops only for the real one.
  alloc.deallocate(&local);
  EXPECT_EQ(alloc.in_use(), 2u);
  EXPECT_EQ(alloc.allocate(), one);
  // Resizing to zero is done while three nodes are still out, and their count does not hold it
  // back.
  alloc.set_size(0);
  EXPECT_EQ(alloc.capacity(), 0u);
  EXPECT_EQ(alloc.allocate(), nullptr);
}

TEST(GrowingAllocator, AddsBlocksAndFreesThemWhenEmpty) {
  dornal_std::growing_allocator<Node> alloc(4);
  std::vector<void*> got;
  for (int i = 0; i < 5; ++i) got.push_back(alloc.allocate());
  // Blocks hold 4 nodes, so the fifth allocation adds a second block and capacity goes from 4 to
  // 8.
  EXPECT_EQ(alloc.capacity(), 8u);
  EXPECT_EQ(std::set<void*>(got.begin(), got.end()).size(), 5u);
  // Overwrites the start of each live node, so the frees below cannot depend on anything kept
  // there.
  for (void* p : got) static_cast<Node*>(p)->a = 0x12345678;
  for (void* p : got) alloc.deallocate(p);
  EXPECT_EQ(alloc.capacity(), 0u);
  EXPECT_NE(alloc.allocate(), nullptr);
  EXPECT_EQ(alloc.capacity(), 4u);
}

TEST(GrowingAllocator, FreeMemoryCanKeepTheFirstBlock) {
  dornal_std::growing_allocator<Node> alloc(2);
  void* first = alloc.allocate();
  for (int i = 0; i < 4; ++i) alloc.allocate();
  // Five nodes at 2 per block need three blocks, which makes 6.
  EXPECT_EQ(alloc.capacity(), 6u);
  // All five nodes are still out. They are given up together, so none of the old pointers may be
  // freed afterwards.
  alloc.free_memory(dornal_std::internal::growing_allocator_base::kKeepOneBlock);
  EXPECT_EQ(alloc.capacity(), 2u);
  EXPECT_EQ(alloc.in_use(), 0u);
  std::set<void*> again = {alloc.allocate(), alloc.allocate()};
  // The kept block has just two nodes, so if it is the original one, first must be among them.
  EXPECT_TRUE(again.count(first));
  EXPECT_EQ(alloc.capacity(), 2u);
  Node local;
  alloc.deallocate(&local);  // refused
  EXPECT_EQ(alloc.in_use(), 2u);
}

struct ListedItem : dornal_std::internal::list_node_base {
  int value;
};

// Records values in the order the list passes nodes over. It deletes nothing, because the nodes
// live on the test's stack.
struct Collect : dornal_std::internal::list_base::node_operator {
  std::vector<int> seen;
  void apply(dornal_std::internal::list_node_base* n) override { seen.push_back(static_cast<ListedItem*>(n)->value); }
};

struct List : dornal_std::internal::list_base {
  std::vector<int> Values() {
    std::vector<int> v;
    // The list is circular: the walk starts after the sentinel and ends on reaching it, so the
    // sentinel is never cast to an item.
    for (auto* n = m_sentinel.next; n != &m_sentinel; n = n->next) v.push_back(static_cast<ListedItem*>(n)->value);
    return v;
  }
};

TEST(ListBase, InsertEraseAndClear) {
  List list;
  ListedItem items[4];
  for (int i = 0; i < 4; ++i) items[i].value = i;
  list.do_insert(list.sentinel(), &items[0]);
  list.do_insert(list.sentinel(), &items[2]);
  // Insertion goes before the given node, and before the sentinel means at the end. The order
  // grows as 0, then 0 2, then 0 1 2, then 3 0 1 2.
  list.do_insert(&items[2], &items[1]);
  list.do_insert(&items[0], &items[3]);
  EXPECT_EQ(list.Values(), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(list.size(), 4u);
  Collect op;
  list.do_erase(op, &items[0]);
  list.do_erase(op, list.sentinel());  // refused
  EXPECT_EQ(list.Values(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(list.size(), 3u);
  dornal_std::internal::list_base::do_clear(op, list.sentinel()->next, &items[2]);
  // The 0 comes from the erase. The clear covers 3 and 1 and stops before its end node, 2.
  EXPECT_EQ(op.seen, (std::vector<int>{0, 3, 1}));
}

}  // namespace
