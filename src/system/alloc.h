#pragma once
// The labelled allocation API: every allocation of the game goes through ZNK_alloc and its
// family. Blocks of up to 256 bytes come from five fixed pools (16, 32, 64, 128, 256 bytes),
// everything else from the core memory manager's classes over the main-memory arena. All
// memory handed out is zero-filled. The first allocation sets the memory system up. The boot
// loader links its own routing (system_loaderalloc): one heap for every request.
//
// Labels name the allocating code ("path/file.cpp:123", see ZNK_LABEL); they are never copied,
// so they must be static texts. The current label and class id word belong to the calling
// thread: code that changes them restores the previous values when done.

#include <cstddef>
#include <cstdint>

// Allocation flags (the flags word of the core memory manager, as this API uses it).
enum : uint32_t {
  ZNK_ALLOC_CLASSMASK = 0x3F,  // memory class id (0 = main heap "RAM")
  ZNK_ALLOC_KEEPLOW = 0x80,    // keep a large block at the low end (removed before passing on)
  ZNK_ALLOC_HIGH = 0x100,      // from the high end of the class (added to requests over 256)
  ZNK_ALLOC_LARGEST = 0x200,   // from the largest free block
  ZNK_ALLOC_STD = 0x400,       // the standard flags of malloc, new and the small allocators
};

// Requests up to this size are served by the pools.
inline constexpr size_t ZNK_SMALLBLOCK_MAX = 256;

#define ZNK_LABEL_STR2(x) #x
#define ZNK_LABEL_STR(x) ZNK_LABEL_STR2(x)
// The static label of the allocating source line: "file:line".
#define ZNK_LABEL (__FILE__ ":" ZNK_LABEL_STR(__LINE__))

// A zero-filled block of `size` bytes, or null (with a debug print) when memory is exhausted.
// A null label means the thread's current label.
// The renderer's memory set-up, the last step of the game program's memory start-up: the
// graphics library allocates through the labelled allocator from then on. The game program
// defines it; elsewhere (test programs) it does nothing and the library keeps its own hooks.
void ZNKI_renderermeminit();

void* ZNK_alloc(const char* label, size_t size, uint32_t flags);
// As ZNK_alloc; blocks from the core memory manager are aligned to max(alignment, 32) (a power
// of two), pool blocks keep their own 16- or 32-byte alignment.
void* ZNK_allocalign(const char* label, size_t size, uint32_t alignment, uint32_t flags);
// A block of the new size holding the old contents up to the smaller size. A null block
// allocates. On failure returns null and the old block stays allocated and unchanged.
void* ZNK_realloc(const char* label, void* block, size_t size, uint32_t flags);
// Returns the block to its pool or class. Null is ignored.
void ZNK_free(void* block);

// The calling thread's current allocation label (may be null).
void ZNK_setallocid(const char* label);
const char* ZNK_getallocid();
// Sets the calling thread's class id word, ORed into the flags of every request that goes to
// the core memory manager. Returns the previous value, which the caller restores.
uint32_t ZNK_setclassid(uint32_t classid);

// Writes `value` into bytes / 4 consecutive words; returns the address after the last word.
void* ZNK_intfill(void* dst, size_t bytes, uint32_t value);

// Sets up the memory system by the program's memory start-up: the main heap over the arena,
// the virtual-memory heap and the pools. Runs once, from the first allocation; later calls do
// nothing.
void mallocinit();
