// Under AddressSanitizer the arena's free space and the red zones behind its blocks are out of
// bounds, so overruns and uses after free inside the arena are reported like heap ones.

#include <gtest/gtest.h>

#include "corelib/asanpoison.h"
#include "system/alloc.h"

namespace {

#if defined(QRV_ASAN)

// Reads through a volatile pointer so the access is not optimised away.
int Touch(const unsigned char* p) { return *static_cast<const volatile unsigned char*>(p); }

TEST(ArenaPoisonDeathTest, OverrunByOneByteIsReported) {
  // 300 bytes at a 32-byte unit leave a red zone behind the block.
  auto* p = static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, 300, ZNK_ALLOC_STD));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Touch(p + 299), 0);  // the block itself is open
  EXPECT_DEATH(Touch(p + 300), "AddressSanitizer");
  ZNK_free(p);
}

TEST(ArenaPoisonDeathTest, UseAfterFreeIsReported) {
  for (size_t size : {40u, 1000u}) {  // a small pool's block and a memory manager's one
    auto* p = static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, size, ZNK_ALLOC_STD));
    ASSERT_NE(p, nullptr);
    ZNK_free(p);
    EXPECT_DEATH(Touch(p + size / 2), "AddressSanitizer") << size;
  }
}

TEST(ArenaPoison, AFreedBlockOpensAgainWhenHandedOut) {
  auto* p = static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, 1000, ZNK_ALLOC_STD));
  ZNK_free(p);
  auto* q = static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, 1000, ZNK_ALLOC_STD));
  for (size_t i = 0; i < 1000; ++i) q[i] = uint8_t(i);
  EXPECT_EQ(Touch(q + 999), uint8_t(999));
  ZNK_free(q);
}

#else

TEST(ArenaPoison, NeedsAddressSanitizer) { GTEST_SKIP() << "only the checked build poisons the arena"; }

#endif

}  // namespace
