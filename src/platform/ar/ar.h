#pragma once
// Auxiliary RAM (ARAM): 16 MiB that the processor cannot address, reached only through DMA
// (arq.h). Hosted as a private buffer. The lowest 16 KiB are the system's; ARAlloc hands out
// the rest from the bottom up as a stack.

#include "platform/os/types.h"

constexpr u32 AR_SIZE = 16u * 1024u * 1024u;
constexpr u32 AR_SYSTEM_RESERVED = 0x4000;  // the base address handed to applications

// Sets ARAM up (once; later calls do nothing) and returns the base address. The stack array
// records the lengths of ARAlloc blocks so ARFree can pop them; it may be null with 0 entries.
u32 ARInit(u32* stackIndexAddr, u32 numEntries);
BOOL ARCheckInit();
// Reserves `length` bytes (rounded up to 32) at the top of the stack; returns their ARAM
// address, or 0 (debug print) when ARAM or the stack array is exhausted.
u32 ARAlloc(u32 length);
// Pops the last block; stores its length in *length when not null; returns the new top.
u32 ARFree(u32* length);
// The first address applications may use.
u32 ARGetBaseAddress();
// The size of ARAM in bytes.
u32 ARGetSize();
