// Memory classes: placement, splitting, merging, slack, argument checks, locking.

#include "corelib/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "corelib/lowmem_local.h"

namespace {

// Drives the memory manager through its public calls and then reads its block headers directly to
// see that they still agree. The fixture maps a fresh 64 KB range and builds class 5 in it before
// a test, then removes the class before unmapping. Tests allocate through a small wrapper, and the
// walk in Check compares the address chain, the free list and the reported totals, so it doubles
// as the invariant check after most steps. The last two tests skip the fixture and work on the
// table of classes itself, where state outlives a test and must be cleaned up by hand.
constexpr uint32_t kId = 5;
constexpr uint32_t kRange = 64 * 1024;

uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// A block's 16-byte header lies directly below its data, so this holds only for pointers that an
// allocation returned.
MEMBLOCK* Hdr(const void* data) { return reinterpret_cast<MEMBLOCK*>(A(data) - 16); }

struct Shape {
  int freeBlocks = 0;
  int usedBlocks = 0;
  int64_t freeBytes = 0;  // sum of extent - 16 over the free blocks
};

class MemClass : public ::testing::Test {
 protected:
  // The class record lives inside the range, right behind the low sentinel's 16-byte header, which
  // is why cls_ is base_ + 16.
  void SetUp() override {
    base_ = corelib::LOWMEM_map(kRange);
    ASSERT_NE(base_, nullptr);
    extent_ = MEMCLASS_create(kId, "testclass", base_, kRange, 32, 32, 0, 0, 0, 1);
    ASSERT_GT(extent_, 0);
    cls_ = reinterpret_cast<MEMCLASS*>(static_cast<char*>(base_) + 16);
  }
  // The class goes first because its record and headers are in the memory being unmapped.
  void TearDown() override {
    MEMCLASS_remove(kId);
    corelib::LOWMEM_unmap(base_, kRange);
  }

  // The class id and the placement flags share one argument, so flags must not overlap the id.
  void* Alloc(int32_t size, uint32_t flags = 0, uint32_t align = 0) {
    return MEM_allocalign("test", size, align, 0, kId | flags);
  }

  // Walks the address chain and the free list, checking that they agree; returns the shape.
  Shape Check() {
    Shape s;
    MEMBLOCK* low = cls_->low.get();
    MEMBLOCK* high = cls_->high.get();
    EXPECT_EQ(low->tag, MEM_TAG_SENTINEL);
    EXPECT_EQ(high->tag, MEM_TAG_SENTINEL);
    std::vector<MEMBLOCK*> freeByChain;
    bool prevFree = false;
    for (MEMBLOCK* b = low; b != high; b = b->next.get()) {
      MEMBLOCK* n = b->next.get();
      EXPECT_EQ(n->prev.get(), b);
      EXPECT_GT(A(n), A(b));
      // The flag decides how size is read: a free block stores its whole extent, header included,
      // while a used one stores the bytes requested.
      bool isFree = (b->flags & MEM_FREE) != 0;
      // The low sentinel has its links tested above but is no block of its own, so it is neither
      // counted nor held to the block rules.
      if (b == low) continue;
      EXPECT_FALSE(isFree && prevFree) << "two free blocks side by side";
      prevFree = isFree;
      if (isFree) {
        EXPECT_EQ(b->tag, MEM_TAG_FREE);
        EXPECT_EQ(int64_t(b->size), int64_t(A(n) - A(b)));
        freeByChain.push_back(b);
        ++s.freeBlocks;
        s.freeBytes += int64_t(A(n) - A(b)) - 16;
      } else {
        EXPECT_EQ(b->tag, MEM_TAG_USED);
        // Only an upper bound, since rounding and unsplit remainders may leave slack before the
        // next header.
        EXPECT_LE(A(b) + 16 + b->size, A(n));
        ++s.usedBlocks;
      }
    }
    // The free list holds exactly the free blocks, in address order, both ways round.
    std::vector<MEMBLOCK*> freeByList;
    MEMBLOCK* head = &cls_->freehead.node;
    // The list links are two 32-bit pointers in the first 8 data bytes of a free block, at offsets
    // 16 and 20 from its header.
    auto next = [](MEMBLOCK* b) { return reinterpret_cast<Ptr32<MEMBLOCK>*>(A(b) + 16)->get(); };
    auto prev = [](MEMBLOCK* b) { return reinterpret_cast<Ptr32<MEMBLOCK>*>(A(b) + 20)->get(); };
    // The list is circular through a head node inside the class record, so an empty list is the
    // head pointing at itself.
    for (MEMBLOCK* b = next(head); b != head; b = next(b)) {
      EXPECT_EQ(prev(next(b)), b);
      freeByList.push_back(b);
    }
    EXPECT_EQ(freeByList, freeByChain);
    EXPECT_EQ(MEM_totalunused(kId), s.freeBytes);
    return s;
  }

