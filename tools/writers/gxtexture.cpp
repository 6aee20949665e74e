/*
 * Turns linear RGBA8 pixels into tiled texture bytes. EncodeGXTexture validates the input, then
 * sends the compressed format to the block encoder here and other formats to the platform encoder;
 * the mip chain calls it level by level. Colour-index images take another path: pixels are packed
 * to palette entries, deduplicated into indices, and the indices are tiled by EncodeGXIndices.
 * Nothing is shared between calls, and failure shows as an empty vector or false.
 */
#include "writers/gxtexture.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/gx/texdecode.h"
#include "platform/gx/texencode.h"
#include "writers/bytewriter.h"

namespace tools {

namespace {

using Colour = std::array<uint8_t, 4>;

Colour Unpack565(uint16_t v) {
  Colour c;
  GXTexUnpack16(GX_TL_RGB565, v, c.data());
  return c;
}

// Squared distance over red, green and blue; alpha is left out because callers handle transparency
// separately.
int Distance(const Colour& a, const Colour& b) {
  int d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

// The four colours a block of end points c0, c1 decodes to (alpha 0 marks the transparent one).
std::array<Colour, 4> BlockColours(uint16_t c0, uint16_t c1) {
  std::array<Colour, 4> p{Unpack565(c0), Unpack565(c1), Colour{}, Colour{}};
  for (int k = 0; k < 3; ++k) {
    // The order of the end points selects the mode. With a channel at 255 in c0 and 0 in c1,
    // four-colour mode gives 170 and 85; otherwise entry 2 is the midpoint 127 and entry 3 stays
    // black.
    if (c0 > c1) {
      p[2][k] = static_cast<uint8_t>((2 * p[0][k] + p[1][k]) / 3);
      p[3][k] = static_cast<uint8_t>((p[0][k] + 2 * p[1][k]) / 3);
    } else {
      p[2][k] = static_cast<uint8_t>((p[0][k] + p[1][k]) / 2);
    }
  }
  p[2][3] = 255;
  p[3][3] = c0 > c1 ? 255 : 0;
  return p;
}

// One 4 x 4 block at (bx, by): the two texels farthest apart become the end points; a block
// with a texel of alpha below 128 uses the three-colour mode and marks such texels transparent.
void EncodeCmprBlock(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint32_t bx, uint32_t by,
                     uint8_t* out) {
  // Texels beyond the picture's edge keep this filler and stay marked as outside, so they
  // influence neither the end points nor the mode and end up with index 0.
  std::vector<Colour> texels(16, Colour{0, 0, 0, 255});
  std::vector<bool> inside(16, false);
  bool transparent = false;
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t x = bx + i % 4;
    uint32_t y = by + i / 4;
    if (x >= width || y >= height) continue;
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    texels[i] = {p[0], p[1], p[2], p[3]};
    inside[i] = true;
    transparent |= p[3] < 128;
  }
  uint16_t e0 = 0;
  uint16_t e1 = 0;
  // Starting below zero lets a pair at distance 0 win, so a block of one flat colour still gets
  // its end points.
  int best = -1;
  for (uint32_t i = 0; i < 16; ++i) {
    // Starting j at i pairs a texel with itself, which covers a block holding a single opaque
    // texel. With no opaque texel at all, both end points stay 0.
    for (uint32_t j = i; j < 16; ++j) {
      if (!inside[i] || !inside[j] || texels[i][3] < 128 || texels[j][3] < 128) continue;
      int d = Distance(texels[i], texels[j]);
      if (d > best) {
        best = d;
        e0 = GXTexPack16(GX_TL_RGB565, texels[i].data());
        e1 = GXTexPack16(GX_TL_RGB565, texels[j].data());
      }
    }
  }
  // Four-colour mode needs c0 > c1, three-colour mode c0 <= c1.
  if ((transparent && e0 > e1) || (!transparent && e0 < e1)) std::swap(e0, e1);
  std::array<Colour, 4> palette = BlockColours(e0, e1);
  // Equal end points select three-colour mode even in an opaque block. Entry 3 is then
  // transparent, so the search below must stop at entry 2.
  int usable = palette[3][3] == 0 ? 3 : 4;
  out[0] = static_cast<uint8_t>(e0 >> 8);
  out[1] = static_cast<uint8_t>(e0);
  out[2] = static_cast<uint8_t>(e1 >> 8);
  out[3] = static_cast<uint8_t>(e1);
  for (uint32_t i = 0; i < 16; ++i) {
    int index = 0;
    if (inside[i] && texels[i][3] < 128) {
      index = 3;
    } else if (inside[i]) {
      for (int k = 1; k < usable; ++k) {
        if (Distance(texels[i], palette[k]) < Distance(texels[i], palette[index])) index = k;
      }
    }
    // Two bits per texel, leftmost in the top bits: texel 5 goes to out[5], shifted left by 4. The
    // bits are ORed in, so the caller must pass zeroed output.
    out[4 + i / 4] = static_cast<uint8_t>(out[4 + i / 4] | (index << (6 - 2 * (i % 4))));
  }
}

std::vector<uint8_t> EncodeCmpr(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(GXTexLevelSize(GX_TF_CMPR, width, height), 0);
  // A tile covers 8 x 8 texels in 32 bytes, and partial tiles are rounded up: a width of 10 needs
  // 2 tiles.
  uint32_t tilesX = (width + 7) / 8;
  uint32_t tilesY = (height + 7) / 8;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    for (uint32_t tx = 0; tx < tilesX; ++tx) {
      uint8_t* tile = &out[(static_cast<size_t>(ty) * tilesX + tx) * 32];
      // Blocks of a tile: top left, top right, bottom left, bottom right.
      for (uint32_t sub = 0; sub < 4; ++sub) {
        // Bit 0 of sub selects the right half and bit 1 the lower half, so sub 2 starts at (0, 4)
        // within the tile and writes at byte 16.
        EncodeCmprBlock(rgba, width, height, tx * 8 + (sub & 1) * 4, ty * 8 + (sub >> 1) * 4, tile + sub * 8);
      }
    }
  }
  return out;
}

// Number of distinct indices a format can hold; 0 marks a format that is not colour-index, which
// callers treat as a refusal.
uint32_t IndexLimit(uint32_t ciFormat) {
  switch (ciFormat) {
    case GX_TF_C4:
      return 16;
    case GX_TF_C8:
      return 256;
    case GX_TF_C14X2:
      return 16384;
    default:
      return 0;
  }
}

}  // namespace

