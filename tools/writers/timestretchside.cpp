/*
 * Packs a six-byte header and the splice bytes into one buffer, the splices unchanged and
 * uncounted.
 */
#include "writers/timestretchside.h"

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> WriteTimeStretchSide(uint8_t halfwindow, uint32_t frames, std::span<const uint8_t> splices) {
  ByteWriter w;
  w.U8(0).U8(halfwindow).BE<uint32_t>(frames).Bytes(splices);
  return w.Take();
}

}  // namespace tools
