// The carriers' and volumes' pool sizes, and the pool's refusal of foreign or freed elements.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/bsutilallocator.h"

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

TEST(ObjectPools, TooLittleMemoryIsRefused) {
  std::vector<uint8_t> memory(100);
  BSUtilObjectInstanceMemoryAllocator pool;
  EXPECT_FALSE(pool.Init(memory.data(), uint32_t(memory.size()), 36, 3, 0));
  EXPECT_EQ(pool.Alloc(), nullptr);
}

}  // namespace
