// The labelled allocation API: pool routing, large-block flags, zero fill, realloc, labels and
// class ids per thread, out of memory, concurrent use.

#include "system/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corelib/mem.h"
#include "platform/os/os_host.h"
#include "system/alloc_local.h"
#include "system/vmheap.h"

namespace {

uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Steps back 16 bytes to the header in front of a core memory manager block; the tests read it
// only for requests that went past the small pools.
const MEMBLOCK* Hdr(const void* p) { return reinterpret_cast<const MEMBLOCK*>(A(p) - 16); }

// Asks the pools in index order and gives the owner's index; -1 means that no small pool owns the
// address, as with a core block.
int PoolOf(const void* p) {
  for (int i = 0; i < kNumSmallPools; ++i)
    if (g_smallPool[i].Owns(p)) return i;
  return -1;
}

// Records the label of every request that reaches the core memory manager.
std::vector<std::string> g_labels;
// A null label is stored as text because a std::string must not be built from a null pointer.
void RecordLabel(Vantmem::AllocFreeRecord* r) { g_labels.push_back(r->label ? r->label : "(null)"); }

// Hooks the core manager's allocation callback for the lifetime of the object. The hook is global,
// so the destructor has to clear it or later tests would keep adding to g_labels.
struct LabelRecorder {
  LabelRecorder() {
    mallocinit();  // the set-up's own allocations are not the test's
    g_labels.clear();
    Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = RecordLabel;
  }
  ~LabelRecorder() { Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = nullptr; }
};

TEST(ZnkAlloc, RoutesBySize) {
  struct Case {
    size_t size;
    int pool;  // -1: core memory manager
  };
  // The sizes sit on both sides of the limits: 16 still fits pool 0 and 17 moves to pool 1, 256 is
  // the last pooled size and 257 goes to the core. Size 0 must still give a real block.
  const Case cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {33, 2}, {100, 3}, {256, 4}, {257, -1}};
  for (const Case& c : cases) {
    void* p = ZNK_alloc("test", c.size, ZNK_ALLOC_STD);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PoolOf(p), c.pool) << c.size;
    if (c.pool < 0) {
      EXPECT_EQ(A(p) % 32, 0u);
      // The caller passed only the standard flag, so the high-end flag was added by ZNK_alloc.
      EXPECT_EQ(Hdr(p)->flags & 0xFFF, ZNK_ALLOC_STD | ZNK_ALLOC_HIGH);  // class 0, high end
      EXPECT_EQ(MEM_size(p), int32_t(c.size));
    } else {
      EXPECT_EQ(A(p) % (c.pool == 0 ? 16 : 32), 0u);
    }
    ZNK_free(p);
  }
}

// At 300 bytes both requests are too large for the pools. The low block's header must show neither
// the keep-low flag nor the high-end one, and its address must lie below the other's.
TEST(ZnkAlloc, KeepLowFlagStaysLowAndIsNotPassedOn) {
  void* low = ZNK_alloc("test", 300, ZNK_ALLOC_STD | ZNK_ALLOC_KEEPLOW);
  void* high = ZNK_alloc("test", 300, ZNK_ALLOC_STD);
  EXPECT_EQ(Hdr(low)->flags & 0xFFF, ZNK_ALLOC_STD);
  EXPECT_LT(A(low), A(high));
  ZNK_free(low);
  ZNK_free(high);
}

TEST(ZnkAlloc, BlocksComeBackZeroFilled) {
  for (size_t size : {size_t(24), size_t(200), size_t(5000)}) {
    auto* p = static_cast<unsigned char*>(ZNK_alloc("test", size, 0));
    // Dirties the block first; otherwise the zero check below could pass on memory that was never
    // written.
    std::memset(p, 0xAB, size);
    ZNK_free(p);
    auto* q = static_cast<unsigned char*>(ZNK_alloc("test", size, 0));
    EXPECT_EQ(q, p) << "the freed block is the next one handed out";
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(q[i], 0) << size << " byte " << i;
    ZNK_free(q);
  }
}

TEST(ZnkAlloc, ExhaustedPoolFallsToTheNextLargerThenToTheCore) {
  // One round trip before the pool counters are read, so that any set-up done on first use is
  // already behind.
  ZNK_free(ZNK_alloc("init", 1, 0));
  std::vector<void*> held;
  MemPool& pool16 = g_smallPool[0];
  while (pool16.InUse() < pool16.BlockCount()) held.push_back(ZNK_alloc("fill", 10, 0));
  void* p = ZNK_alloc("test", 10, 0);
  EXPECT_EQ(PoolOf(p), 1);
  // This is the last pool, so once it is full a 200-byte request has no larger pool to try and
  // must reach the core.
  MemPool& pool256 = g_smallPool[4];
  std::vector<void*> big;
  while (pool256.InUse() < pool256.BlockCount()) big.push_back(ZNK_alloc("fill", 200, 0));
  void* q = ZNK_alloc("test", 200, 0);
  EXPECT_EQ(PoolOf(q), -1);
  EXPECT_EQ(Hdr(q)->flags & ZNK_ALLOC_HIGH, 0u) << "a small request gets no high-end flag";
  for (void* x : held) ZNK_free(x);
  for (void* x : big) ZNK_free(x);
  ZNK_free(p);
  ZNK_free(q);
  // Zero is expected, not just the starting count, so nothing else may still hold a block of this
  // pool, including blocks from earlier tests.
  EXPECT_EQ(pool16.InUse(), 0u);
}

