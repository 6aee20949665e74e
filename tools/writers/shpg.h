#pragma once
// Writes image archives ("SHPG"): a header, a directory of 4-character names and offsets, and
// each image as a chain of blocks: the pixel block (plain, Tolvex-packed, or with its pixels
// placed behind the chain), then a palette, free-form data, an identity block, a long name and
// hot spots as asked. Pixel and palette bytes come from the texture encoders (gxtexture.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct ShpgImage {
  std::string name;  // up to 4 characters, padded with spaces
  uint8_t id = 0x16;
  int width = 0;
  int height = 0;
  unsigned mipLevels = 0;  // levels after the first
  bool tiled = true;
  std::vector<uint8_t> pixels;   // every level as stored
  bool compressed = false;       // store the pixels Tolvex-packed (id | 0x80)
  bool pixelsElsewhere = false;  // pixels behind the chain, reached through the offset word

  uint8_t paletteId = 0;  // 0: no palette block
  int paletteEntries = 0;
  std::vector<uint8_t> palette;

  std::vector<uint8_t> data;   // a free-form data block when not empty
  bool identity = false;       // an identity block with `identityBytes` behind its header
  uint16_t identityValue = 0;  // the 16-bit value at offset 4 when no bytes follow
  std::vector<uint8_t> identityBytes;
  std::string longName;  // a long-name block when not empty
  std::vector<std::pair<uint32_t, uint32_t>> hotSpots;
};

struct ShpgLayout {
  std::vector<uint32_t> imageOffsets;               // of each image's pixel block
  std::vector<std::vector<uint32_t>> blockOffsets;  // of every block of each image, in chain order
};

// Images start 16 bytes before a 32-byte boundary and palettes keep that alignment, so that an
// archive loaded 32-byte aligned has every pixel and palette byte where the texture hardware
// reads it.
std::vector<uint8_t> WriteShpg(const std::vector<ShpgImage>& images, const std::string& group = "TEST",
                               ShpgLayout* layout = nullptr);

}  // namespace tools
