#pragma once
// Field types for memory images: records loaded from the disc and used in place.
// be<T>/le<T> keep the stored byte order and convert on access; Ptr32<T> is a 32-bit
// pointer slot that only ever holds an address below 4 GiB. All have alignment 1 and are
// trivially copyable, so an image struct built from them has exactly its stored layout.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"

namespace corelib {

template <ByteOrderValue T, bool BigEndian>
struct EndianField {
  unsigned char bytes[sizeof(T)];

  T get() const { return byteorder::detail::Load<T, BigEndian>(bytes); }
  void set(T v) { byteorder::detail::Store<T, BigEndian>(bytes, v); }
  operator T() const { return get(); }
  EndianField& operator=(T v) {
    set(v);
    return *this;
  }
};

}  // namespace corelib

template <corelib::ByteOrderValue T>
using be = corelib::EndianField<T, true>;
template <corelib::ByteOrderValue T>
using le = corelib::EndianField<T, false>;

// Highest address a Ptr32 slot accepts (exclusive).
inline constexpr uint64_t kPtr32Limit = uint64_t(1) << 32;

// True when p can be stored in a 32-bit pointer slot.
inline bool Ptr32Fits(const void* p) { return reinterpret_cast<uintptr_t>(p) < kPtr32Limit; }

// A 32-bit pointer slot in a memory image, stored in host order once patched.
// Set() refuses an address at or above 4 GiB: it returns false and leaves the slot null.
template <class T>
struct Ptr32 {
  unsigned char bytes[4];

  uint32_t raw() const {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  void setRaw(uint32_t v) { std::memcpy(bytes, &v, 4); }

  bool Set(T* p) {
    if (!Ptr32Fits(p)) {
      setRaw(0);
      return false;
    }
    setRaw(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    return true;
  }
  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(raw())); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return raw() != 0; }
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 1);
static_assert(sizeof(le<double>) == 8 && alignof(le<double>) == 1);
static_assert(sizeof(Ptr32<int>) == 4 && alignof(Ptr32<int>) == 1);
static_assert(std::is_trivially_copyable_v<be<float>> && std::is_trivially_copyable_v<Ptr32<void>>);

// Data loaded in place names its records by offsets from the block's start; once it is in memory
// each stored (big-endian) offset becomes an address. 0 stays null. The record the offset names
// must lie whole inside the `size`-byte block at `base`: an offset that puts it past the block
// (also one at the block's very end) is refused with a debug print, the slot left null and false
// returned. False too when the address does not fit the slot.
template <class T>
bool offsetPtr(Ptr32<T>& pointer, uint8_t* base, uint32_t size) {
  constexpr size_t kTargetSize = std::is_void_v<T> ? 1 : sizeof(T);
  const uint32_t offset = corelib::LoadBE<uint32_t>(pointer.bytes);
  if (offset == 0) {
    pointer.setRaw(0);
    return true;
  }
  if (!corelib::RangeInside(size, offset, kTargetSize)) {
    SysPrintMsg("offsetPtr: offset %u lies outside its %u-byte block\n", offset, size);
    pointer.setRaw(0);
    return false;
  }
  return pointer.Set(reinterpret_cast<T*>(base + offset));
}
