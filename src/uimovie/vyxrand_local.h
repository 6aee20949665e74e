#pragma once
// The scripts' random numbers: one MT19937 generator for every movie (the random action and
// Math.random), regenerating its whole state block at once and seeded from 4357 through the
// 69069 sequence on the first draw. Its state lives for the whole run, across runtime restarts,
// so every run draws the same sequence.

#include <cstdint>

// The next number of the sequence, 0 to 4294967295.
uint32_t VyxRand();
// Seeds the state: word 0 is seed | 1, each further word the previous times 69069.
void VyxSeedRand(uint32_t seed);
// Regenerates the state block (seeding first when it never was) and returns its first output.
uint32_t _randReloadMersenneTwister();
