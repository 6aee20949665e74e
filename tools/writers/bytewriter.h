#pragma once
// Builds stored data byte by byte, in either byte order: the writing side of corelib's ByteReader.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "corelib/byteorder.h"

namespace tools {

class ByteWriter {
 public:
  template <corelib::ByteOrderValue T>
  ByteWriter& BE(T v) {
    size_t at = Grow(sizeof(T));
    corelib::StoreBE<T>(m_bytes.data() + at, v);
    return *this;
  }
  template <corelib::ByteOrderValue T>
  ByteWriter& LE(T v) {
    size_t at = Grow(sizeof(T));
    corelib::StoreLE<T>(m_bytes.data() + at, v);
    return *this;
  }
  ByteWriter& U8(uint8_t v) { return BE(v); }
  ByteWriter& Bytes(std::span<const uint8_t> bytes);
  ByteWriter& Text(std::string_view text, bool terminate = false);
  ByteWriter& Fill(size_t count, uint8_t value = 0);
  // Pads with `value` until the size is a multiple of `alignment`.
  ByteWriter& Align(size_t alignment, uint8_t value = 0);

  // Overwrites an already written value (for sizes and offsets known only later).
  template <corelib::ByteOrderValue T>
  void PatchBE(size_t offset, T v) { corelib::StoreBE<T>(m_bytes.data() + offset, v); }
  template <corelib::ByteOrderValue T>
  void PatchLE(size_t offset, T v) { corelib::StoreLE<T>(m_bytes.data() + offset, v); }

  size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Data() const { return m_bytes; }
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

 private:
  size_t Grow(size_t n) {
    size_t at = m_bytes.size();
    m_bytes.resize(at + n);
    return at;
  }
  std::vector<uint8_t> m_bytes;
};

}  // namespace tools
