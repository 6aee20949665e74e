#pragma once
// The game's random draws. All of them stand on one generator shared by the whole program:
// the linear congruential x = x * 1103515245 + 12345 (32-bit) giving x & 0x7FFFFFFF, so a
// draw r is uniform over 0 .. 2^31 - 1 and a seed replays the same sequence on every host.

#include <cstdint>

extern bool g_bMathFunRandomSeeded;

// Seeds the generator (once, at start-up) and sets g_bMathFunRandomSeeded.
void MathFunSRandom(uint32_t seed);
// One raw draw r, 0 .. 2^31 - 1.
uint32_t MathFunRandomUI32Raw();
// -1 or +1.
int MathFunRandomSign();
// low .. high, both included (for high >= low).
int64_t MathFunRandomI64(int64_t low, int64_t high);
// a up to, not including, b.
float MathFunRandomReal(float a, float b);
// a when a == b (nothing drawn); else MathFunRandomReal(a, b) with a random sign drawn after it.
float MathFunRandomRealSigned(float a, float b);
// 0 .. 99.
int64_t MathFunGetRandomPercent();
// a < b: MathFunTestPercent(MathFunGetRandomPercent(), p) holds with probability p percent.
inline bool MathFunTestPercent(int64_t a, int64_t b) { return a < b; }