TEST(ZnkAlloc, AlignedRequests) {
  struct Case {
    size_t size;
    uint32_t align;
  };
  // Covers an alignment larger than the size (1000 at 4096) as well as a small one (300 at 8).
  for (Case c : {Case{20, 16}, Case{20, 64}, Case{100, 128}, Case{1000, 4096}, Case{300, 8}}) {
    void* p = ZNK_allocalign("test", c.size, c.align, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(A(p) % c.align, 0u) << c.size << " @" << c.align;
    ZNK_free(p);
  }
}

TEST(ZnkRealloc, KeepsContentsGrowingAndShrinking) {
  const size_t steps[] = {10, 100, 1000, 300, 40, 8};
  unsigned char* p = static_cast<unsigned char*>(ZNK_realloc("test", nullptr, steps[0], 0));
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < steps[0]; ++i) p[i] = uint8_t(i * 7 + 1);
  // The smallest size so far, which bounds what can be compared: it stays 10 up to the 40-byte
  // step and drops to 8 at the last. Bytes past the first 10 are never written by the test.
  size_t kept = steps[0];
  for (size_t s : steps) {
    p = static_cast<unsigned char*>(ZNK_realloc("test", p, s, 0));
    ASSERT_NE(p, nullptr);
    if (s < kept) kept = s;
    for (size_t i = 0; i < kept; ++i) ASSERT_EQ(p[i], uint8_t(i * 7 + 1)) << "size " << s;
  }
  ZNK_free(p);
}

TEST(ZnkRealloc, SameSizeKeepsTheBlockAndFailureKeepsTheOld) {
  void* p = ZNK_alloc("test", 400, 0);
  std::memset(p, 0x5A, 400);
  EXPECT_EQ(ZNK_realloc("test", p, 400, 0), p);
  void* pool = ZNK_alloc("test", 20, 0);
  EXPECT_EQ(ZNK_realloc("test", pool, 32, 0), pool);  // the pool block is 32 bytes
  // 200 MiB cannot be met. The null result leaves p with the caller, so its last byte and size are
  // checked and it is still freed below.
  EXPECT_EQ(ZNK_realloc("test", p, 200u * 1024 * 1024, 0), nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[399], 0x5A);
  EXPECT_EQ(MEM_size(p), 400);
  ZNK_free(p);
  ZNK_free(pool);
}

