// Message levels, the abort hook and bit sets read in place from their stored image.
#include "gfxlib/services.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PrintMessage, PrintsUpToTheVerbosenessLevel) {
  // Every expectation below depends on the level being 2, so a different default stops the test
  // here: 0 and 2 pass the filter, 3 and 11 do not.
  ASSERT_EQ(QelGL::gPrintVerboseness, 2);
  testing::internal::CaptureStdout();
  QelGL::PrintMessage(0, "error %d\n", 7);
  QelGL::PrintMessage(2, "level two\n");
  QelGL::PrintMessage(3, "level three\n");
  QelGL::PrintMessage(11, "never\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error 7\nlevel two\n");
}

TEST(AbortHandler, ReturnsTheHandlersResultOrZeroWithoutOne) {
  EXPECT_EQ(QelGL::CallAbortHandler(), 0);
  QelGL::SetAbortHandler([] { return 5; });
  EXPECT_EQ(QelGL::CallAbortHandler(), 5);
  // The handler is global and outlives the test, so it is cleared to keep later aborts from
  // returning 5.
  QelGL::SetAbortHandler(nullptr);
}

TEST(BitField, NineBitsReadInPlace) {
  // Count 9 (big-endian), then bits 0, 3, 7 and 8 set.
  const unsigned char image[] = {0x00, 0x09, 0x89, 0x01};
  unsigned char buffer[sizeof(image)];
  std::memcpy(buffer, image, sizeof(image));
  const auto* bits = reinterpret_cast<const QelGLInternal::BitField*>(buffer);
  // Bits count from the lowest of each byte: 0x89 is 1000 1001, giving bits 0, 3 and 7, and 0x01
  // in the next byte gives bit 8.
  const int expected[] = {1, 0, 0, 1, 0, 0, 0, 1, 1};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(bits->GetBit(n), expected[n]) << "bit " << n;
  EXPECT_EQ(bits->GetBit(9), 0) << "past the count";
  EXPECT_EQ(bits->GetBit(-1), 0);
  EXPECT_EQ(bits->GetMemoryImageSize(), 4u);
  EXPECT_EQ(QelGLInternal::BitField::GetMemoryImageSize(0), 2u);
  EXPECT_EQ(QelGLInternal::BitField::GetMemoryImageSize(16), 4u);
  // Two count bytes plus the bits rounded up to whole bytes: 17 bits need 2 + 3.
  EXPECT_EQ(QelGLInternal::BitField::GetMemoryImageSize(17), 5u);
}

}  // namespace
