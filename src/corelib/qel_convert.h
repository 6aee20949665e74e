#pragma once
// Small conversions that sit beside the CRC names: byte-order reversal of a 32-bit word and a
// null-safe text-to-float.

#include <cstdint>

namespace Qel {

inline uint32_t SwapEndian(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Reverses the pointed-to word's bytes without changing the word itself.
inline uint32_t SwapEndian(const uint32_t* word) { return SwapEndian(*word); }

// 0.0 for a null text, else atof of the text narrowed to single precision.
float AsciiToFloat(const char* text);

}  // namespace Qel