  void* base_ = nullptr;
  // What creation returned: the span from the first free header to the high sentinel. An empty
  // class must report it again as its largest free block, which makes it the test for complete
  // merging.
  int32_t extent_ = 0;
  MEMCLASS* cls_ = nullptr;
};

TEST_F(MemClass, CreateLaysOutSentinelsRecordAndOneFreeBlock) {
  EXPECT_STREQ(cls_->name, "testcla");  // cut to 7 characters
  EXPECT_EQ(A(cls_->low.get()), A(base_));
  // The sentinel's data is the class record. 16 + 92 = 108, and the next header that puts its data
  // on a multiple of 32 is at 112, so with base_ on such a multiple extent_ is 65536 - 48 - 112 =
  // 65376.
  EXPECT_EQ(cls_->low.get()->size, 92);
  EXPECT_EQ(A(cls_->high.get()), A(base_) + kRange - 48);
  EXPECT_EQ(cls_->high.get()->flags, kId | MEM_SENTINEL | MEM_HIGH);
  MEMBLOCK* first = cls_->low.get()->next.get();
  EXPECT_EQ((A(first) + 16) % 32, 0u);
  EXPECT_EQ(extent_, int32_t(A(cls_->high.get()) - A(first)));
  EXPECT_EQ(MEM_largestunused(kId), extent_);
  Shape s = Check();
  EXPECT_EQ(s.freeBlocks, 1);
  EXPECT_EQ(s.usedBlocks, 0);
}

TEST_F(MemClass, RefusesBadArgumentsWithoutTouchingTheClass) {
  struct Case {
    int32_t size;
    uint32_t align;
    int32_t offset;
    bool ok;
  };
  // In order: an alignment that is no power of two, a negative size, a negative offset, an offset
  // past the end, an offset exactly at the end, and an empty block.
  const Case cases[] = {
      {100, 3, 0, false},   {-1, 0, 0, false},    {100, 0, -1, false},
      {100, 0, 101, false}, {100, 64, 100, true}, {0, 0, 0, true},
  };
  for (const Case& c : cases) {
    int32_t before = MEM_totalunused(kId);
    void* p = MEM_allocalign("t", c.size, c.align, c.offset, kId);
    EXPECT_EQ(p != nullptr, c.ok) << c.size << " " << c.align << " " << c.offset;
    if (p) {
      // Alignment applies to the byte at offset, not to the start of the data. For 64 and 100, p
      // lies 28 bytes past a multiple of 64, as 28 + 100 = 128.
      if (c.align) {
        EXPECT_EQ((A(p) + uint32_t(c.offset)) % c.align, 0u);
      }
      EXPECT_EQ(MEM_size(p), c.size);
      EXPECT_EQ(MEM_free(p), 1);
      Check();
    } else {
      EXPECT_EQ(MEM_totalunused(kId), before);
    }
  }
  EXPECT_EQ(MEM_alloc("t", 16, 33), nullptr);  // no class 33
}

TEST_F(MemClass, DefaultAlignmentIsGranuleOrClassAlignment) {
  void* base = corelib::LOWMEM_map(kRange);
  // Granule 8 and class alignment 128 differ here, unlike in the fixture's class, so the two rules
  // can be told apart.
  ASSERT_NE(MEMCLASS_create(6, "wide", base, kRange, 8, 128, 0, 0, 0, 1), 0);
  for (int i = 0; i < 8; ++i) {
    void* g = MEM_alloc("t", 3, 6);
    void* a = MEM_alloc("t", 3, 6 | MEM_CLASSALIGN);
    EXPECT_EQ(A(g) % 8, 0u);
    EXPECT_EQ(A(a) % 128, 0u);
  }
  MEMCLASS_remove(6);
  corelib::LOWMEM_unmap(base, kRange);
}

TEST_F(MemClass, ZeroSizeBlockTakesEightDataBytes) {
  void* a = Alloc(0);
  void* b = Alloc(0);
  EXPECT_EQ(MEM_size(a), 0);
  // 8 data bytes round up to the 32-byte granule of the next block's data.
  EXPECT_EQ(A(b) - A(a), 32u);
  Check();
}

TEST_F(MemClass, FirstFitTakesTheLowestHoleThatHolds) {
  void* p[6];
  for (auto& x : p) x = Alloc(200);
  // 200 bytes plus a 16-byte header is 216, rounded up to 224.
  MEM_free(p[1]);  // hole of 224 bytes
  MEM_free(p[3]);  // another of the same size
  EXPECT_EQ(Check().freeBlocks, 3);
  void* big = Alloc(400);  // fits in neither hole: goes above the last block
  EXPECT_GT(A(big), A(p[5]));
  // 150 + 16 rounds up to 192 and leaves 32 of the 224, too little for the second request, which
  // must move on to the next hole.
  void* small = Alloc(150);  // the lower hole
  EXPECT_EQ(small, p[1]);
  void* small2 = Alloc(150);
  EXPECT_EQ(small2, p[3]);
  Check();
}

TEST_F(MemClass, HighEndTakesTheHighestBlockThatHolds) {
  void* low = Alloc(1000);
  void* top = Alloc(500, MEM_HIGH);
  // The top block ends right below the high sentinel (within the granule).
  EXPECT_GT(A(top), A(low));
  // With data on multiples of 32 and the sentinel's header 16 bytes below one, 500 bytes need 528
  // and leave 28.
  EXPECT_LE(A(cls_->high.get()) - (A(top) + 500), 32u);
  EXPECT_EQ(A(top) % 32, 0u);
  void* top2 = Alloc(500, MEM_HIGH);
  EXPECT_LT(A(top2), A(top));
  // The remainder stays below: the free block still starts right after `low`.
  Shape s = Check();
  EXPECT_EQ(s.freeBlocks, 1);
  EXPECT_EQ(s.usedBlocks, 3);

  // A hole between the two high blocks that holds a small request is taken first.
  void* mid = Alloc(100, MEM_HIGH);
  MEM_free(top2);
  void* again = Alloc(100, MEM_HIGH);
  EXPECT_GT(A(again), A(mid));
  EXPECT_LT(A(again), A(top));
  Check();
}

TEST_F(MemClass, LargestTakesTheBiggestFreeBlock) {
  void* p[7];
  const int32_t sizes[7] = {100, 300, 100, 900, 100, 500, 100};
  for (int i = 0; i < 7; ++i) p[i] = Alloc(sizes[i]);
  // Without this the free tail would be the largest block and the holes would never be chosen.
  void* fill = Alloc(MEM_largestunused(kId) - 64);  // nearly all of the rest
  ASSERT_NE(fill, nullptr);
  MEM_free(p[1]);
  MEM_free(p[3]);
  MEM_free(p[5]);
  void* first = Alloc(200);
  EXPECT_EQ(first, p[1]);  // first fit
  MEM_free(first);
  void* largest = Alloc(200, MEM_LARGEST);
  EXPECT_EQ(largest, p[3]);
  Check();
}

TEST_F(MemClass, FreeMergesWithBothNeighboursInAnyOrder) {
  // The three orders make a freed block join the one below it, the one above it, and both at once.
  // The guards keep the result apart from other free space.
  for (int order = 0; order < 3; ++order) {
    void* guard0 = Alloc(64);
    void* a = Alloc(200);
    void* b = Alloc(200);
    void* c = Alloc(200);
    void* guard1 = Alloc(64);
    int before = Check().freeBlocks;
    void* seq[3][3] = {{a, b, c}, {c, b, a}, {a, c, b}};
    for (void* x : seq[order]) EXPECT_EQ(MEM_free(x), 1);
    Shape s = Check();
    EXPECT_EQ(s.freeBlocks, before + 1) << "order " << order;
    // The merged block now holds a request as large as the three together.
    void* whole = Alloc(600 + 32);
    EXPECT_EQ(whole, a);
    MEM_free(whole);
    MEM_free(guard0);
    MEM_free(guard1);
    EXPECT_EQ(Check().freeBlocks, 1);
    EXPECT_EQ(MEM_largestunused(kId), extent_);
  }
}

TEST_F(MemClass, SmallRemainderStaysAsSlackAndIsReclaimedOnFree) {
  void* a = Alloc(96);
  void* b = Alloc(96);
  void* c = Alloc(96);
  MEM_free(b);          // a 128-byte hole
  void* d = Alloc(64);  // 128 - 96 = 32 granule-rounded bytes left: not worth a block
  EXPECT_EQ(d, b);
  EXPECT_EQ(Check().freeBlocks, 1);
  EXPECT_EQ(A(Hdr(d)->next.get()), A(Hdr(c)));
  // Freeing c moves its header down to the end of d's data, taking the slack back.
  MEM_free(c);
  MEMBLOCK* after = Hdr(d)->next.get();
  EXPECT_EQ(A(after), A(d) + 64);
  EXPECT_EQ(after->tag, MEM_TAG_FREE);
  Check();
  MEM_free(a);
  MEM_free(d);
  EXPECT_EQ(MEM_largestunused(kId), extent_);
}

TEST_F(MemClass, BadFreesAreRefusedAndChangeNothing) {
  void* a = Alloc(100);
  int32_t before = MEM_totalunused(kId);
  int foreign;
  EXPECT_EQ(MEM_free(&foreign), 0);
  // A pointer into the middle of a block is refused just like one from outside the class.
  EXPECT_EQ(MEM_free(static_cast<char*>(a) + 40), 0);
  EXPECT_EQ(MEM_free(a), 1);
  EXPECT_EQ(MEM_free(a), 0);  // twice
  // Null counts as a successful free, unlike the refused pointers above.
  EXPECT_EQ(MEM_free(nullptr), 1);
  EXPECT_GT(MEM_totalunused(kId), before);
  // -1 marks a pointer that is no allocated block, since 0 is a valid size.
  EXPECT_EQ(MEM_size(a), -1);
  Check();
}

TEST_F(MemClass, FreeOfARemovedClassReturnsZero) {
  void* a = Alloc(100);
  MEMCLASS_remove(kId);
  EXPECT_EQ(MEM_free(a), 0);
  EXPECT_EQ(MEMCLASS_remove(kId), 0);
  ASSERT_GT(MEMCLASS_create(kId, "again", base_, kRange, 32, 32, 0, 0, 0, 1), 0);
}

TEST_F(MemClass, PurgeFreesEveryAllocatedBlock) {
  void* keep[20];
  // Every third block comes from the high end, and every fourth is freed below, so the purge meets
  // free and used blocks mixed at both ends.
  for (int i = 0; i < 20; ++i) keep[i] = Alloc(50 + 37 * i, i % 3 ? 0u : uint32_t(MEM_HIGH));
  for (int i = 0; i < 20; i += 4) MEM_free(keep[i]);
  EXPECT_EQ(MEMCLASS_purge(kId), 1);
  Shape s = Check();
  EXPECT_EQ(s.usedBlocks, 0);
  EXPECT_EQ(MEM_largestunused(kId), extent_);
}

TEST_F(MemClass, FailCallbackCanMakeRoomForARetry) {
  // The callback lambda captures nothing, so it reaches its state through statics, which are set
  // anew below for repeated runs.
  static void* s_victim;
  static int s_calls;
  // Leaves under 200 bytes, so the request for 1000 must fail first. Returning 1 asks for another
  // try, 0 gives up.
  s_victim = Alloc(extent_ - 200);
  s_calls = 0;
  MEM_allocfailcallback = [](int, int32_t, uint32_t) {
    ++s_calls;
    if (!s_victim) return 0;
    MEM_free(s_victim);
    s_victim = nullptr;
    return 1;
  };
  void* p = Alloc(1000);
  MEM_allocfailcallback = nullptr;
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(s_calls, 1);
  // extent_ counts a header, so a request of that size could not fit even in an empty class.
  EXPECT_EQ(Alloc(extent_), nullptr);  // no callback: plain failure
}

TEST_F(MemClass, ObserversSeeTheLabelAndTheResult) {
  static std::vector<Vantmem::AllocFreeRecord> s_seen;
  s_seen.clear();
  // Records are copied because they are examined after the calls return. One allocation and one
  // free give four: before and after each, with data still null in the first.
  for (auto& cb : Vantmem::gAllocFreeCallbacks) cb = [](Vantmem::AllocFreeRecord* r) { s_seen.push_back(*r); };
  void* p = MEM_allocalign("level.cpp:12", 40, 64, 0, kId);
  MEM_free(p);
  // Cleared before the ASSERT, which would leave the test with the callbacks still set.
  for (auto& cb : Vantmem::gAllocFreeCallbacks) cb = nullptr;
  ASSERT_EQ(s_seen.size(), 4u);
  EXPECT_STREQ(s_seen[0].label, "level.cpp:12");
  EXPECT_EQ(s_seen[0].data, nullptr);
  EXPECT_EQ(s_seen[1].data, p);
  EXPECT_EQ(s_seen[1].alignment, 64u);
  EXPECT_EQ(s_seen[1].size, 40);
  EXPECT_EQ(s_seen[2].label, nullptr);
  EXPECT_EQ(s_seen[3].data, p);
}

TEST_F(MemClass, TwoThreadsAllocateAndFreeConcurrently) {
  // Each thread fills its blocks with its own seed, so overlapping blocks would show up as a wrong
  // first byte. At most 41 blocks of up to 352 bytes per thread stay well within the range.
  auto worker = [this](int seed) {
    std::vector<void*> held;
    for (int i = 0; i < 4000; ++i) {
      int32_t size = 8 + (i * 131 + seed * 17) % 300;
      void* p = Alloc(size, (i + seed) % 4 == 0 ? uint32_t(MEM_HIGH) : 0u);
      if (p) {
        std::memset(p, seed, size_t(size));
        held.push_back(p);
      }
      if (held.size() > 40) {
        void* q = held[size_t(i) % held.size()];
        EXPECT_EQ(static_cast<unsigned char*>(q)[0], seed);
        MEM_free(q);
        held.erase(held.begin() + long(size_t(i) % held.size()));
      }
    }
    for (void* q : held) MEM_free(q);
  };
  std::thread t1(worker, 1);
  std::thread t2(worker, 2);
  t1.join();
  t2.join();
  // Check follows the links without a lock, so it may run only after both joins.
  EXPECT_EQ(Check().usedBlocks, 0);
  EXPECT_EQ(MEM_largestunused(kId), extent_);
}

TEST(MemClassTable, GetFreeAndRestore) {
  MEM_restore();
  EXPECT_EQ(MEMCLASS_getfree(), 2u);
  std::vector<void*> ranges;
  for (uint32_t id = 0; id < MEM_MAXCLASSES; ++id) {
    void* base = corelib::LOWMEM_map(4096);
    ranges.push_back(base);
    ASSERT_GT(MEMCLASS_create(id, "c", base, 4096, 32, 32, 0, 0, 0, 1), 0);
  }
  // With ids 0 to 63 all taken, the answer is 64, one past the last.
  EXPECT_EQ(MEMCLASS_getfree(), 64u);
  MEMCLASS_remove(7);
  EXPECT_EQ(MEMCLASS_getfree(), 7u);
  MEM_restore();
  EXPECT_EQ(MEMCLASS_getfree(), 2u);
  // The restore dropped the others but not class 63, so it needs its own removal before its range
  // is unmapped.
  EXPECT_NE(MEM_alloc("t", 10, 63), nullptr);  // 63 survives a restore
  MEMCLASS_remove(63);
  for (void* r : ranges) corelib::LOWMEM_unmap(r, 4096);
}

TEST(MemClassTable, CreateRefusesUnusableRanges) {
  void* base = corelib::LOWMEM_map(4096);
  // 100 bytes cannot even hold the low sentinel and class record, which take 108. The next two
  // fail on a granule that is no power of two and on a null base.
  EXPECT_EQ(MEMCLASS_create(9, "x", base, 100, 32, 32, 0, 0, 0, 1), 0);
  EXPECT_EQ(MEMCLASS_create(9, "x", base, 4096, 24, 32, 0, 0, 0, 1), 0);
  EXPECT_EQ(MEMCLASS_create(9, "x", nullptr, 4096, 32, 32, 0, 0, 0, 1), 0);
  EXPECT_EQ(MEMCLASS_getfree(), 2u);
  corelib::LOWMEM_unmap(base, 4096);
}

}  // namespace
