// The boot loader's memory routing. Every allocation of the program, labelled or through
// operator new, ends in Custom_alloc: one heap, the label and flags of the request ignored.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corelib/mem.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/pad/pad.h"
#include "platform/vi/vi.h"
#include "system/alloc.h"
#include "system/alloc_local.h"
#include "system/vmheap.h"

namespace {

constexpr uint32_t kCustomAlign = 64;

// The loader brings the console's services up before its heap: none of them allocates.
void LoaderMemoryStartup() {
  VirtualMemory::GetSingleton().Init();
  auto* hi = static_cast<unsigned char*>(OSGetArenaHi());
  auto* lo = static_cast<unsigned char*>(OSGetArenaLo());
  OSInit();
  DVDInit();
  VIInit();
  PADInit();
  MEM_initadr(lo, uint32_t(hi - lo));
  VirtualMemory::GetSingleton().CreateHeap();
  ZNKI_createpools();
}

void* AllocFromDefaultHeap(size_t size, uint32_t alignment) {
  if (size > size_t(INT32_MAX)) return nullptr;
  void* p = MEM_allocalign("Default Heap", int32_t(size), alignment, 0, ZNK_ALLOC_STD);
  if (p) std::memset(p, 0, size);
  return p;
}

}  // namespace

// A zero-filled block of the default heap, 64-byte aligned; null when the heap is full.
void* Custom_alloc(size_t size) { return AllocFromDefaultHeap(size, kCustomAlign); }

namespace {

// A caller that needs more than the heap's alignment (an over-aligned type) still gets it.
void* RouteToCustomAlloc(size_t size, uint32_t alignment) {
  return alignment > kCustomAlign ? AllocFromDefaultHeap(size, alignment) : Custom_alloc(size);
}

constexpr ZnkMemRoute kLoaderRoute = {LoaderMemoryStartup, RouteToCustomAlloc};

}  // namespace

const ZnkMemRoute& ZNKI_memroute() { return kLoaderRoute; }
