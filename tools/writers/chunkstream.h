#pragma once
// Writes chunk-stream data: chunks {tag, size with the 8-byte header} in little-endian order,
// ended by an end-of-data chunk (a size whose top byte is not 0).

#include <cstdint>
#include <vector>

namespace tools {

struct ChunkDesc {
  uint32_t tag = 0;
  std::vector<uint8_t> payload;
};

// The chunks in order, then the end-of-data chunk (tag endTag).
std::vector<uint8_t> WriteChunks(const std::vector<ChunkDesc>& chunks, uint32_t endTag = 0);

}  // namespace tools
