#include "corelib/memblock.h"

#include <cstddef>
#include <cstring>

void MEM_copy(void* dst, const void* src, int n) {
  if (n <= 0 || dst == src) return;
  // A forward copy of overlapping blocks has no defined result on the host's memcpy; memmove
  // gives the forward copy's result for every overlap it can handle.
  std::memmove(dst, src, size_t(n));
}

void MEM_move(void* dst, const void* src, int n) {
  if (n <= 0 || dst == src) return;
  std::memmove(dst, src, size_t(n));
}

namespace {

// One store of `size` bytes (1, 2 or a multiple of 4) of the value in big-endian order.
uint8_t* Store(uint8_t* p, uint32_t value, size_t size) {
  const uint8_t word[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  if (size < 4) {
    std::memcpy(p, word + 4 - size, size);
  } else {
    for (size_t i = 0; i < size; i += 4) std::memcpy(p + i, word, 4);
  }
  return p + size;
}

}  // namespace

void MEM_fill(void* dst, uint32_t value, int n) {
  if (n <= 0) return;
  auto* p = static_cast<uint8_t*>(dst);
  size_t left = size_t(n);
  // Align upwards: a byte, a halfword, a word, two words, four words, each when the address
  // calls for it and the block still holds it.
  for (size_t size = 1; size <= 16; size *= 2) {
    if ((reinterpret_cast<uintptr_t>(p) & size) && left >= size) {
      p = Store(p, value, size);
      left -= size;
    }
  }
  for (; left >= 32; left -= 32) p = Store(p, value, 32);
  for (size_t size = 16; size >= 1; size /= 2) {
    if (left >= size) {
      p = Store(p, value, size);
      left -= size;
    }
  }
}

int USTR_length(const uint16_t* s) {
  if (!s) return 0;
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}
