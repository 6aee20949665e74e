#pragma once
// The audio-RAM allocator: sample data lives in the console's audio RAM, handed out in 32-byte
// units (the unit of its DMA) from one pool. Its records come from the library heap. Callers
// hold the library's critical section.

#include <cstdint>

struct SNDARAMREC {
  uint32_t addr;  // in 32-byte units
  int32_t size;   // in 32-byte units
};

struct SNDARAMSTATE {
  uint16_t numallocs;
  uint16_t maxallocs;
  uint32_t startaddr;  // pool bounds in 32-byte units
  uint32_t endaddr;
  SNDARAMREC* pr;  // maxallocs records sorted by address, from the library heap
};

// Takes the record array for `maxallocs` blocks from the library heap; no blocks are live.
void SNDARAM_init(int maxallocs);
// The pool runs from max(addr, 32) rounded up to 32 to addr + size rounded down to 32.
void SNDARAM_setpool(uint32_t addr, int size);
// First fit by address; the byte address, or 0 when the pool or the record array is full.
uint32_t SNDARAM_alloc(int size);
// Frees the block starting at `addr`; unknown addresses are ignored.
void SNDARAM_free(uint32_t addr);
// Gives the record array back to the library heap (nothing when there is none).
void SNDARAM_restore();
const SNDARAMSTATE& SNDARAM_state();

// The driver's audio-RAM calls: the options' aramalloc/aramfree hooks when set, else the
// allocator above. Sizes are rounded up to 32 bytes; the location is not used.
uint32_t SNDPLATFORM_memalloc(int playloc, int size);
void SNDPLATFORM_memfree(int playloc, uint32_t addr);
