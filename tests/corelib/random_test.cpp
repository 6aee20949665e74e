#include "corelib/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Random, SeedReplaysTheGeneratorsSequence) {
  MathFunSRandom(1);
  EXPECT_TRUE(g_bMathFunRandomSeeded);
  // x = x * 1103515245 + 12345 from 1, low 31 bits.
  EXPECT_EQ(MathFunRandomUI32Raw(), 1103527590u);
  EXPECT_EQ(MathFunRandomUI32Raw(), 377401575u);

  MathFunSRandom(42);
  std::vector<uint32_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(MathFunRandomUI32Raw());
  MathFunSRandom(42);
  for (uint32_t v : first) EXPECT_EQ(MathFunRandomUI32Raw(), v);
}

TEST(Random, DrawsStayInTheirRanges) {
  MathFunSRandom(7);
  bool sawLow = false, sawHigh = false, sawMinus = false, sawPlus = false;
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(MathFunRandomI64(5, 5), 5);
    const int64_t d = MathFunRandomI64(0, 9);
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 9);
    sawLow |= d == 0;
    sawHigh |= d == 9;
    const int64_t neg = MathFunRandomI64(-3, -1);
    ASSERT_GE(neg, -3);
    ASSERT_LE(neg, -1);
    const float r = MathFunRandomReal(2.0f, 4.0f);
    ASSERT_GE(r, 2.0f);
    ASSERT_LT(r, 4.0f);
    const int s = MathFunRandomSign();
    ASSERT_TRUE(s == -1 || s == 1);
    sawMinus |= s < 0;
    sawPlus |= s > 0;
  }
  EXPECT_TRUE(sawLow && sawHigh && sawMinus && sawPlus);
  // A span too wide for the 64-bit product wraps rather than failing.
  (void)MathFunRandomI64(INT64_MIN, INT64_MAX);
}

TEST(Random, SignedRealDrawsValueThenSign) {
  MathFunSRandom(99);
  const uint32_t before = MathFunRandomUI32Raw();
  MathFunSRandom(99);
  EXPECT_EQ(MathFunRandomRealSigned(2.0f, 2.0f), 2.0f);  // draws nothing
  EXPECT_EQ(MathFunRandomUI32Raw(), before);

  MathFunSRandom(5);
  const float value = MathFunRandomReal(1.0f, 3.0f);
  const int sign = MathFunRandomSign();
  MathFunSRandom(5);
  EXPECT_EQ(MathFunRandomRealSigned(1.0f, 3.0f), value * float(sign));
}

// Seed 2378021662 draws 2^31 - 1, whose product with the span rounds up to b in float arithmetic:
// the draw answers the float just below b instead (and, reversed, just above it).
TEST(Random, RealDrawThatRoundsToItsEndStaysBelowIt) {
  MathFunSRandom(2378021662u);
  EXPECT_EQ(MathFunRandomUI32Raw(), 0x7FFFFFFFu);
  MathFunSRandom(2378021662u);
  EXPECT_EQ(MathFunRandomReal(2.0f, 4.0f), std::nextafter(4.0f, 2.0f));
  MathFunSRandom(2378021662u);
  EXPECT_EQ(MathFunRandomReal(4.0f, 2.0f), std::nextafter(2.0f, 4.0f));
}

// random(a, b) of the game objects takes its bounds in either order: the draw goes from a towards
// b, so reversed bounds give (b, a] and a span of zero gives a.
TEST(Random, RealDrawsTakeTheirBoundsInEitherOrder) {
  struct Case {
    float a, b;
  } const cases[] = {{4.0f, 2.0f}, {-1.0f, -3.0f}, {0.5f, -0.5f}, {2.0f, 4.0f}, {3.0f, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    const float low = std::min(c.a, c.b), high = std::max(c.a, c.b);
    MathFunSRandom(11);
    float least = high, most = low;
    for (int i = 0; i < 4000; ++i) {
      const float r = MathFunRandomReal(c.a, c.b);
      ASSERT_GE(r, low);
      ASSERT_LE(r, high);
      least = std::min(least, r);
      most = std::max(most, r);
    }
    // The draws spread over the whole span, whichever way it is given.
    EXPECT_LT(least, low + 0.01f * (high - low) + 1e-6f);
    EXPECT_GT(most, high - 0.01f * (high - low) - 1e-6f);
  }
}

// A fixed seed keeps the counts below exact from run to run; the bounds are what the draw
// promises: every percent is reached, 0 percent never holds, 100 always, 30 about 30 times in 100.
// MathFunTestPercent takes the drawn percentage as its first argument (callers write
// MathFunTestPercent(MathFunGetRandomPercent(), threshold)) rather than drawing it itself.
TEST(Random, PercentDrawsCoverTheRangeAndTestPercentHoldsWithItsChance) {
  MathFunSRandom(3);
  constexpr int kDraws = 20000;
  std::array<int, 100> seen{};
  int never = 0, always = 0, thirty = 0;
  for (int i = 0; i < kDraws; ++i) {
    const int64_t p = MathFunGetRandomPercent();
    ASSERT_GE(p, 0);
    ASSERT_LE(p, 99);
    ++seen[size_t(p)];
    never += MathFunTestPercent(p, 0);
    always += MathFunTestPercent(p, 100);
    thirty += MathFunTestPercent(p, 30);
  }
  for (size_t p = 0; p < seen.size(); ++p) EXPECT_GT(seen[p], 0) << p;
  EXPECT_EQ(never, 0);
  EXPECT_EQ(always, kDraws);
  EXPECT_GT(thirty, kDraws * 28 / 100);
  EXPECT_LT(thirty, kDraws * 32 / 100);
}

}  // namespace
