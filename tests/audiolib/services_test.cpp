// What the audio library relies on of the core library's shared random generator.

#include <gtest/gtest.h>

#include "corelib/random.h"

namespace {

TEST(SharedRandom, IntegerRangesScaleAReplayedDraw) {
  const struct { int64_t lo, hi; } kRanges[] = {{0, 9}, {-3, -1}, {5, 5}, {-100, 99}, {0, 0x7FFFFFFF}, {1000, 1000000}};
  for (const auto& range : kRanges) {
    for (uint32_t seed : {1u, 77u, 123456u}) {
      MathFunSRandom(seed);
      const uint64_t r = MathFunRandomUI32Raw();
      MathFunSRandom(seed);
      const int64_t expected = range.lo + int64_t(((range.hi - range.lo + 1) * int64_t(r)) >> 31);
      EXPECT_EQ(MathFunRandomI64(range.lo, range.hi), expected) << range.lo << ".." << range.hi << " seed " << seed;
    }
  }
}

}  // namespace
