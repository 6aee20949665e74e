// The labelled allocation API over the small-block pools and the core memory manager.

#include "system/alloc.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "corelib/math_matrix.h"
#include "corelib/mem.h"
#include "platform/os/os.h"
#include "system/alloc_local.h"
#include "system/vmheap.h"

constinit MemPool g_smallPool[kNumSmallPools];

namespace {

// Level fix-ups allocate on the job thread and load completions on the disc thread, so each
// pool has a lock, and the label and class id are the calling thread's own.
constinit std::mutex s_poolLock[kNumSmallPools];
thread_local const char* t_memLabel = nullptr;
thread_local uint32_t t_classid = 0;

bool g_bMemInitialized = false;       // mallocinit has begun (guarded by s_initLock)
std::atomic<bool> s_memReady{false};  // mallocinit has finished
constinit std::mutex s_initLock;
thread_local bool t_inMallocinit = false;  // mallocinit's own allocations must not wait for it

void EnsureInit() {
  if (!s_memReady.load(std::memory_order_acquire) && !t_inMallocinit) mallocinit();
}

// The pool that holds a block, or -1.
int PoolOf(const void* block) {
  for (int i = 0; i < kNumSmallPools; ++i)
    if (g_smallPool[i].Owns(block)) return i;
  return -1;
}

// A block from the smallest pool that fits and has one free; null when all are exhausted.
void* AllocFromPools(size_t size, uint32_t alignment) {
  for (int i = 0; i < kNumSmallPools; ++i) {
    MemPool& pool = g_smallPool[i];
    // Pool blocks are 16-aligned (first pool) or 32-aligned: a stricter request skips them.
    uint32_t poolAlign = pool.BlockSize() >= 32 ? 32 : 16;
    if (pool.BlockSize() < size || alignment > poolAlign) continue;
    std::lock_guard<std::mutex> g(s_poolLock[i]);
    if (void* p = pool.Alloc()) return p;
  }
  return nullptr;
}

void ReportOutOfMemory(const char* failName, size_t size) {
  OSReport(
      "\nMEMORY ALLOCATION ERROR: %s failed for %d bytes. Out of memory?: Largest unused == %d, "
      "Total free ==  %d.\n\n",
      failName, size <= size_t(INT_MAX) ? int(size) : INT_MAX, MEM_largestunused(0), MEM_totalunused(0));
}

void* AllocBlock(const char* label, size_t size, uint32_t alignment, uint32_t flags, const char* failName) {
  if (const auto routed = ZNKI_memroute().alloc) {
    void* p = routed(size, alignment);
    if (!p) ReportOutOfMemory(failName, size);
    return p;
  }
  if (size <= ZNK_SMALLBLOCK_MAX) {
    if (void* p = AllocFromPools(size, alignment)) {
      std::memset(p, 0, size);
      return p;
    }
  }
  uint32_t coreFlags = flags & ~uint32_t(ZNK_ALLOC_KEEPLOW);
  if (size > ZNK_SMALLBLOCK_MAX && !(flags & ZNK_ALLOC_KEEPLOW)) coreFlags |= ZNK_ALLOC_HIGH;
  if (!label) label = t_memLabel;
  if (alignment < 32) alignment = 32;
  void* p = nullptr;
  if (size <= size_t(INT32_MAX)) p = MEM_allocaligncleared(label, int32_t(size), alignment, 0, coreFlags | t_classid);
  if (p) return p;
  ReportOutOfMemory(failName, size);
  return nullptr;
}

// The game program's memory start-up.
void GameMemoryStartup() {
  VirtualMemory::GetSingleton().Init();
  auto* lo = static_cast<unsigned char*>(OSGetArenaLo());
  auto* hi = static_cast<unsigned char*>(OSGetArenaHi());
  // The main heap comes before the services' start-up: in the game program their own C++
  // allocations already come here.
  MEM_initadr(lo, uint32_t(hi - lo));
  // The arena is the program's static zero memory, untouched until this first allocation: blocks
  // cleared for their callers need clearing only where they were used before.
  MEMCLASS_markfresh(0);
  OSInit();
  VirtualMemory::GetSingleton().CreateHeap();
  CMatrix::InitClass();
  ZNKI_createpools();
  ZNKI_renderermeminit();
}

constexpr ZnkMemRoute kGameRoute = {GameMemoryStartup, nullptr};

}  // namespace

// Weak: the renderer's memory set-up, when linked in, replaces it.
__attribute__((weak)) void ZNKI_renderermeminit() {}

// Weak: the boot loader's routing, when linked in, replaces it.
__attribute__((weak)) const ZnkMemRoute& ZNKI_memroute() { return kGameRoute; }

void ZNKI_createpools() {
  for (int i = 0; i < kNumSmallPools; ++i) g_smallPool[i].Create(kPoolDescs[i].blockSize, kPoolDescs[i].blocks);
}

void mallocinit() {
  std::lock_guard<std::mutex> g(s_initLock);
  if (g_bMemInitialized) return;
  g_bMemInitialized = true;
  t_inMallocinit = true;
  ZNKI_memroute().startup();
  t_inMallocinit = false;
  s_memReady.store(true, std::memory_order_release);
}

void* ZNK_alloc(const char* label, size_t size, uint32_t flags) {
  EnsureInit();
  return AllocBlock(label, size, 0, flags, "MEM_alloc");
}

void* ZNK_allocalign(const char* label, size_t size, uint32_t alignment, uint32_t flags) {
  EnsureInit();
  return AllocBlock(label, size, alignment, flags, "MEM_allocalign");
}

void ZNK_free(void* block) {
  if (!block) return;
  int pool = PoolOf(block);
  if (pool >= 0) {
    std::lock_guard<std::mutex> g(s_poolLock[pool]);
    g_smallPool[pool].Free(block);
    return;
  }
  MEM_free(block);
}

void* ZNK_realloc(const char* label, void* block, size_t size, uint32_t flags) {
  if (!block) return ZNK_alloc(label, size, flags);
  int pool = PoolOf(block);
  size_t oldSize;
  if (pool >= 0) {
    oldSize = g_smallPool[pool].BlockSize();
  } else {
    int32_t s = MEM_size(block);
    if (s < 0) {
      OSReport("ZNK_realloc: %p is not an allocated block\n", block);
      return nullptr;
    }
    oldSize = size_t(s);
  }
  if (oldSize == size) return block;
  void* fresh = ZNK_alloc(label, size, flags);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, oldSize < size ? oldSize : size);
  ZNK_free(block);
  return fresh;
}

void ZNK_setallocid(const char* label) { t_memLabel = label; }
const char* ZNK_getallocid() { return t_memLabel; }

uint32_t ZNK_setclassid(uint32_t classid) {
  uint32_t prev = t_classid;
  t_classid = classid;
  return prev;
}

void* ZNK_intfill(void* dst, size_t bytes, uint32_t value) {
  auto* p = static_cast<unsigned char*>(dst);
  for (size_t i = 0; i < bytes / 4; ++i, p += 4) std::memcpy(p, &value, 4);
  return p;
}
