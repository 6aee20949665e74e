#include "corelib/lowmem_local.h"

#include <sys/mman.h>

#include <cstdint>

#include "corelib/memimage.h"

namespace corelib {

void* LOWMEM_map(size_t size) {
  if (size == 0) return nullptr;
  // MAP_32BIT asks for the low 2 GiB; it can run out, so fall back to hinted places in the 2-4 GiB band.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p != MAP_FAILED && Ptr32Fits(static_cast<char*>(p) + size - 1)) return p;
  if (p != MAP_FAILED) munmap(p, size);
  for (uintptr_t hint = 0x80000000u; hint + size < kPtr32Limit; hint += 0x10000000u) {
    p = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != MAP_FAILED) return p;
  }
  return nullptr;
}

void LOWMEM_unmap(void* base, size_t size) {
  if (base && size) munmap(base, size);
}

}  // namespace corelib
