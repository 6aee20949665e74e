// Virtual memory over ARAM, hosted as a fixed mapping of plain memory.

#include "platform/ar/vm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/ar/ar_local.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

namespace {

std::mutex s_vmLock;
bool s_init = false;
u32 s_aramStart = 0;
u32 s_aramSize = 0;
void* s_mapped = nullptr;
size_t s_mappedSize = 0;

constexpr size_t kBlock = 4096;

// Which host pages of a private mapping the host has backed (in memory or swapped out), from the
// process's page map, a byte per page; pages never backed read as zero. All marked backed when
// the map cannot be read.
class BackedPages {
 public:
  BackedPages() : m_fd(open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC)), m_page(size_t(sysconf(_SC_PAGESIZE))) {}
  ~BackedPages() {
    if (m_fd >= 0) close(m_fd);
  }
  BackedPages(const BackedPages&) = delete;
  BackedPages& operator=(const BackedPages&) = delete;

  size_t PageSize() const { return m_page; }
  // Fills backed[0, count) for the pages from `first` (page aligned).
  void Read(const u8* first, size_t count, u8* backed) const {
    constexpr u64 kPresent = u64(1) << 63, kSwapped = u64(1) << 62;
    u64 entries[512];
    size_t done = 0;
    while (done < count) {
      const size_t want = count - done < 512 ? count - done : 512;
      const off_t at = off_t((reinterpret_cast<uintptr_t>(first) / m_page + done) * sizeof(u64));
      const ssize_t got = m_fd >= 0 ? pread(m_fd, entries, want * sizeof(u64), at) : -1;
      if (got != ssize_t(want * sizeof(u64))) {
        std::memset(backed + done, 1, count - done);
        return;
      }
      for (size_t k = 0; k < want; ++k) backed[done + k] = (entries[k] & (kPresent | kSwapped)) ? 1 : 0;
      done += want;
    }
  }

 private:
  int m_fd;
  size_t m_page;
};

// Pages are stored whole, whatever the heap inside them holds: the checked build marks that heap's
// free space, which the pager must still copy, so this copy is left out of the address checks.
// Only blocks that differ are written: a page neither side has touched reads as zero on both and
// stays unbacked, rather than being made real memory to hold the zeros it already reads as.
__attribute__((no_sanitize("address"), optimize("no-tree-loop-distribute-patterns"))) void StoreBlocks(u8* dst,
                                                                                                       const u8* src,
                                                                                                       size_t n) {
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    bool same = true;
    for (size_t k = 0; k < kBlock && same; k += 8) {
      u64 a, b;
      __builtin_memcpy(&a, src + i + k, 8);
      __builtin_memcpy(&b, dst + i + k, 8);
      same = a == b;
    }
    if (same) continue;
    for (size_t k = 0; k < kBlock; k += 8) {
      u64 word;
      __builtin_memcpy(&word, src + i + k, 8);
      __builtin_memcpy(dst + i + k, &word, 8);
    }
  }
  for (; i < n; ++i) dst[i] = src[i];
}

// As StoreBlocks, but host pages that neither side has ever backed are not even read: reading
// would only make the host map them, and they hold zeros on both sides.
void StorePages(u8* dst, const u8* src, size_t n) {
  const BackedPages pages;
  const size_t page = pages.PageSize();
  const bool aligned = page % kBlock == 0 && reinterpret_cast<uintptr_t>(dst) % page == 0 &&
                       reinterpret_cast<uintptr_t>(src) % page == 0;
  if (!aligned) return StoreBlocks(dst, src, n);
  constexpr size_t kChunk = 512;
  u8 srcBacked[kChunk], dstBacked[kChunk];
  for (size_t at = 0; at < n; at += kChunk * page) {
    const size_t count = (n - at + page - 1) / page < kChunk ? (n - at + page - 1) / page : kChunk;
    pages.Read(src + at, count, srcBacked);
    pages.Read(dst + at, count, dstBacked);
    for (size_t k = 0; k < count; ++k) {
      const size_t from = at + k * page;
      if (!srcBacked[k] && !dstBacked[k]) continue;
      StoreBlocks(dst + from, src + from, n - from < page ? n - from : page);
    }
  }
}

}  // namespace

BOOL VMInit(u32 pageSize, u32 aramStart, u32 aramSize) {
  std::lock_guard<std::mutex> g(s_vmLock);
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
  std::lock_guard<std::mutex> g(s_vmLock);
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
  std::lock_guard<std::mutex> g(s_vmLock);
  if (!s_mapped) return;
  size_t n = s_mappedSize < s_aramSize ? s_mappedSize : s_aramSize;
  StorePages(ari::Memory() + s_aramStart, static_cast<const u8*>(s_mapped), n);
}

void VMQuit() {
  std::lock_guard<std::mutex> g(s_vmLock);
  if (s_mapped) {
    OSHostRemoveKnownMemory(s_mapped);
    munmap(s_mapped, s_mappedSize);
  }
  s_mapped = nullptr;
  s_mappedSize = 0;
  s_init = false;
}
