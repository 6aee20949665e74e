#pragma once
// Writes the uncompressed channels of animation and skeleton blocks into an in-place block: a
// scalar channel (one float per key), a vector channel (offsets of its x, y and z scalar
// channels, which follow it) and a rotation channel (per key x, y, z, w as signed 16-bit
// fractions of 32767). A scalar or rotation channel equal to one written before is not written
// again: its first copy's offset is returned.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "writers/inplaceblock.h"

namespace tools {

using RotationKey = std::array<float, 4>;  // x, y, z, w

class RawChannelWriter {
 public:
  explicit RawChannelWriter(InPlaceBlockWriter& out) : m_out(out) {}

  // Each returns the channel object's offset.
  size_t F1(const std::vector<float>& values);
  size_t F3(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z);
  // Components are rounded to the nearest 1/32767 and clamped to [-1, 1].
  size_t F4(const std::vector<RotationKey>& keys);

 private:
  InPlaceBlockWriter& m_out;
  std::map<std::vector<uint32_t>, size_t> m_scalars;
  std::map<std::vector<int16_t>, size_t> m_rotations;
};

}  // namespace tools
