// The memory the program knows: its image, the persistent block and registered mappings.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/os/os.h"
#include "platform/os/os_host.h"
#include "platform/os/os_local.h"
#include "platform/os/persistent.h"

namespace {

// Checks which address ranges count as memory the program knows: its static image with the arena
// inside it, the mapped persistent block, and ranges registered by hand. This array is the sample
// from the image; the heap block in the test is known only between its registration and its
// removal.
u8 g_static[64];

TEST(KnownMemory, ImageArenaBlockAndRegisteredRangesOnly) {
  EXPECT_TRUE(OSHostIsKnownMemory(g_static, sizeof g_static));
  EXPECT_TRUE(OSHostIsKnownMemory(OSGetArenaLo(), osi::kArenaSize)) << "the arena lies in the image";
  EXPECT_FALSE(OSHostIsKnownMemory(g_static, 0));
  EXPECT_FALSE(OSHostIsKnownMemory(nullptr, 4));
  EXPECT_FALSE(OSHostIsKnownMemory(g_static, u64{1} << 40)) << "runs past the image";
  EXPECT_FALSE(OSHostIsKnownMemory(g_static, UINT64_MAX)) << "wraps";

  auto heap = std::make_unique<u8[]>(64);
  EXPECT_FALSE(OSHostIsKnownMemory(heap.get(), 64));
  ASSERT_TRUE(OSHostAddKnownMemory(heap.get(), 64));
  // Offset 8 plus 56 ends exactly at the registered 64 bytes; 57 runs one byte over.
  EXPECT_TRUE(OSHostIsKnownMemory(heap.get() + 8, 56));
  EXPECT_FALSE(OSHostIsKnownMemory(heap.get() + 8, 57));
  OSHostRemoveKnownMemory(heap.get());
  EXPECT_FALSE(OSHostIsKnownMemory(heap.get(), 64));

  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  EXPECT_TRUE(OSHostIsKnownMemory(g_pPersistent, OS_PERSISTENT_SIZE));
  OSHostUnmapPersistent();
}

}  // namespace
