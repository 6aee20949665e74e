/*
 * Writes each chunk as tag, size and payload without padding, so a 5-byte payload has size 13,
 * then the end chunk.
 */
#include "writers/chunkstream.h"

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> WriteChunks(const std::vector<ChunkDesc>& chunks, uint32_t endTag, EndChunk form) {
  ByteWriter w;
  for (const ChunkDesc& c : chunks) w.LE<uint32_t>(c.tag).LE<uint32_t>(uint32_t(c.payload.size() + 8)).Bytes(c.payload);
  w.LE<uint32_t>(endTag).LE<uint32_t>(form == EndChunk::kMarked ? 0x01000008u : 8u);
  return w.Take();
}

}  // namespace tools