std::vector<uint8_t> EncodeGXTexture(uint32_t format, std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
  uint32_t size = GXTexLevelSize(format, width, height);
  // The product is widened to size_t before multiplying so large dimensions do not wrap in 32
  // bits. A picture longer than needed is accepted and its tail ignored.
  if (size == 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return {};
  if (format == GX_TF_CMPR) return EncodeCmpr(rgba, width, height);
  std::vector<uint8_t> out(size);
  if (!GXTexEncode(format, rgba, width, height, width, out)) return {};
  return out;
}

std::vector<uint8_t> EncodeGXTextureChain(uint32_t format, const std::vector<std::vector<uint8_t>>& levels,
                                          uint32_t width, uint32_t height) {
  ByteWriter w;
  for (size_t i = 0; i < levels.size(); ++i) {
    // Dimensions halve per level but stop at 1: an 8 x 2 base gives 4 x 1, 2 x 1, then 1 x 1.
    std::vector<uint8_t> level =
        EncodeGXTexture(format, levels[i], std::max(1u, width >> i), std::max(1u, height >> i));
    // One bad level discards the whole chain, since a gap would shift the levels after it.
    if (level.empty()) return {};
    w.Bytes(level);
  }
  return w.Take();
}

std::vector<uint8_t> EncodeGXIndices(uint32_t ciFormat, std::span<const uint16_t> indices, uint32_t width,
                                     uint32_t height) {
  GXTexTileInfo tile;
  uint32_t limit = IndexLimit(ciFormat);
  uint32_t size = GXTexLevelSize(ciFormat, width, height);
  if (limit == 0 || size == 0 || !GXTexGetTileInfo(ciFormat, &tile) ||
      indices.size() < static_cast<size_t>(width) * height) {
    return {};
  }
  std::vector<uint8_t> out(size, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t index = indices[static_cast<size_t>(y) * width + x];
      // An index too large for the format rejects the image instead of being truncated to a
      // different palette entry.
      if (index >= limit) return {};
      uint8_t* p = &out[GXTexTexelOffset(tile, x, y, width)];
      // Two 4-bit texels share a byte, with even x in the high nibble: indices 3 and 10 make 0x3A.
      // The OR relies on the buffer starting at zero.
      if (tile.bitsPerTexel == 4) {
        *p = static_cast<uint8_t>(*p | (x & 1 ? index : index << 4));
      } else if (tile.bitsPerTexel == 8) {
        *p = static_cast<uint8_t>(index);
      } else {
        p[0] = static_cast<uint8_t>(index >> 8);
        p[1] = static_cast<uint8_t>(index);
      }
    }
  }
  return out;
}

std::vector<uint8_t> EncodeGXPalette(uint32_t tlutFormat, std::span<const uint8_t> rgbaColours) {
  ByteWriter w;
  // An incomplete colour at the end of the input, fewer than 4 bytes, is ignored.
  for (size_t i = 0; i + 4 <= rgbaColours.size(); i += 4) {
    w.BE<uint16_t>(GXTexPack16(tlutFormat, &rgbaColours[i]));
  }
  return w.Take();
}

bool EncodeGXPaletteTexture(uint32_t ciFormat, uint32_t tlutFormat, std::span<const uint8_t> rgba, uint32_t width,
                            uint32_t height, GXPaletteTexture* out) {
  size_t count = static_cast<size_t>(width) * height;
  uint32_t limit = IndexLimit(ciFormat);
  if (limit == 0 || rgba.size() < count * 4) return false;
  std::map<uint16_t, uint16_t> indexOf;  // stored entry -> index
  std::vector<uint16_t> entries;
  std::vector<uint16_t> indices(count);
  for (size_t i = 0; i < count; ++i) {
    // Colours are compared after packing, so two source colours that round to the same stored
    // entry share one index and count once against the limit.
    uint16_t entry = GXTexPack16(tlutFormat, &rgba[i * 4]);
    auto [it, added] = indexOf.emplace(entry, static_cast<uint16_t>(entries.size()));
    if (added) {
      // Tested before the push, so exactly `limit` entries fit: for GX_TF_C4 the 17th distinct
      // entry fails.
      if (entries.size() == limit) return false;
      entries.push_back(entry);
    }
    indices[i] = it->second;
  }
  // Also catches a size the format refuses; on that failure the palette and entry count in `out`
  // are left untouched.
  out->indices = EncodeGXIndices(ciFormat, indices, width, height);
  if (out->indices.empty()) return false;
  ByteWriter w;
  for (uint16_t e : entries) w.BE<uint16_t>(e);
  out->palette = w.Take();
  out->entries = static_cast<uint32_t>(entries.size());
  return true;
}

}  // namespace tools
