// The animation pools: first fit over the free list, the heap fallback when full, and the pose
// buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "corelib/sysprint_host.h"

using Dornal::Character::PoolAllocator;
using Dornal::Character::PoseBuffer;

namespace {

bool InPool(const PoolAllocator& pool, const void* p) {
  const auto* byte = static_cast<const uint8_t*>(p);
  return byte >= pool.GetBase() && byte < pool.GetBase() + pool.GetSize();
}

uint32_t HeaderOf(const void* object) {
  uint32_t header;
  std::memcpy(&header, static_cast<const uint8_t*>(object) - PoolAllocator::kHeaderSize, sizeof header);
  return header;
}

TEST(PoolAllocator, AFullPoolReportsAndFallsBackToTheHeap) {
  PoolAllocator pool("Pool (Test)", 3200);
  EXPECT_EQ(pool.GetSize(), 3204u);
  std::vector<void*> objects;
  for (int i = 0; i < 89; ++i) {
    objects.push_back(pool.Alloc(32));
    ASSERT_TRUE(InPool(pool, objects.back())) << i;
  }
  EXPECT_EQ(pool.GetBytesInUse(), 89u * 36u);

  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  void* fallback = pool.Alloc(32);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(InPool(pool, fallback));
  EXPECT_NE(printed.find("!!!! ALLOCATION FAILURE !!!!"), std::string::npos) << printed;
  EXPECT_NE(
      printed.find("Pool Information:\n\t            Pool (Test):  U:  3204 ( 3204) /  3204.  F:     0 (    0).\n"),
      std::string::npos)
      << printed;
  EXPECT_EQ(pool.GetBytesInUse(), 89u * 36u);  // the fallback is not the pool's

  pool.Free(fallback);  // back to the heap: the pool's counters stay
  EXPECT_EQ(pool.GetBytesInUse(), 89u * 36u);
  for (void* p : objects) pool.Free(p);
  EXPECT_EQ(pool.GetBytesInUse(), 0u);
  EXPECT_EQ(pool.GetPeakBytesInUse(), 89u * 36u);
}

TEST(PoolAllocator, FreedBlocksComeBackFirstAndCountAsFree) {
  PoolAllocator pool("Pool (Test)", 3200);
  std::vector<void*> objects;
  for (int i = 0; i < 10; ++i) objects.push_back(pool.Alloc(32));
  for (int i = 0; i < 4; ++i) pool.Free(objects[size_t(i) * 2]);
  EXPECT_EQ(pool.GetBytesInUse(), 6u * 36u);
  EXPECT_EQ(pool.GetPeakBytesInUse(), 10u * 36u);
  EXPECT_EQ(pool.Alloc(32), objects[6]);  // the block freed last is the list's head
}

// A free block too small to split is handed out whole; its header still reads what was asked.
TEST(PoolAllocator, ABlockWithTooLittleLeftIsHandedOutWhole) {
  PoolAllocator pool("Pool (Test)", 120);
  void* big = pool.Alloc(40);  // a block of 44
  EXPECT_EQ(HeaderOf(big), 44u);
  pool.Free(big);
  void* object = pool.Alloc(32);  // need 36 leaves 8
  EXPECT_EQ(object, big);
  EXPECT_EQ(HeaderOf(object), 36u);
  EXPECT_EQ(pool.GetBytesInUse(), 36u);
  // The 8 bytes went with the block: the next object comes from the rest of the first split.
  void* next = pool.Alloc(32);
  EXPECT_EQ(static_cast<uint8_t*>(next), static_cast<uint8_t*>(big) + 44);
}

// The smallest objects still take a block that can hold a free block's links, so freeing one
// leaves its neighbour's header alone.
TEST(PoolAllocator, TinyObjectsTakeBlocksLargeEnoughToBeFreed) {
  PoolAllocator pool("Pool (Test)", 120);
  void* tiny = pool.Alloc(1);
  void* neighbour = pool.Alloc(32);
  EXPECT_EQ(HeaderOf(tiny), PoolAllocator::kSmallestBlock);
  pool.Free(tiny);
  EXPECT_EQ(HeaderOf(neighbour), 36u);
  EXPECT_EQ(pool.GetBytesInUse(), 36u);
}

TEST(PoolAllocator, TheAnimationPoolsAreNamedAndListed) {
  const std::vector<std::string> expected = {
      "Pool (NullTask)",    "Pool (PlaybackTask)", "Pool (SequenceTask)",
      "Pool (Message)",     "Pool (LinearBlend)",  "Pool (PhaseMatchedLinearBlend)",
      "Pool (MatrixBlend)", "Pool (Transition)",   "Pool (StaticPose)",
      "Pool (Ragdoll)",     "Pool (Animation)"};
  std::vector<std::string> listed;
  for (PoolAllocator* pool = PoolAllocator::GetHead(); pool; pool = pool->GetNext()) listed.push_back(pool->GetName());
  for (const std::string& name : expected)
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  using Dornal::Character::AllocatorPlaybackTask;
  EXPECT_EQ(AllocatorPlaybackTask::size, AllocatorPlaybackTask::kObjectSize * 200u);
  EXPECT_EQ(AllocatorPlaybackTask::g_allocator.GetSize(), (AllocatorPlaybackTask::size + 11) / 12 * 12);
}

TEST(PoseBuffer, TheOutputBufferIsAlignedAndStable) {
  float* output = PoseBuffer::Output();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(output) % 16, 0u);
  EXPECT_EQ(PoseBuffer::Output(), output);
  PoseBuffer local;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(local.Data()) % 16, 0u);
  local.Data()[PoseBuffer::kFloats - 1] = 1.0f;  // room for 80 joints of 12 floats
}

}  // namespace
