#pragma once
// Writes chunk-stream data: chunks {tag, size with the 8-byte header} in little-endian order,
// ended by an end-of-data chunk: marked (a size whose top byte is not 0), or plain (size 8; only
// its tag, the source's end tag, ends the source).

#include <cstdint>
#include <vector>

namespace tools {

struct ChunkDesc {
  uint32_t tag = 0;
  std::vector<uint8_t> payload;
};

enum class EndChunk { kMarked, kPlain };

// The chunks in order, then the end-of-data chunk (tag endTag).
std::vector<uint8_t> WriteChunks(const std::vector<ChunkDesc>& chunks, uint32_t endTag = 0,
                                 EndChunk form = EndChunk::kMarked);

}  // namespace tools
