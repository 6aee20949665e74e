// Auxiliary RAM: the allocation stack, the DMA queue and the paging stand-in.

#include "platform/ar/ar.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ar/arq.h"
#include "platform/ar/vm.h"

namespace {

TEST(Aram, AllocatesAsAStackAboveTheSystemArea) {
  static u32 stack[4];
  EXPECT_EQ(ARInit(stack, 4), AR_SYSTEM_RESERVED);
  EXPECT_TRUE(ARCheckInit());
  EXPECT_EQ(ARGetSize(), 16u * 1024 * 1024);
  u32 a = ARAlloc(100);
  u32 b = ARAlloc(64);
  EXPECT_EQ(a, AR_SYSTEM_RESERVED);
  EXPECT_EQ(b, a + 128);
  EXPECT_EQ(ARAlloc(AR_SIZE), 0u);
  u32 len = 0;
  EXPECT_EQ(ARFree(&len), b);
  EXPECT_EQ(len, 64u);
  ARFree(nullptr);
}

TEST(Aram, DmaCopiesBothWaysAndRefusesRangesOutsideAram) {
  static int s_done;
  s_done = 0;
  unsigned char out[64], in[64] = {};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<unsigned char>(i + 1);
  ARQRequest req;
  auto done = [](uintptr_t) { ++s_done; };
  ASSERT_TRUE(ARQPostRequest(&req, 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, reinterpret_cast<uintptr_t>(out),
                             0x100000, 64, done));
  ASSERT_TRUE(ARQPostRequest(&req, 1, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, 0x100000,
                             reinterpret_cast<uintptr_t>(in), 64, done));
  EXPECT_EQ(std::memcmp(in, out, 64), 0);
  EXPECT_EQ(s_done, 2);
  EXPECT_FALSE(ARQPostRequest(&req, 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, reinterpret_cast<uintptr_t>(out),
                              AR_SIZE - 32, 64, done));
  EXPECT_FALSE(ARQPostRequest(&req, 1, 7, ARQ_PRIORITY_LOW, 0, 0, 4, done));
  EXPECT_EQ(s_done, 2);
}

TEST(Aram, VirtualRangeIsMappedAndStoredToAram) {
  EXPECT_FALSE(VMAlloc(0x7E000000, 4096));  // not initialised
  EXPECT_FALSE(VMInit(1000, 0x800000, 0x100000));
  ASSERT_TRUE(VMInit(0x80000, 0x800000, 0x100000));
  EXPECT_FALSE(VMAlloc(0x7E000000, 0x200000));  // larger than its ARAM area
  ASSERT_TRUE(VMAlloc(0x7E000000, 0x100000));
  auto* v = reinterpret_cast<unsigned char*>(uintptr_t(0x7E000000));
  v[0x1234] = 0x77;
  VMStoreAllPages();
  unsigned char b = 0;
  ARQRequest req;
  ARQPostRequest(&req, 0, ARQ_TYPE_ARAM_TO_MRAM, 0, 0x801234, reinterpret_cast<uintptr_t>(&b), 1, nullptr);
  EXPECT_EQ(b, 0x77);
  VMQuit();
}

}  // namespace
