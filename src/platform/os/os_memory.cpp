// The memory the program knows: where 32-bit addresses read from loaded data may point.

#include <cstdint>
#include <mutex>

#include "platform/os/os_host.h"
#include "platform/os/persistent.h"

// Bounds of the program's image, given by the linker (the executables are linked non-PIE).
extern "C" char __executable_start[];
extern "C" char _end[];

namespace {

struct Range {
  uintptr_t lo = 0, hi = 0;  // [lo, hi)
};

constexpr int kMaxRanges = 8;
// Guards s_ranges alone; the image and persistent block are checked without it.
std::mutex s_lock;
Range s_ranges[kMaxRanges];

// Both ends are exclusive, so hi may equal r.hi: in [0x1000, 0x2000), lo 0x1ff0 passes with size
// 0x10 and fails with 0x11.
bool Inside(uintptr_t lo, uintptr_t hi, const Range& r) { return r.lo < r.hi && lo >= r.lo && hi <= r.hi; }

}  // namespace

bool OSHostIsKnownMemory(const void* p, u64 size) {
  const uintptr_t lo = reinterpret_cast<uintptr_t>(p);
  // Compares size with the room above lo, since lo + size could wrap to a small hi.
  if (p == nullptr || size == 0 || size > UINTPTR_MAX - lo) return false;
  const uintptr_t hi = lo + size;
  const Range image{reinterpret_cast<uintptr_t>(__executable_start), reinterpret_cast<uintptr_t>(_end)};
  if (Inside(lo, hi, image)) return true;
  const uintptr_t block = reinterpret_cast<uintptr_t>(g_pPersistent);
  // Without the null test, low addresses from 0 up would count as known.
  if (block != 0 && Inside(lo, hi, Range{block, block + OS_PERSISTENT_SIZE})) return true;
  std::lock_guard<std::mutex> g(s_lock);
  // One range must hold it all; spanning two adjacent ones fails.
  for (const Range& r : s_ranges) {
    if (Inside(lo, hi, r)) return true;
  }
  return false;
}

bool OSHostAddKnownMemory(const void* p, u64 size) {
  std::lock_guard<std::mutex> g(s_lock);
  for (Range& r : s_ranges) {
    // Equal bounds mark a free slot, as OSHostRemoveKnownMemory leaves it.
    if (r.lo == r.hi) {
      r.lo = reinterpret_cast<uintptr_t>(p);
      r.hi = r.lo + size;
      return true;
    }
  }
  OSReport("OSHostAddKnownMemory: no room for another range\n");
  return false;
}

void OSHostRemoveKnownMemory(const void* p) {
  std::lock_guard<std::mutex> g(s_lock);
  for (Range& r : s_ranges) {
    // Matches the start address only; a pointer further inside removes nothing.
    if (r.lo == reinterpret_cast<uintptr_t>(p)) r = Range{};
  }
}
