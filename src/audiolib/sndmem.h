#pragma once
// The audio library's own heap: one fixed block handed over by the game before start-up. Its
// state sits in the block's first 24 bytes and every live allocation has an 8-byte record at
// the top of the block, so a heap of N bytes offers N - 55 bytes (rounded down to 16) to a
// first allocation. Callers hold the library's critical section around every call.

#include <cstdint>

// The heap's bookkeeping, stored at the start of the block. Both links are byte offsets from the
// block start (not host pointers), so the record keeps its 24 bytes on the host.
struct SNDMEMSTATE {
  uint32_t pheap;      // start of the usable area (block start + 24, rounded up to 16)
  uint32_t r;          // first (lowest-offset) allocation record; further records lie below it
  int32_t heapsize;    // block size
  uint32_t endaddr;    // end of the usable area, counted from pheap
  int32_t lowmark;     // least free space seen
  int32_t nummallocs;  // minus the number of live allocations
};
static_assert(sizeof(SNDMEMSTATE) == 24);

// One allocation: offset from pheap and rounded size.
struct SNDMEMREC {
  uint32_t addr;
  int32_t size;
};
static_assert(sizeof(SNDMEMREC) == 8);

// Makes `block` (cleared by the caller) the library heap.
void SNDMEMI_init(void* block, int size);
// First fit by address, sizes in 16-byte units; null when nothing fits or there is no heap.
// The block is not cleared.
void* SNDMEMI_allocz(int size);
// Frees the block that starts at p; any other pointer (inside a block, freed before) is ignored.
void SNDMEMI_free(void* p);
// Peak use of the heap in percent; 0 without a heap.
int SNDMEM_gethighwater();
// As SNDMEM_gethighwater (what the library's shut-down reports).
int SNDMEMI_restore();
// The current heap's state, null before SNDMEMI_init.
const SNDMEMSTATE* SNDMEMI_state();
