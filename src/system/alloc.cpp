// The labelled allocation API. Until the arena is set up this serves requests from the C
// library's heap, keeping the requested size in a 32-byte prefix so realloc can copy.

#include "system/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = 32;
constexpr size_t kMaxRequest = 0x7FFFFFFF;

thread_local const char* t_memLabel = nullptr;
thread_local uint32_t t_classid = 0;

// The prefix ends with the requested size and the start of the C-heap block.
struct Prefix {
  size_t size;
  void* raw;
};

Prefix ReadPrefix(const void* block) {
  Prefix p;
  std::memcpy(&p, static_cast<const unsigned char*>(block) - sizeof p, sizeof p);
  return p;
}

void* AllocFromHeap(size_t size, uint32_t alignment, const char* fn) {
  if (alignment < kPrefix) alignment = kPrefix;
  void* raw = nullptr;
  if (size <= kMaxRequest && (alignment & (alignment - 1)) == 0 &&
      posix_memalign(&raw, alignment, size + alignment) != 0)
    raw = nullptr;
  if (!raw) {
    std::fprintf(stderr, "\nMEMORY ALLOCATION ERROR: %s failed for %zu bytes.\n\n", fn, size);
    return nullptr;
  }
  unsigned char* block = static_cast<unsigned char*>(raw) + alignment;
  std::memset(block, 0, size);
  Prefix p{size, raw};
  std::memcpy(block - sizeof p, &p, sizeof p);
  return block;
}

}  // namespace

void mallocinit() {}

void* ZNK_alloc(const char*, size_t size, uint32_t) { return AllocFromHeap(size, 32, "MEM_alloc"); }

void* ZNK_allocalign(const char*, size_t size, uint32_t alignment, uint32_t) {
  return AllocFromHeap(size, alignment, "MEM_allocalign");
}

void* ZNK_realloc(const char* label, void* block, size_t size, uint32_t flags) {
  if (!block) return ZNK_alloc(label, size, flags);
  size_t old = ReadPrefix(block).size;
  if (old == size) return block;
  void* fresh = ZNK_alloc(label, size, flags);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, old < size ? old : size);
  ZNK_free(block);
  return fresh;
}

void ZNK_free(void* block) {
  if (block) std::free(ReadPrefix(block).raw);
}

void ZNK_setallocid(const char* label) { t_memLabel = label; }
const char* ZNK_getallocid() { return t_memLabel; }

uint32_t ZNK_setclassid(uint32_t classid) {
  uint32_t prev = t_classid;
  t_classid = classid;
  return prev;
}

void* ZNK_intfill(void* dst, size_t bytes, uint32_t value) {
  unsigned char* p = static_cast<unsigned char*>(dst);
  for (size_t i = 0; i < bytes / 4; ++i, p += 4) std::memcpy(p, &value, 4);
  return p;
}
