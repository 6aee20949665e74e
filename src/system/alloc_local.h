#pragma once
// Internals of the allocation API, for its own files, the program routings and tests.

#include <cstddef>
#include <cstdint>

#include "system/mempool_local.h"

inline constexpr int kNumSmallPools = 5;

// The small-block pools, in order of block size: 16, 32, 64, 128, 256 bytes.
extern MemPool g_smallPool[kNumSmallPools];

struct PoolDesc {
  uint32_t blockSize;
  uint32_t blocks;
};
// Block counts sized for the game's small objects (rounded up to multiples of 32 on creation).
// Both programs make the same five pools.
inline constexpr PoolDesc kPoolDescs[kNumSmallPools] = {
    {16, 5000}, {32, 7800}, {64, 3500}, {128, 1500}, {256, 800},
};
// Creates the five pools; part of every program's memory start-up.
void ZNKI_createpools();

// How a program routes its memory, fixed when it is linked: the memory start-up that the first
// allocation runs, and where every request ends. The game program's routing is the default; a
// program that links system_loaderalloc (the boot loader) gets that one's instead.
struct ZnkMemRoute {
  void (*startup)();
  // A zero-filled block of at least `alignment` alignment, or null. Null here: small requests
  // go to the pools and the rest to the core memory manager, by the request's flags.
  void* (*alloc)(size_t size, uint32_t alignment);
};
const ZnkMemRoute& ZNKI_memroute();