TEST(ZnkAlloc, OutOfMemoryReturnsNullWithAMessage) {
  // The messages are looked for on stderr, so verbose output is on only while the two failing
  // requests run.
  OSHostSetVerbose(true);
  testing::internal::CaptureStderr();
  void* p = ZNK_alloc("test", 100u * 1024 * 1024, 0);
  void* q = ZNK_allocalign("test", 100u * 1024 * 1024, 64, 0);
  std::string err = testing::internal::GetCapturedStderr();
  OSHostSetVerbose(false);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(q, nullptr);
  EXPECT_NE(err.find("MEMORY ALLOCATION ERROR: MEM_alloc failed for 104857600 bytes. Out of "
                     "memory?: Largest unused == "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("MEM_allocalign failed for 104857600 bytes"), std::string::npos);
}

// Covers null, a stack address, a second free and a pointer inside a block. The count was taken
// with p live, so after two frees it may be lower by one only.
TEST(ZnkAlloc, BadFreesAreRefused) {
  int local = 0;
  ZNK_free(nullptr);
  ZNK_free(&local);
  void* p = ZNK_alloc("test", 40, 0);
  int pool = PoolOf(p);
  uint32_t inUse = g_smallPool[pool].InUse();
  ZNK_free(p);
  ZNK_free(p);  // twice
  EXPECT_EQ(g_smallPool[pool].InUse(), inUse - 1);
  ZNK_free(static_cast<char*>(p) + 4);
  EXPECT_EQ(ZNK_realloc("test", &local, 10, 0), nullptr);
}

TEST(ZnkLabels, CurrentLabelIsUsedAndRestoredAfterALabelledSection) {
  LabelRecorder rec;
  EXPECT_EQ(ZNK_getallocid(), nullptr);
  const char* before = ZNK_getallocid();
  ZNK_setallocid("level/load.cpp:40");
  // 1000 bytes is past the pool limit, so the request reaches the core, where the recorder's hook
  // sits.
  void* a = ZNK_alloc(nullptr, 1000, 0);
  void* b = ZNK_alloc("explicit.cpp:7", 1000, 0);
  ZNK_setallocid(before);
  void* c = ZNK_alloc(nullptr, 1000, 0);
  ASSERT_EQ(g_labels.size(), 3u);
  EXPECT_EQ(g_labels[0], "level/load.cpp:40");
  EXPECT_EQ(g_labels[1], "explicit.cpp:7");
  EXPECT_EQ(g_labels[2], "(null)");
  EXPECT_EQ(ZNK_getallocid(), nullptr);
  for (void* p : {a, b, c}) ZNK_free(p);
}

TEST(ZnkLabels, LabelAndClassIdBelongToTheThread) {
  ZNK_setallocid("main.cpp:1");
  uint32_t vm = VirtualMemory::GetSingleton().GetMemClass();
  ASSERT_GE(vm, 2u);
  // Setting a class id returns the previous one, which is put back below so that later allocations
  // on this thread leave the virtual-memory heap.
  uint32_t prev = ZNK_setclassid(vm);
  EXPECT_EQ(prev, 0u);
  const char* seen = "unset";
  void* other = nullptr;
  std::thread t([&] {
    seen = ZNK_getallocid();
    other = ZNK_alloc("thread", 1000, 0);
  });
  // The join must come before seen and other are read, since the new thread writes them.
  t.join();
  void* mine = ZNK_alloc("main", 1000, 0);
  EXPECT_EQ(ZNK_setclassid(prev), vm);
  ZNK_setallocid(nullptr);
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(Hdr(other)->flags & MEM_CLASSMASK, 0u);
  EXPECT_EQ(Hdr(mine)->flags & MEM_CLASSMASK, vm);
  EXPECT_GE(A(mine), VirtualMemory::kVirtualBase);
  ZNK_free(mine);
  ZNK_free(other);
}

TEST(ZnkAlloc, TwoThreadsAllocateAndFreeTogether) {
  ZNK_free(ZNK_alloc("init", 1, 0));
  int32_t freeBefore = MEM_totalunused(0);
  uint32_t poolsBefore[kNumSmallPools];
  // Snapshots rather than zeros, as blocks from before this test may still be live.
  for (int i = 0; i < kNumSmallPools; ++i) poolsBefore[i] = g_smallPool[i].InUse();
  auto worker = [](int seed) {
    ZNK_setallocid(seed == 1 ? "one" : "two");
    std::vector<std::pair<unsigned char*, size_t>> held;
    for (int i = 0; i < 20000; ++i) {
      // Every fifth request can be up to 2999 bytes and the others stay below 256, so both the
      // pools and the core are contended.
      size_t size = size_t((i * 97 + seed * 31) % (i % 5 == 0 ? 3000 : 256));
      auto* p = static_cast<unsigned char*>(ZNK_alloc(nullptr, size, 0));
      ASSERT_NE(p, nullptr);
      for (size_t k = 0; k < size; ++k) ASSERT_EQ(p[k], 0);
      // Each thread fills with its own seed, so a block handed to both would show the other's
      // value when checked.
      std::memset(p, seed, size);
      held.emplace_back(p, size);
      if (held.size() > 64) {
        // The pair is copied out, so q and n stay valid after the erase. The erase computes the
        // same index because the size has not changed yet.
        auto [q, n] = held[size_t(i * 13) % held.size()];
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(q[k], seed);
        held.erase(held.begin() + long(size_t(i * 13) % held.size()));
        if (i % 3 == 0) {
          q = static_cast<unsigned char*>(ZNK_realloc(nullptr, q, n + 50, 0));
          // Records the old n, not n + 50, because only the first n bytes carry the seed. Putting
          // the block back makes held grow by one on each such turn.
          held.emplace_back(q, n);
        } else {
          ZNK_free(q);
        }
      }
      ASSERT_STREQ(ZNK_getallocid(), seed == 1 ? "one" : "two");
    }
    for (auto [q, n] : held) ZNK_free(q);
  };
  std::thread t1(worker, 1);
  std::thread t2(worker, 2);
  t1.join();
  t2.join();
  for (int i = 0; i < kNumSmallPools; ++i) EXPECT_EQ(g_smallPool[i].InUse(), poolsBefore[i]);
  // Freeing can only give back slack that older blocks held, never lose memory.
  EXPECT_GE(MEM_totalunused(0), freeBefore);
}

TEST(ZnkIntfill, FillsWholeWords) {
  uint32_t buf[4] = {1, 1, 1, 1};
  // 11 bytes hold two whole words (11 / 4 = 2); the 3 left over are not written, and the result
  // points just past the last word filled.
  void* end = ZNK_intfill(buf, 11, 0xDEADBEEF);
  EXPECT_EQ(end, &buf[2]);
  EXPECT_EQ(buf[0], 0xDEADBEEFu);
  EXPECT_EQ(buf[1], 0xDEADBEEFu);
  EXPECT_EQ(buf[2], 1u);
}

}  // namespace
