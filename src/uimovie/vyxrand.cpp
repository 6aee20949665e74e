/*
 * Produces 32-bit random numbers from one shared 624-word state block. A draw tempers the next
 * word, and when the block is used up the reload rewrites it and hands out word 0 itself.
 */
#include "uimovie/vyxrand_local.h"

namespace {

constexpr int kStateWords = 624;
constexpr int kMiddle = 397;
constexpr uint32_t kTwist = 0x9908B0DF;
constexpr uint32_t kUpper = 0x80000000;
constexpr uint32_t kLower = 0x7FFFFFFF;
constexpr uint32_t kFirstSeed = 4357;

uint32_t s_RandState[kStateWords];
// Tempered outputs still available in the block; -1 until the first draw.
int32_t s_RandLeft = -1;
int s_RandNext = 0;

uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680;
  y ^= (y << 15) & 0xEFC60000;
  y ^= y >> 18;
  return y;
}

}  // namespace

void VyxSeedRand(uint32_t seed) {
  // Forcing the low bit makes 4356 and 4357 give the same sequence.
  uint32_t x = seed | 1u;
  s_RandState[0] = x;
  for (int i = 1; i < kStateWords; ++i) {
    x *= 69069u;
    s_RandState[i] = x;
  }
  s_RandLeft = 0;
}

uint32_t _randReloadMersenneTwister() {
  // The first draw lowers the count from -1 to -2, which seeds here; a used-up or freshly seeded
  // block arrives with -1 and keeps its state.
  if (s_RandLeft < -1) VyxSeedRand(kFirstSeed);
  s_RandLeft = kStateWords - 1;
  s_RandNext = 1;
  // Must run upwards in place: from k = 227 the word 397 ahead wraps to one already renewed.
  for (int k = 0; k < kStateWords; ++k) {
    const uint32_t next = s_RandState[(k + 1) % kStateWords];
    const uint32_t y = (s_RandState[k] & kUpper) | (next & kLower);
    s_RandState[k] = s_RandState[(k + kMiddle) % kStateWords] ^ (y >> 1) ^ ((next & 1u) ? kTwist : 0u);
  }
  return Temper(s_RandState[0]);
}

uint32_t VyxRand() {
  if (--s_RandLeft < 0) return _randReloadMersenneTwister();
  return Temper(s_RandState[s_RandNext++]);
}
