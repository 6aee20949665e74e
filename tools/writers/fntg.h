#pragma once
// Writes font files ("FNTG"): the 128-byte header with its run-time fields at their starting
// values, the character table (12-byte entries with one shared kerning list, or 16-byte entries
// with a kerning run per character), the kerning table, and one image as the image-archive
// writer lays it out (shpg.h).

#include <cstdint>
#include <utility>
#include <vector>

#include "writers/shpg.h"

namespace tools {

struct FntgChar {
  uint16_t code = 0;
  uint8_t width = 0;  // quads cover width + 1 texels
  uint8_t height = 0;
  uint16_t u = 0;
  uint16_t v = 0;
  int16_t advance = 0;  // a byte in the 12-byte form
  int8_t xOffset = 0;
  int8_t yOffset = 0;
  // 16-byte form: this character's run, as (previous code, amount).
  std::vector<std::pair<uint16_t, int8_t>> kerning;
};

// An entry of the 12-byte form's shared list.
struct FntgKern {
  uint16_t previous = 0;
  int8_t amount = 0;
  uint8_t current = 0;
};

struct FntgFont {
  bool wideEntries = false;  // 16-byte entries (flag bit 18)
  uint8_t lineSpacing[2] = {0, 0};
  uint32_t colour = 0xFFFFFFFF;  // RGBA8
  float depth = 0.0f;
  bool bilinear = true;
  bool depthTest = false;
  std::vector<FntgChar> chars;          // written sorted by code
  std::vector<FntgKern> sharedKerning;  // 12-byte form
  ShpgImage image;
};

struct FntgLayout {
  uint32_t charTable = 0;
  uint32_t kernTable = 0;
  uint32_t image = 0;  // the pixel block; 16 bytes before a 32-byte boundary
};

// The 12-byte form counts, for each character, the shared entries whose current code is its
// code. The file is laid out for loading 32-byte aligned.
std::vector<uint8_t> WriteFntg(const FntgFont& font, FntgLayout* layout = nullptr);

}  // namespace tools
