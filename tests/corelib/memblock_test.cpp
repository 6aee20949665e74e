#include "corelib/memblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

alignas(64) uint8_t g_buf[256];

TEST(MemBlock, MoveHandlesOverlapBothWays) {
  uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MEM_move(b + 1, b, 4);  // up by one
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{1, 1, 2, 3, 4, 6, 7, 8}));
  uint8_t c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MEM_move(c, c + 1, 4);  // down by one: forwards
  EXPECT_EQ(std::vector<uint8_t>(c, c + 8), (std::vector<uint8_t>{2, 3, 4, 5, 5, 6, 7, 8}));
  MEM_move(c, c, 8);
  MEM_copy(c, nullptr, 0);
  MEM_copy(c, c + 4, -3);  // a negative length copies nothing
  EXPECT_EQ(c[0], 2);
}

TEST(MemBlock, CopyEveryAlignmentAndLength) {
  std::vector<uint8_t> src(80);
  std::iota(src.begin(), src.end(), uint8_t(1));
  for (int dOff = 0; dOff < 4; ++dOff) {
    for (int n : {0, 1, 2, 3, 5, 16, 31, 67}) {
      std::memset(g_buf, 0xEE, sizeof g_buf);
      MEM_copy(g_buf + dOff, src.data() + 1, n);
      EXPECT_EQ(std::memcmp(g_buf + dOff, src.data() + 1, size_t(n)), 0) << dOff << "/" << n;
      EXPECT_EQ(g_buf[dOff + n], 0xEE);
    }
  }
}

TEST(MemBlock, FillStoresTheValueByAlignment) {
  // Three bytes at an odd address: the byte D, then the halfword C D.
  std::memset(g_buf, 0, sizeof g_buf);
  MEM_fill(g_buf + 1, 0xAABBCCDDu, 3);
  EXPECT_EQ(g_buf[0], 0);
  EXPECT_EQ(g_buf[1], 0xDD);
  EXPECT_EQ(g_buf[2], 0xCC);
  EXPECT_EQ(g_buf[3], 0xDD);
  EXPECT_EQ(g_buf[4], 0);

  // Aligned words carry the value high byte first.
  std::memset(g_buf, 0, sizeof g_buf);
  MEM_fill(g_buf, 0x11223344u, 8);
  const uint8_t words[8] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(g_buf, words, 8), 0);

  // A uniform value fills exactly n bytes from every start and length.
  for (int off = 0; off < 8; ++off) {
    for (int n : {1, 2, 7, 33, 100, 130}) {
      std::memset(g_buf, 0, sizeof g_buf);
      MEM_fill(g_buf + off, 0x5A5A5A5Au, n);
      int filled = 0;
      for (uint8_t b : g_buf) filled += b == 0x5A;
      EXPECT_EQ(filled, n) << off << "/" << n;
      EXPECT_EQ(g_buf[off], 0x5A);
      EXPECT_EQ(g_buf[off + n - 1], 0x5A);
    }
  }
  std::memset(g_buf, 0xFF, 16);
  MEM_clear(g_buf + 3, 10);
  EXPECT_EQ(g_buf[2], 0xFF);
  EXPECT_EQ(g_buf[3], 0);
  EXPECT_EQ(g_buf[12], 0);
  EXPECT_EQ(g_buf[13], 0xFF);
}

TEST(MemBlock, UstrLength) {
  const uint16_t s[] = {'a', 0x4E2D, 'c', 0, 'd'};
  EXPECT_EQ(USTR_length(s), 3);
  EXPECT_EQ(USTR_length(s + 3), 0);
  EXPECT_EQ(USTR_length(nullptr), 0);
}

}  // namespace
