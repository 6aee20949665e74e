#pragma once
// The core memory manager: up to 64 memory classes (heaps) over address ranges below 4 GiB.
// Every block, free or used, has a 16-byte header; the blocks of a class are chained in address
// order between two sentinels, and its free blocks are also on an address-sorted free list.
// Requests are served first fit from the low end, from the high end (MEM_HIGH) or from the
// largest free block (MEM_LARGEST); freeing merges with free neighbours at once. The manager
// allocates nothing for itself: the class record lives inside the range it manages.

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"

inline constexpr int MEM_MAXCLASSES = 64;

// Allocation flags word (the low 16 bits are kept in the block header).
enum : uint32_t {
  MEM_CLASSMASK = 0x3F,    // class id
  MEM_HIGH = 0x100,        // take the block from the high end of the class
  MEM_LARGEST = 0x200,     // take the largest free block
  MEM_CLASSALIGN = 0x400,  // with no explicit alignment, use the class alignment (not the granule)
  MEM_ATTRB = 0x1000,      // class attributes (kept, no behaviour)
  MEM_ATTRA = 0x2000,
  MEM_FREE = 0x4000,      // on the free list
  MEM_SENTINEL = 0x8000,  // sentinel: never freed or merged
};

// Block header tags.
enum : uint16_t {
  MEM_TAG_SENTINEL = 0x4253,  // "BS": sentinel or free-list head
  MEM_TAG_FREE = 0x4246,      // "BF"
  MEM_TAG_USED = 0x424D,      // "BM"
  MEM_TAG_OFFLIST = 0x424F,   // "BO": taken off the free list, not yet re-tagged
};

// The block header as it lies in memory, 16 bytes before the block's data.
struct MEMBLOCK {
  be<uint16_t> tag;
  be<uint16_t> flags;
  be<int32_t> size;  // used: requested size; free: extent up to the next header
  Ptr32<MEMBLOCK> next;
  Ptr32<MEMBLOCK> prev;
};
static_assert(sizeof(MEMBLOCK) == 16);

// The free-list head: a node shaped like a free block, its two links the first and last free.
struct MEMFREEHEAD {
  MEMBLOCK node;  // tag "BS", flags 0, size 0x7FFFFFFF so every fit test stops at it
  Ptr32<MEMBLOCK> first;
  Ptr32<MEMBLOCK> last;
};

// The class record, kept in the data of the class's low sentinel (92 bytes).
struct MEMCLASS {
  char name[8];  // at most 7 characters and a zero
  Ptr32<MEMBLOCK> low;
  Ptr32<MEMBLOCK> high;
  MEMFREEHEAD freehead;
  be<uint32_t> granule;
  be<uint32_t> alignment;
  be<uint32_t> tail;
  be<uint32_t> flags;
  be<uint32_t> locked;
  unsigned char mutex[28];  // the class mutex is held beside the table, by class id
  Ptr32<void> consoleheap;
};
static_assert(sizeof(MEMCLASS) == 92);

// Builds class `id` (taken modulo 64) over [base, base + size), replacing any table entry.
// Returns the extent of the initial free block, or 0 (debug print) when the range is too
// small, not below 4 GiB, or granule/alignment is not a power of two.
int32_t MEMCLASS_create(uint32_t id, const char* name, void* base, uint32_t size, uint32_t granule, uint32_t alignment,
                        uint32_t tail, int attrA, int attrB, int locked);
// Class 0 "RAM" over the range (granule 32, alignment 32, locked).
int32_t MEM_initadr(void* base, uint32_t size);
// Clears the class record and its table entry; 1, or 0 when the entry was empty. The blocks
// of the class are not touched.
int MEMCLASS_remove(uint32_t id);
// Frees every allocated block of the class in address order; 1 when all were freed.
int MEMCLASS_purge(uint32_t id);
// Tells the manager that the free memory of class `id`, made just now over fresh host pages,
// reads as zero: MEM_allocaligncleared then clears only bytes that were written before. Nothing
// when the class has handed out a block already.
void MEMCLASS_markfresh(uint32_t id);
// The lowest empty id from 2 to 63, or 64 when the table is full.
uint32_t MEMCLASS_getfree();

// A block of `size` bytes whose data address + offset is a multiple of `alignment` (0 = the
// class default), from the class named by flags & 0x3F. Null on bad arguments or no room.
// The memory is not cleared.
void* MEM_allocaligna(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags, bool unused);
void* MEM_allocalign(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags);
// As MEM_allocalign, with the block's `size` bytes all zero.
void* MEM_allocaligncleared(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags);
void* MEM_alloc(const char* label, int32_t size, uint32_t flags);
void* MEM_allocz(const char* label, int32_t size, uint32_t flags);
// 1 when freed or null; 0 (debug print) when the pointer is not an allocated block of a
// live class (a removed class, a double free, a foreign pointer).
int MEM_free(void* data);
// The size requested for the block; -1 when the pointer is not an allocated block.
int32_t MEM_size(const void* data);
// Labels are not kept: always null.
const char* MEM_name(const void* data);
// The tail size of the class named by flags & 0x3F (0 when there is no such class).
uint32_t MEM_tailsize(const char* label, uint32_t flags);
// Extent (header included) of the largest free block of the class (0 = default class).
int32_t MEM_largestunused(uint32_t classid);
// Sum over the free blocks of the class of extent - 16.
int32_t MEM_totalunused(uint32_t classid);
// Tears every class down (ids 62 to 0; 63 is left as it is).
void MEM_restore();
// Writes a block header; returns size + 16.
int32_t MEM_initblock(MEMBLOCK* header, const char* label, int32_t size, uint32_t tail, uint16_t tag, uint16_t flags,
                      MEMBLOCK* prev, MEMBLOCK* next);

// Called as (0, size, flags) with the class mutex held when nothing fits; a result of 1 makes
// the allocator search again. Null by default.
using MEM_AllocFailCallback = int (*)(int zero, int32_t size, uint32_t flags);
extern MEM_AllocFailCallback MEM_allocfailcallback;

namespace Vantmem {

// What an allocation or free observer is shown.
struct AllocFreeRecord {
  const char* label;
  MEMBLOCK* header;
  uint32_t extent;  // next header minus this header
  uint32_t alignment;
  int32_t offset;
  uint32_t flags;
  void* data;
  int32_t size;
};
using AllocFreeCallback = void (*)(AllocFreeRecord* record);

enum { kAllocBegin, kAllocEnd, kFreeBegin, kFreeEnd, kNumCallbacks };
// Observers, all null by default: allocation-begin runs before the class mutex is taken,
// allocation-end after it is released; free-begin and free-end run with it held.
extern AllocFreeCallback gAllocFreeCallbacks[kNumCallbacks];

}  // namespace Vantmem
