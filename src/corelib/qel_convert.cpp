/*
 * Turns text and 16-bit packed values into floats, the latter by assembling the IEEE
 * single-precision bits directly.
 */
#include "corelib/qel_convert.h"

#include <bit>
#include <cstdlib>

namespace Qel {

float AsciiToFloat(const char* text) {
  if (!text) return 0.0f;
  return static_cast<float>(std::atof(text));
}

float ShortToFloatRanged(int16_t value, uint8_t exponentBase) {
  const uint32_t v = static_cast<uint16_t>(value);
  const uint32_t magnitude = v & 0x7FFFu;
  const uint32_t mantissa = magnitude & 0x7FFu;
  // With base 111, 0x7800 gives exponent 111 + 15 = 126 and mantissa 0, so 0.5.
  const uint32_t bits =
      ((v & 0x8000u) << 16) + ((exponentBase + (magnitude >> 11)) << 23) + (mantissa << 12 | mantissa << 1);
  return std::bit_cast<float>(bits);
}

float ShortToFloat(int16_t value) { return ShortToFloatRanged(value, 111); }

}  // namespace Qel
