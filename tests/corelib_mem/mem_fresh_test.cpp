// Cleared blocks from a class made over fresh pages: every block reads as zero whatever was
// written before it, and bytes nobody has written are left alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "corelib/lowmem_local.h"
#include "corelib/mem.h"

namespace {

constexpr uint32_t kFreshId = 6;
constexpr uint32_t kFreshRange = 256 * 1024;

// Writes into a free block, which the checked build keeps out of bounds.
__attribute__((no_sanitize("address"))) void PokeFreeByte(unsigned char* p, unsigned char value) {
  *reinterpret_cast<volatile unsigned char*>(p) = value;
}

class FreshClass : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = static_cast<unsigned char*>(corelib::LOWMEM_map(kFreshRange));
    ASSERT_NE(base_, nullptr);
    ASSERT_GT(MEMCLASS_create(kFreshId, "fresh", base_, kFreshRange, 32, 32, 0, 0, 0, 1), 0);
  }
  void TearDown() override {
    MEMCLASS_remove(kFreshId);
    corelib::LOWMEM_unmap(base_, kFreshRange);
  }
  unsigned char* Cleared(int32_t size, uint32_t flags = 0, uint32_t align = 0) {
    return static_cast<unsigned char*>(MEM_allocaligncleared("test", size, align, 0, kFreshId | flags));
  }
  static bool AllZero(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (p[i] != 0) return false;
    return true;
  }

  unsigned char* base_ = nullptr;
};

// Random sizes, ends and alignments, every block filled once it is had and some freed again: each
// cleared block still reads as zero, over memory used before and over the headers and links the
// manager wrote.
TEST_F(FreshClass, EveryClearedBlockReadsZeroAfterMixedUse) {
  for (bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "marked fresh" : "not marked");
    MEMCLASS_remove(kFreshId);
    ASSERT_GT(MEMCLASS_create(kFreshId, "fresh", base_, kFreshRange, 32, 32, 0, 0, 0, 1), 0);
    if (fresh) MEMCLASS_markfresh(kFreshId);
    std::mt19937 rng(191);
    const uint32_t kFlags[] = {0, MEM_HIGH, MEM_LARGEST};
    const uint32_t kAligns[] = {0, 64, 256};
    struct Held {
      unsigned char* p;
      int32_t size;
    };
    std::vector<Held> held;
    for (int op = 0; op < 3000; ++op) {
      if (!held.empty() && rng() % 3 == 0) {
        const size_t k = rng() % held.size();
        ASSERT_EQ(MEM_free(held[k].p), 1);
        held.erase(held.begin() + std::ptrdiff_t(k));
        continue;
      }
      const int32_t size = int32_t(rng() % 4000);
      unsigned char* p = Cleared(size, kFlags[rng() % 3], kAligns[rng() % 3]);
      if (!p) {
        for (const Held& h : held) MEM_free(h.p);
        held.clear();
        continue;
      }
      ASSERT_TRUE(AllZero(p, size_t(size))) << "op " << op << " size " << size;
      std::memset(p, 0xA5, size_t(size));
      held.push_back({p, size});
    }
    for (const Held& h : held) MEM_free(h.p);
    ASSERT_EQ(MEMCLASS_purge(kFreshId), 1);
  }
}

// A marked class leaves the bytes nobody wrote untouched; an unmarked one, or one marked after it
// has handed out a block, clears every byte it hands out.
TEST_F(FreshClass, OnlyBytesWrittenBeforeAreCleared) {
  const struct {
    const char* what;
    bool mark;
    bool allocFirst;
    bool cleared;
  } kCases[] = {{"marked", true, false, false}, {"unmarked", false, false, true}, {"marked late", true, true, true}};
  for (const auto& c : kCases) {
    MEMCLASS_remove(kFreshId);
    ASSERT_GT(MEMCLASS_create(kFreshId, "fresh", base_, kFreshRange, 32, 32, 0, 0, 0, 1), 0);
    unsigned char* first = c.allocFirst ? Cleared(100, MEM_HIGH) : nullptr;
    if (c.mark) MEMCLASS_markfresh(kFreshId);
    // A stray byte where the manager has handed nothing out: a fresh class trusts it is zero.
    unsigned char* stray = base_ + kFreshRange - kFreshRange / 8;
    PokeFreeByte(stray, 0x5A);
    unsigned char* p = Cleared(kFreshRange / 4, MEM_HIGH);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(stray >= p && stray < p + kFreshRange / 4) << c.what;
    EXPECT_EQ(*stray, c.cleared ? 0 : 0x5A) << c.what;
    *stray = 0;
    // Used bytes are cleared in every case.
    std::memset(p, 0xA5, kFreshRange / 4);
    MEM_free(p);
    unsigned char* again = Cleared(kFreshRange / 4 + 64, MEM_HIGH);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(AllZero(again, kFreshRange / 4 + 64)) << c.what;
    MEM_free(again);
    MEM_free(first);
  }
}

}  // namespace
