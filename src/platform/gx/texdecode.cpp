/*
 * Decodes tiled, big-endian texture levels into linear RGBA8. GXTexDecodeLevel checks format,
 * size, data length and palette, then picks one of three paths by kind: split planes for 32-bit
 * texels, blocks for the compressed format, and a texel-by-texel path for the rest.
 * GXTexDecodeChain calls it for each level, stepping through the data by GXTexLevelSize. The
 * helpers below do no bounds checks of their own on the level data and rely on those made in
 * GXTexDecodeLevel. Tile geometry comes from the gxtex format table, which the size and offset
 * functions share.
 */
#include "platform/gx/texdecode.h"

#include <algorithm>

#include "platform/gx/texlayout.h"
#include "platform/os/byteorder.h"
#include "platform/os/os.h"

namespace {

using gxtex::Kind;

// The Expand helpers repeat the top bits in the low ones, so 0 stays 0 and the largest value
// becomes 255. Here 5 (binary 101) gives 160 + 20 + 2 = 182. The input must already be masked to
// its width.
u8 Expand3(u32 v) { return static_cast<u8>((v << 5) | (v << 2) | (v >> 1)); }
u8 Expand4(u32 v) { return static_cast<u8>(v * 17); }
u8 Expand5(u32 v) { return static_cast<u8>((v << 3) | (v >> 2)); }
u8 Expand6(u32 v) { return static_cast<u8>((v << 2) | (v >> 4)); }

void SetRgba(u8* out, u8 r, u8 g, u8 b, u8 a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Palette lookup; an index the palette does not hold gives transparent black.
void LookUp(const GXTexPalette& palette, u32 index, u8* out) {
  // Comparing with entries is enough to stay inside data, because PaletteUsable has checked that
  // data holds that many 16-bit values.
  if (index >= palette.entries) {
    SetRgba(out, 0, 0, 0, 0);
    return;
  }
  GXTexUnpack16(palette.format, byteorder::LoadBE<u16>(palette.data.data() + index * 2), out);
}

// One texel of a format stored at 4, 8 or 16 bits per texel.
void DecodeTexel(const gxtex::FormatInfo& info, const u8* level, u32 x, u32 y, u32 width, const GXTexPalette* palette,
                 u8* out) {
  const u8* p = level + gxtex::TexelOffset(info.tile, x, y, width);
  // Used only by the 4-bit kinds, where two texels share the byte at p and the even one is in the
  // high half.
  u32 nibble = (x & 1) ? (p[0] & 0xF) : (p[0] >> 4);
  switch (info.kind) {
    case Kind::I4: {
      u8 i = Expand4(nibble);
      // Intensity formats without stored alpha copy the intensity into alpha too.
      SetRgba(out, i, i, i, i);
      break;
    }
    case Kind::I8:
    case Kind::R8:
      SetRgba(out, p[0], p[0], p[0], p[0]);
      break;
    case Kind::IA4: {
      // Alpha is the high nibble and intensity the low one: 0xF8 gives grey 136 with alpha 255.
      u8 i = Expand4(p[0] & 0xF);
      SetRgba(out, i, i, i, Expand4(p[0] >> 4));
      break;
    }
    case Kind::IA8:
      SetRgba(out, p[1], p[1], p[1], p[0]);
      break;
    case Kind::RGB565:
      GXTexUnpack16(GX_TL_RGB565, byteorder::LoadBE<u16>(p), out);
      break;
    case Kind::RGB5A3:
      GXTexUnpack16(GX_TL_RGB5A3, byteorder::LoadBE<u16>(p), out);
      break;
    case Kind::C4:
      LookUp(*palette, nibble, out);
      break;
    case Kind::C8:
      LookUp(*palette, p[0], out);
      break;
    case Kind::C14X2:
      // Only the low 14 bits are the index; the top two are dropped.
      LookUp(*palette, byteorder::LoadBE<u16>(p) & 0x3FFF, out);
      break;
    case Kind::Z8:
      SetRgba(out, p[0], 0, 0, 255);
      break;
    case Kind::Z16:
      SetRgba(out, p[0], p[1], 0, 255);
      break;
    default:
      SetRgba(out, 0, 0, 0, 0);
      break;
  }
}

// RGBA8 and Z24X8: each 4 x 4 tile holds an A R plane and then a G B plane of 32 bytes.
void DecodeSplitPlanes(const gxtex::FormatInfo& info, const u8* level, u32 width, GXTexLevel* out) {
  for (u32 y = 0; y < out->height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      const u8* ar = level + gxtex::TexelOffset(info.tile, x, y, width);
      const u8* gb = ar + 32;
      u8* o = &out->rgba[(static_cast<size_t>(y) * width + x) * 4];
      // The stored order is A R in the first plane and G B in the second. For Z24X8 the same bytes
      // are X, then the depth from its top byte down, so r g b receive the depth and a receives X.
      SetRgba(o, ar[1], gb[0], gb[1], ar[0]);
    }
  }
}

// One 4 x 4 block of the compressed format: two RGB565 end colours and 2-bit indexes, rows
// top first, the leftmost texel in the top bits. The first colour above the second gives four
// opaque colours; otherwise three and a transparent one.
void DecodeCmprBlock(const u8* block, u8 colours[4][4]) {
  u16 c0 = byteorder::LoadBE<u16>(block);
  u16 c1 = byteorder::LoadBE<u16>(block + 2);
  GXTexUnpack16(GX_TL_RGB565, c0, colours[0]);
  GXTexUnpack16(GX_TL_RGB565, c1, colours[1]);
  for (int k = 0; k < 3; ++k) {
    u32 a = colours[0][k];
    u32 b = colours[1][k];
    // The raw 16-bit values are compared, not the expanded colours, and equal ends take the second
    // branch. With 0xF800 (red) then 0x001F (blue), the blends are (170, 0, 85) and (85, 0, 170).
    // With the two swapped, the third colour is (127, 0, 127) and the fourth is transparent.
    if (c0 > c1) {
      colours[2][k] = static_cast<u8>((2 * a + b) / 3);
      colours[3][k] = static_cast<u8>((a + 2 * b) / 3);
    } else {
      colours[2][k] = static_cast<u8>((a + b) / 2);
      colours[3][k] = 0;
    }
  }
  colours[2][3] = 255;
  colours[3][3] = c0 > c1 ? 255 : 0;
}

// The compressed format: 8 x 8 tiles of four blocks (top left, top right, bottom left,
// bottom right).
void DecodeCmpr(const u8* level, u32 width, GXTexLevel* out) {
  // Partial tiles are stored whole, so a width of 12 still takes two tiles per row.
  u32 tilesX = (width + 7) / 8;
  u32 tilesY = (out->height + 7) / 8;
  for (u32 ty = 0; ty < tilesY; ++ty) {
    for (u32 tx = 0; tx < tilesX; ++tx) {
      const u8* tile = level + (static_cast<size_t>(ty) * tilesX + tx) * 32;
      for (u32 sub = 0; sub < 4; ++sub) {
        const u8* block = tile + sub * 8;
        u8 colours[4][4];
        DecodeCmprBlock(block, colours);
        // Bit 0 of sub picks the right half of the tile and bit 1 the lower half, so sub 2 starts
        // at (0, 4) within the tile.
        u32 bx = tx * 8 + (sub & 1) * 4;
        u32 by = ty * 8 + (sub >> 1) * 4;
        for (u32 row = 0; row < 4; ++row) {
          for (u32 col = 0; col < 4; ++col) {
            u32 x = bx + col;
            u32 y = by + row;
            // Blocks can hang over the right and bottom edges of the level; those texels are
            // stored but have no place in the output.
            if (x >= width || y >= out->height) continue;
            // Column 0 is shifted by 6 and column 3 by 0, so an index byte of 0x1B gives 0, 1, 2,
            // 3 from left to right.
            u32 index = (block[4 + row] >> (6 - 2 * col)) & 3;
            std::copy_n(colours[index], 4, &out->rgba[(static_cast<size_t>(y) * width + x) * 4]);
          }
        }
      }
    }
  }
}

bool PaletteUsable(const GXTexPalette* palette) {
  if (palette == nullptr) {
    OSReport("gx: colour-index texture without a palette\n");
    return false;
  }
  // Halving the byte count, rather than doubling entries, keeps a huge entry count from wrapping
  // in 32 bits.
  if (palette->format > GX_TL_RGB5A3 || palette->data.size() / 2 < palette->entries) {
    OSReport("gx: palette of format %u with %u entries in %zu bytes refused\n", palette->format, palette->entries,
             palette->data.size());
    return false;
  }
  return true;
}

}  // namespace

