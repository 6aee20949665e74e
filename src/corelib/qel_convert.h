#pragma once
// Small conversions that sit beside the CRC names: byte-order reversal of a 32-bit word, a
// null-safe text-to-float and the 16-bit compressed floats of stored motions.

#include <cstdint>

namespace Qel {

inline uint32_t SwapEndian(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Reverses the pointed-to word's bytes without changing the word itself.
inline uint32_t SwapEndian(const uint32_t* word) { return SwapEndian(*word); }

// 0.0 for a null text, else atof of the text narrowed to single precision.
float AsciiToFloat(const char* text);

// A compressed float: bit 15 the sign, bits 11-14 added to the exponent `exponentBase`, bits
// 0-10 the top of the mantissa (repeated lower down). Zero has no code: 0 is the smallest
// magnitude, 2^(exponentBase - 127).
float ShortToFloatRanged(int16_t value, uint8_t exponentBase);
// Exponent base 111: magnitudes from about 1.5e-5 (0) to just under 1 (0x7FFF).
float ShortToFloat(int16_t value);

}  // namespace Qel
