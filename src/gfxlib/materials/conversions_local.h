// The conversions material blocks make of the floats in their fields. Each is defined for every
// float: NaN, infinities and values out of range give a fixed result, never undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>

namespace QelGLMaterials {

// A float used as a flag or small number: truncated toward zero; NaN is 0 and values beyond the
// 32-bit range stop at its ends.
constexpr int32_t FloatFlag(float v) {
  if (v != v) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

// A value already on the byte's scale, truncated and clamped to 0 .. 255 (NaN is 0).
constexpr uint8_t ClampedByte(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : uint8_t(v);
}

// v x 255, clamped to 0 .. 255 (NaN is 0).
constexpr uint8_t SaturatingByte(float v) { return ClampedByte(v * 255.0f); }

// The low byte of v x 255 truncated toward zero, as a two's-complement integer would hold it;
// NaN and infinities are 0.
inline uint8_t TruncatingByte(float v) {
  const double scaled = std::trunc(double(v) * 255.0);
  if (!std::isfinite(scaled)) return 0;
  double low = std::fmod(scaled, 256.0);
  if (low < 0) low += 256.0;
  return uint8_t(low);
}

}  // namespace QelGLMaterials
