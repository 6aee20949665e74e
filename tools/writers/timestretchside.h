#pragma once
// Writes time-stretch side data: byte 0 unused, byte 1 half the window length, bytes 2-5 the frames
// to process (big-endian), then one splice byte per window.

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

std::vector<uint8_t> WriteTimeStretchSide(uint8_t halfwindow, uint32_t frames, std::span<const uint8_t> splices);

}  // namespace tools
