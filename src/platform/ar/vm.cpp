// Virtual memory over ARAM, hosted as a fixed mapping of plain memory.

#include "platform/ar/vm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/ar/ar_local.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

namespace {

std::mutex s_lock;
bool s_init = false;
u32 s_aramStart = 0;
u32 s_aramSize = 0;
void* s_mapped = nullptr;
size_t s_mappedSize = 0;

// Pages are stored whole, whatever the heap inside them holds: the checked build marks that heap's
// free space, which the pager must still copy, so this copy is left out of the address checks.
__attribute__((no_sanitize("address"), optimize("no-tree-loop-distribute-patterns"))) void StorePages(u8* dst,
                                                                                                      const u8* src,
                                                                                                      size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    u64 word;
    __builtin_memcpy(&word, src + i, 8);
    __builtin_memcpy(dst + i, &word, 8);
  }
  for (; i < n; ++i) dst[i] = src[i];
}

}  // namespace

BOOL VMInit(u32 pageSize, u32 aramStart, u32 aramSize) {
  std::lock_guard<std::mutex> g(s_lock);
  if (s_init) return TRUE;
  if (pageSize == 0 || (pageSize & (pageSize - 1)) || !ari::InAram(aramStart, aramSize)) {
    OSReport("VMInit: bad page size %u or ARAM area 0x%x+0x%x\n", pageSize, aramStart, aramSize);
    return FALSE;
  }
  ari::Memory();
  s_aramStart = aramStart;
  s_aramSize = aramSize;
  s_init = true;
  return TRUE;
}

BOOL VMAlloc(u32 virtualAddr, u32 size) {
  std::lock_guard<std::mutex> g(s_lock);
  long page = sysconf(_SC_PAGESIZE);
  if (!s_init || s_mapped || size == 0 || size > s_aramSize || virtualAddr % u32(page) != 0 ||
      u64(virtualAddr) + size > 0x100000000ull) {
    OSReport("VMAlloc: cannot map 0x%x bytes at 0x%x\n", size, virtualAddr);
    return FALSE;
  }
  size_t length = (size_t(size) + size_t(page) - 1) & ~size_t(page - 1);
  void* want = reinterpret_cast<void*>(uintptr_t(virtualAddr));
  void* p = mmap(want, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED || p != want) {
    if (p != MAP_FAILED) munmap(p, length);
    OSReport("VMAlloc: addresses 0x%x+0x%x are taken\n", virtualAddr, size);
    return FALSE;
  }
  s_mapped = p;
  s_mappedSize = length;
  // Loaded data may hold addresses in the range (display lists among them).
  OSHostAddKnownMemory(p, length);
  return TRUE;
}

void VMSetPageReplacementPolicy(u32) {}

void VMStoreAllPages() {
  std::lock_guard<std::mutex> g(s_lock);
  if (!s_mapped) return;
  size_t n = s_mappedSize < s_aramSize ? s_mappedSize : s_aramSize;
  StorePages(ari::Memory() + s_aramStart, static_cast<const u8*>(s_mapped), n);
}

void VMQuit() {
  std::lock_guard<std::mutex> g(s_lock);
  if (s_mapped) {
    OSHostRemoveKnownMemory(s_mapped);
    munmap(s_mapped, s_mappedSize);
  }
  s_mapped = nullptr;
  s_mappedSize = 0;
  s_init = false;
}
