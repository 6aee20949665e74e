#pragma once
// Internals of the allocation API, for its own files and tests.

#include "system/mempool.h"

inline constexpr int kNumSmallPools = 5;

// The small-block pools, in order of block size: 16, 32, 64, 128, 256 bytes.
extern MemPool g_smallPool[kNumSmallPools];