bool GXTexGetTileInfo(u32 format, GXTexTileInfo* info) {
  const gxtex::FormatInfo* f = gxtex::FindFormat(format);
  if (f == nullptr) return false;
  *info = f->tile;
  return true;
}

bool GXTexIsColorIndex(u32 format) { return format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2; }

size_t GXTexTexelOffset(const GXTexTileInfo& tile, u32 x, u32 y, u32 width) {
  return gxtex::TexelOffset(tile, x, y, width);
}

u32 GXTexLevelSize(u32 format, u32 width, u32 height) {
  const gxtex::FormatInfo* f = gxtex::FindFormat(format);
  if (f == nullptr || width < 1 || height < 1 || width > GX_TEX_MAX_SIZE || height > GX_TEX_MAX_SIZE) {
    return 0;
  }
  // Both sides round up to whole tiles. With 4 x 4 tiles of 64 bytes, a 5 x 4 level takes two
  // tiles, or 128 bytes. The size limit keeps the product well within 32 bits.
  u32 tilesX = (width + f->tile.tileWidth - 1) / f->tile.tileWidth;
  u32 tilesY = (height + f->tile.tileHeight - 1) / f->tile.tileHeight;
  return tilesX * tilesY * f->tile.tileBytes;
}

u32 GXTexChainLevels(u32 width, u32 height, u32 levels) {
  u32 n = 1;
  // Counts until both sides are 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1, so asking for 10 levels
  // gives 4. Asking for 0 still gives 1.
  while (n < levels && n < GX_TEX_MAX_LEVELS && (width > 1 || height > 1)) {
    width = std::max(1u, width >> 1);
    height = std::max(1u, height >> 1);
    ++n;
  }
  return n;
}

