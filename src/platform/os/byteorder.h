#pragma once
// Byte-order primitives shared by every reader and writer of stored data, the host layers'
// included: it depends on nothing but the standard library, so the platform layer can use it.
// The console is big-endian; the host is little-endian. Values are moved through memcpy,
// so any address is fine (stored records are not aligned on the host).

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace byteorder {

template <class T>
concept ByteOrderValue = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class T>
constexpr T ByteSwap(T v) {
  static_assert(std::is_integral_v<T>);
  if constexpr (sizeof(T) == 1) {
    return v;
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
  } else {
    static_assert(sizeof(T) == 8);
    return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(v)));
  }
}

namespace detail {
template <size_t N>
struct UintOfSize;
template <>
struct UintOfSize<1> {
  using type = uint8_t;
};
template <>
struct UintOfSize<2> {
  using type = uint16_t;
};
template <>
struct UintOfSize<4> {
  using type = uint32_t;
};
template <>
struct UintOfSize<8> {
  using type = uint64_t;
};

template <class T, bool BigEndian>
inline T Load(const void* p) {
  using U = typename UintOfSize<sizeof(T)>::type;
  U raw;
  std::memcpy(&raw, p, sizeof(U));
  if constexpr (BigEndian != (std::endian::native == std::endian::big)) raw = ByteSwap(raw);
  T v;
  std::memcpy(&v, &raw, sizeof(T));
  return v;
}

template <class T, bool BigEndian>
inline void Store(void* p, T v) {
  using U = typename UintOfSize<sizeof(T)>::type;
  U raw;
  std::memcpy(&raw, &v, sizeof(U));
  if constexpr (BigEndian != (std::endian::native == std::endian::big)) raw = ByteSwap(raw);
  std::memcpy(p, &raw, sizeof(U));
}
}  // namespace detail

template <ByteOrderValue T>
inline T LoadBE(const void* p) {
  return detail::Load<T, true>(p);
}
template <ByteOrderValue T>
inline T LoadLE(const void* p) {
  return detail::Load<T, false>(p);
}
template <ByteOrderValue T>
inline void StoreBE(void* p, T v) {
  detail::Store<T, true>(p, v);
}
template <ByteOrderValue T>
inline void StoreLE(void* p, T v) {
  detail::Store<T, false>(p, v);
}

}  // namespace byteorder
