#include "corelib/random.h"

#include <atomic>
#include <cmath>

bool g_bMathFunRandomSeeded = false;

namespace {

// Draws may come from any thread; the update is one atomic step so no draw is lost or
// repeated, and a single thread sees the exact seeded sequence.
std::atomic<uint32_t> s_state{1};

uint32_t Rand() {
  uint32_t x = s_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = x * 1103515245u + 12345u;
  } while (!s_state.compare_exchange_weak(x, next, std::memory_order_relaxed));
  return next & 0x7FFFFFFFu;
}

}  // namespace

void MathFunSRandom(uint32_t seed) {
  s_state.store(seed, std::memory_order_relaxed);
  g_bMathFunRandomSeeded = true;
}

uint32_t MathFunRandomUI32Raw() { return Rand(); }

int MathFunRandomSign() { return int(Rand() & 2) - 1; }

int64_t MathFunRandomI64(int64_t low, int64_t high) {
  // (high - low + 1) * r >> 31 in 64-bit arithmetic; unsigned so that a span too wide for
  // the product wraps as the processor's multiply does instead of being undefined.
  const uint64_t span = uint64_t(high) - uint64_t(low) + 1u;
  const int64_t scaled = int64_t(span * Rand()) >> 31;
  return int64_t(uint64_t(low) + uint64_t(scaled));
}

float MathFunRandomReal(float a, float b) {
  const float value = a + (b - a) * 0x1p-31f * float(Rand());
  // A draw close to 2^31 rounds up to b in float arithmetic; b itself is never drawn, so the
  // nearest float on a's side of it stands in.
  const bool reachedB = a < b ? value >= b : value <= b;
  return reachedB && a != b ? std::nextafter(b, a) : value;
}

float MathFunRandomRealSigned(float a, float b) {
  if (a == b) return a;
  const float value = MathFunRandomReal(a, b);
  return value * float(MathFunRandomSign());
}

int64_t MathFunGetRandomPercent() { return int64_t(uint64_t(Rand()) * 100u) >> 31; }
