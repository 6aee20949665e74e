#pragma once
// Moving a pointer up in place to the next multiple of a power of two (unchanged when it
// already is one).

#include <cstdint>

template <class T>
void _AlignPtr128(T*& p);
template <class T>
void _AlignPtr16(T*& p);

namespace corelib_detail {
template <uintptr_t kAlignment, class T>
inline void AlignPtrUp(T*& p) {
  static_assert((kAlignment & (kAlignment - 1)) == 0, "a power of two");
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  p += ((address + kAlignment - 1) & ~(kAlignment - 1)) - address;
}
}  // namespace corelib_detail

template <>
inline void _AlignPtr128<char>(char*& p) {
  corelib_detail::AlignPtrUp<128>(p);
}
template <>
inline void _AlignPtr16<char>(char*& p) {
  corelib_detail::AlignPtrUp<16>(p);
}
