// The carriers' and volumes' pool sizes, and the pool's refusal of foreign or freed elements.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_script/bsutilallocator_local.h"

namespace {

TEST(ObjectPools, MemoryRequirementsFollowTheElementLayout) {
  struct Case {
    uint32_t size, count, alignment, bytes;
  };
  // Destructable and soldier carriers and 16-aligned volumes as laid out in the scripting memory.
  const Case cases[] = {{40, 200, 0, 8816}, {36, 75, 0, 3008}, {80, 450, 16, 43216}};
  for (const Case& c : cases)
    EXPECT_EQ(BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(c.size, c.count, c.alignment), c.bytes)
        << c.size;
}

TEST(ObjectPools, ElementsAreHandedOutOnceAndTakenBackOnce) {
  std::vector<uint8_t> memory(BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(36, 3, 0));
  BSUtilObjectInstanceMemoryAllocator pool;
  ASSERT_TRUE(pool.Init(memory.data(), uint32_t(memory.size()), 36, 3, 0));
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  void* c = pool.Alloc();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(pool.Alloc(), nullptr);
  pool.Free(b);
  pool.Free(b);  // refused
  int local = 0;
  pool.Free(&local);  // refused
  EXPECT_EQ(pool.GetNumUsed(), 2u);
  EXPECT_EQ(pool.Alloc(), b);
  EXPECT_EQ(pool.Alloc(), nullptr);
}

// Too small a block, one smaller than the step to the alignment, or none at all: refused, and
// nothing is written.
TEST(ObjectPools, TooLittleMemoryIsRefusedUntouched) {
  struct Case {
    uint32_t start, bytes, alignment;
  };
  // start: the block's offset past a 64-aligned address, so it misses a 16 alignment by 16 - start.
  const Case cases[] = {{0, 100, 0}, {1, 10, 16}, {1, 15, 16}, {1, 16 + 47, 16}};
  for (const Case& c : cases) {
    alignas(64) uint8_t memory[256];
    std::memset(memory, 0xa5, sizeof memory);
    BSUtilObjectInstanceMemoryAllocator pool;
    EXPECT_FALSE(pool.Init(memory + c.start, c.bytes, 36, 3, c.alignment)) << c.bytes;
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.GetCount(), 0u);
    for (uint8_t b : memory) ASSERT_EQ(b, 0xa5) << c.bytes;
  }
  BSUtilObjectInstanceMemoryAllocator pool;
  EXPECT_FALSE(pool.Init(nullptr, 4096, 36, 3, 16));
  EXPECT_EQ(pool.Alloc(), nullptr);
  // Just enough after the step to the alignment: accepted, elements aligned.
  alignas(64) uint8_t memory[256];
  ASSERT_TRUE(pool.Init(memory + 1, 15 + 3 * 48, 36, 3, 16));
  for (int i = 0; i < 3; ++i) {
    void* element = pool.Alloc();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 16, 0u);
  }
}

}  // namespace
