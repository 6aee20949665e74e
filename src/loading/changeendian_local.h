/*
 * The argument's type picks the swap width, 2 or 4 bytes, and a second call restores the value.
 */
#pragma once
// In-place byte-order reversal of loaded words.

#include <cstdint>
#include <cstring>

#include "corelib/byteorder.h"

inline void ChangeEndian(uint32_t& v) { v = corelib::ByteSwap(v); }
inline void ChangeEndian(int32_t& v) { v = corelib::ByteSwap(v); }
inline void ChangeEndian(uint16_t& v) { v = corelib::ByteSwap(v); }
inline void ChangeEndian(int16_t& v) { v = corelib::ByteSwap(v); }
// Swapped as an integer copy, so no float conversion touches the bits.
inline void ChangeEndian(float& v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bits = corelib::ByteSwap(bits);
  std::memcpy(&v, &bits, 4);
}
