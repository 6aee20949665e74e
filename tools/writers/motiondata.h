#pragma once
// Writes "mvd" motion blobs as the tools produce them, little-endian: a 16-byte header (ticks per
// frame, record count, flags, format, position exponent base), then the records: the pivot, the
// lead-in, frames 0..N and one trailing record. Format 0 stores eight floats per record (position,
// an unused float, the rotation w, x, y, z); format 2 seven compressed 16-bit values.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tools {

struct MotionRecordDesc {
  std::array<float, 3> position = {0, 0, 0};
  std::array<float, 4> rotation = {1, 0, 0, 0};  // w, x, y, z
  // Format 2 only: the seven stored values as they stand, in place of the encoded floats.
  std::optional<std::array<int16_t, 7>> packed;
};

struct MotionDataDesc {
  uint8_t format = 0;  // 0: 32-bit records, 2: 16-bit records; any other value is written as is
  int32_t ticksPerFrame = 1;
  uint8_t flags = 0;  // bit 0 relative, bit 1 has a pivot
  uint8_t exponentBase = 123;
  MotionRecordDesc pivot;
  MotionRecordDesc leadIn;
  std::vector<MotionRecordDesc> frames;  // frames 0..N
  MotionRecordDesc trailing;
  // The stored record count; by default the records written (frames + 3).
  std::optional<int32_t> recordCount;
};

// The closest compressed value at or below the magnitude: 0 below the smallest, 0x7FFF (with the
// sign) above the largest.
int16_t FloatToShortRanged(float value, uint8_t exponentBase);
inline int16_t FloatToShort(float value) { return FloatToShortRanged(value, 111); }

std::vector<uint8_t> WriteMotionData(const MotionDataDesc& desc);

}  // namespace tools
