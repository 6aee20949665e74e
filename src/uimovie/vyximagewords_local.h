#pragma once
// Words of a movie image in either of its forms, for the passes that turn one into the other:
// a stored word is a big-endian offset from the image start (0: none); a resolved word is the
// address it designates, a 32-bit pointer slot in host order. Zero words stay zero both ways.
// Callers pass word positions that the movie checks have found inside the image.

#include <cstdint>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/memimage.h"

class VyxImageWords {
 public:
  VyxImageWords(unsigned char* base, uint32_t size) : m_base(base), m_size(size) {}

  unsigned char* Base() const { return m_base; }
  uint32_t Size() const { return m_size; }

  uint32_t Stored(uint32_t at) const { return corelib::LoadBE<uint32_t>(m_base + at); }
  void SetStored(uint32_t at, uint32_t value) { corelib::StoreBE<uint32_t>(m_base + at, value); }

  // Stored offset -> address; returns the offset.
  uint32_t ToAddress(uint32_t at) {
    const uint32_t offset = Stored(at);
    if (offset != 0) SetPointer(at, m_base + offset);
    return offset;
  }
  // The offset that a resolved word's address designates (0 for none).
  uint32_t OffsetAt(uint32_t at) const {
    const unsigned char* address = Pointer<unsigned char>(at);
    return address ? uint32_t(address - m_base) : 0;
  }
  // Address -> stored offset; returns the offset.
  uint32_t ToOffset(uint32_t at) {
    const uint32_t offset = OffsetAt(at);
    SetStored(at, offset);
    return offset;
  }
  // A resolved word holding the address of one of the runtime's own objects.
  template <class T>
  T* Pointer(uint32_t at) const {
    Ptr32<T> slot;
    std::memcpy(&slot, m_base + at, 4);
    return slot.get();
  }
  template <class T>
  bool SetPointer(uint32_t at, T* p) {
    Ptr32<T> slot;
    const bool fits = slot.Set(p);
    std::memcpy(m_base + at, &slot, 4);
    return fits;
  }

 private:
  unsigned char* m_base;
  uint32_t m_size;
};