u32 GXTexChainSize(u32 format, u32 width, u32 height, u32 levels) {
  // Checked on the raw sides first, because the max with 1 below would turn a zero side into a
  // valid one.
  if (GXTexLevelSize(format, width, height) == 0) return 0;
  u32 total = 0;
  u32 n = GXTexChainLevels(width, height, levels);
  for (u32 i = 0; i < n; ++i) {
    // Small levels still fill a whole tile: 8 x 8 in RGBA8 with 4 levels takes 256 + 64 + 64 + 64
    // = 448 bytes.
    u32 size = GXTexLevelSize(format, std::max(1u, width >> i), std::max(1u, height >> i));
    if (size == 0) return 0;
    total += size;
  }
  return total;
}

void GXTexUnpack16(u32 tlutFormat, u16 v, u8 rgba[4]) {
  switch (tlutFormat) {
    case GX_TL_IA8:
      SetRgba(rgba, v & 0xFF, v & 0xFF, v & 0xFF, v >> 8);
      break;
    case GX_TL_RGB565:
      SetRgba(rgba, Expand5(v >> 11), Expand6((v >> 5) & 0x3F), Expand5(v & 0x1F), 255);
      break;
    case GX_TL_RGB5A3:
      // Top bit set: opaque 5-5-5; clear: 3-bit alpha and 4-4-4 colour.
      if (v & 0x8000) {
        SetRgba(rgba, Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), 255);
      } else {
        // For example, 0x3F00 has alpha 3 and red 15, which expand to alpha 109 and red 255.
        SetRgba(rgba, Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand3((v >> 12) & 0x7));
      }
      break;
    default:
      SetRgba(rgba, 0, 0, 0, 0);
      break;
  }
}

bool GXTexDecodeLevel(std::span<const u8> src, u32 format, u32 width, u32 height, const GXTexPalette* palette,
                      GXTexLevel* out) {
  u32 size = GXTexLevelSize(format, width, height);
  if (size == 0) {
    OSReport("gx: texture format 0x%x of %u x %u refused\n", format, width, height);
    return false;
  }
  if (src.size() < size) {
    OSReport("gx: texture of %u x %u format 0x%x needs %u bytes, has %zu\n", width, height, format, size, src.size());
    return false;
  }
  if (GXTexIsColorIndex(format) && !PaletteUsable(palette)) return false;

  // A nonzero level size has already shown that the format is in the table, so the pointer is not
  // null.
  const gxtex::FormatInfo& info = *gxtex::FindFormat(format);
  out->width = width;
  out->height = height;
  out->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  switch (info.kind) {
    case Kind::RGBA8:
    case Kind::Z24X8:
      DecodeSplitPlanes(info, src.data(), width, out);
      break;
    case Kind::CMPR:
      DecodeCmpr(src.data(), width, out);
      break;
    default:
      for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
          DecodeTexel(info, src.data(), x, y, width, palette, &out->rgba[(static_cast<size_t>(y) * width + x) * 4]);
        }
      }
      break;
  }
  return true;
}

bool GXTexDecodeChain(std::span<const u8> src, u32 format, u32 width, u32 height, u32 levels,
                      const GXTexPalette* palette, std::vector<GXTexLevel>* out) {
  out->clear();
  if (GXTexLevelSize(format, width, height) == 0) {
    OSReport("gx: texture format 0x%x of %u x %u refused\n", format, width, height);
    return false;
  }
  u32 n = GXTexChainLevels(width, height, levels);
  size_t at = 0;
  for (u32 i = 0; i < n; ++i) {
    u32 w = std::max(1u, width >> i);
    u32 h = std::max(1u, height >> i);
    GXTexLevel level;
    // A decoded level had all its bytes, so at can reach the end of src but not pass it; the empty
    // rest is then refused by GXTexDecodeLevel as too short.
    if (at > src.size() || !GXTexDecodeLevel(src.subspan(at), format, w, h, palette, &level)) {
      out->clear();
      return false;
    }
    // Advances by the stored size with tile padding, not by the texels used, so an 8 x 8 RGBA8
    // chain has levels at 0, 256, 320 and 384.
    at += GXTexLevelSize(format, w, h);
    out->push_back(std::move(level));
  }
  return true;
}
