/*
 * Requests a block through the library's allocation calls, reads the recorded size and hints back
 * from a counting allocator, then repeats the calls with none set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "adapters.h"
#include "memcardlib/vantmc_alloc_local.h"

namespace {

TEST(LibraryAllocation, HintsCarryAlignmentThenName) {
  memcardtest::CountingAllocator allocator;
  Vantmc::SetMemAllocator(&allocator);
  void* block = Vantmc::AllocateMemSize("Memcard Work Area", 40960, 32, 0, 0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(allocator.requests.size(), 1u);
  EXPECT_EQ(allocator.requests[0].size, 40960u);
  EXPECT_EQ(allocator.requests[0].alignment, 32);
  EXPECT_STREQ(allocator.requests[0].name, "Memcard Work Area");
  Vantmc::FreeMemSize(block, 40960);
  EXPECT_EQ(allocator.live, 0);

  // The allocator is a local, so the library lets go of it before the test ends.
  Vantmc::SetMemAllocator(nullptr);
  EXPECT_EQ(Vantmc::AllocateMemSize(nullptr, 16, 0, 0, 0), nullptr);
  Vantmc::FreeMemSize(nullptr, 0);
}

}  // namespace
