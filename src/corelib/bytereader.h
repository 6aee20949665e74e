#pragma once
// Bounds-checked reading of stored data. Every read checks the remaining length first;
// a read that does not fit fails, leaves the output untouched and marks the reader failed
// (the mark is sticky, so a sequence of reads can be checked once at its end).

#include <cstddef>
#include <cstdint>
#include <span>

#include "corelib/byteorder.h"

namespace corelib {

// True when [offset, offset + length) lies inside a buffer of `size` bytes (no overflow).
inline bool RangeInside(size_t size, size_t offset, size_t length) {
  return offset <= size && length <= size - offset;
}

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  size_t Size() const { return m_size; }
  size_t Offset() const { return m_offset; }
  size_t Remaining() const { return m_size - m_offset; }
  bool Ok() const { return !m_failed; }
  const uint8_t* Data() const { return m_data; }

  // Moves to an absolute offset; an offset past the end fails.
  bool Seek(size_t offset);
  bool Skip(size_t length);

  template <ByteOrderValue T>
  bool ReadBE(T& out) {
    if (!Take(sizeof(T))) return false;
    out = LoadBE<T>(m_data + m_offset - sizeof(T));
    return true;
  }
  template <ByteOrderValue T>
  bool ReadLE(T& out) {
    if (!Take(sizeof(T))) return false;
    out = LoadLE<T>(m_data + m_offset - sizeof(T));
    return true;
  }
  bool ReadBytes(void* out, size_t length);

  // Value-returning forms: 0 on failure (check Ok()).
  uint8_t U8();
  uint16_t U16BE();
  uint32_t U32BE();
  uint16_t U16LE();
  uint32_t U32LE();
  float F32BE();
  float F32LE();

  // A view of `length` bytes at the current offset, consumed; empty and failed if it does not fit.
  std::span<const uint8_t> Bytes(size_t length);
  // A view of [offset, offset + length) of the whole buffer; false if it does not lie inside.
  bool SubSpan(size_t offset, size_t length, std::span<const uint8_t>& out) const;
  // A reader over [offset, offset + length); a failed reader if the range does not lie inside.
  ByteReader Sub(size_t offset, size_t length) const;

 private:
  bool Take(size_t length);

  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_offset = 0;
  bool m_failed = false;
};

// An image struct (of be/le/Ptr32 fields) at `offset` inside `bytes`, or null if it does not fit.
template <class T>
const T* ImageAt(std::span<const uint8_t> bytes, size_t offset) {
  static_assert(alignof(T) == 1 && std::is_trivially_copyable_v<T>, "image structs use be/le/Ptr32 fields");
  if (!RangeInside(bytes.size(), offset, sizeof(T))) return nullptr;
  return reinterpret_cast<const T*>(bytes.data() + offset);
}
template <class T>
T* ImageAt(std::span<uint8_t> bytes, size_t offset) {
  static_assert(alignof(T) == 1 && std::is_trivially_copyable_v<T>, "image structs use be/le/Ptr32 fields");
  if (!RangeInside(bytes.size(), offset, sizeof(T))) return nullptr;
  return reinterpret_cast<T*>(bytes.data() + offset);
}
// Same for an array of `count` records.
template <class T>
const T* ImageArrayAt(std::span<const uint8_t> bytes, size_t offset, size_t count) {
  static_assert(alignof(T) == 1 && std::is_trivially_copyable_v<T>, "image structs use be/le/Ptr32 fields");
  if (count != 0 && count > (SIZE_MAX / sizeof(T))) return nullptr;
  if (!RangeInside(bytes.size(), offset, count * sizeof(T))) return nullptr;
  return reinterpret_cast<const T*>(bytes.data() + offset);
}

}  // namespace corelib
