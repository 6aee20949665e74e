#pragma once
// Marks memory that the program's own allocators hand out or take back, so that
// AddressSanitizer reports reads and writes of free space and red zones inside them. Without
// AddressSanitizer (the optimised build) both calls are nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QRV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRV_ASAN 1
#endif
#endif

#if defined(QRV_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace corelib {

// Poisoning never reaches bytes outside the range; unpoisoning may open a few bytes before it.
inline void PoisonRange(const void* begin, const void* end) {
#if defined(QRV_ASAN)
  if (end > begin)
    ASAN_POISON_MEMORY_REGION(begin, size_t(static_cast<const char*>(end) - static_cast<const char*>(begin)));
#else
  (void)begin;
  (void)end;
#endif
}

inline void UnpoisonRange(const void* begin, const void* end) {
#if defined(QRV_ASAN)
  if (end > begin)
    ASAN_UNPOISON_MEMORY_REGION(begin, size_t(static_cast<const char*>(end) - static_cast<const char*>(begin)));
#else
  (void)begin;
  (void)end;
#endif
}

inline void PoisonBytes(const void* begin, size_t size) { PoisonRange(begin, static_cast<const char*>(begin) + size); }

inline void UnpoisonBytes(const void* begin, size_t size) {
  UnpoisonRange(begin, static_cast<const char*>(begin) + size);
}

}  // namespace corelib
