#include "testing/low_memory.h"

#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

// Executables are linked non-PIE, so this lies below 4 GiB.
constexpr size_t kPoolSize = size_t{8} << 20;
alignas(32) u8 s_pool[kPoolSize];
size_t s_used = 0;

}  // namespace

std::span<u8> LowBlock(size_t size) {
  size_t rounded = (size + 31) & ~size_t{31};
  if (rounded > kPoolSize) std::abort();  // a test asked for more than the pool: a fault in the test
  if (s_used + rounded > kPoolSize) s_used = 0;
  u8* p = s_pool + s_used;
  s_used += rounded;
  std::memset(p, 0, size);
  return {p, size};
}

std::span<u8> LowCopy(const std::vector<u8>& bytes) {
  std::span<u8> block = LowBlock(bytes.size());
  if (!bytes.empty()) std::memcpy(block.data(), bytes.data(), bytes.size());
  return block;
}

}  // namespace tools
