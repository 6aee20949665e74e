#pragma once
// Internal to the gx layer's texture code: the stored formats and where a texel lies in a tiled
// level. Shared by the decoder and the encoder so that both read one table.

#include <cstddef>

#include "platform/gx/texdecode.h"

namespace gxtex {

enum class Kind { I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8, CMPR, C4, C8, C14X2, Z8, Z16, Z24X8, R8 };

struct FormatInfo {
  u32 format;
  Kind kind;
  GXTexTileInfo tile;
};

// Tiles: 8 x 8 at 4 bits, 8 x 4 at 8 bits, 4 x 4 at 16 bits, all 32 bytes; the 32-bit formats
// use 4 x 4 tiles of two 32-byte planes; the compressed format 8 x 8 tiles of four 8-byte blocks.
// The depth and copy-only formats share the layout of the sampled format of their low nibble.
inline constexpr FormatInfo kFormats[] = {
    {GX_TF_I4, Kind::I4, {4, 8, 8, 32}},          {GX_TF_I8, Kind::I8, {8, 8, 4, 32}},
    {GX_TF_IA4, Kind::IA4, {8, 8, 4, 32}},        {GX_TF_IA8, Kind::IA8, {16, 4, 4, 32}},
    {GX_TF_RGB565, Kind::RGB565, {16, 4, 4, 32}}, {GX_TF_RGB5A3, Kind::RGB5A3, {16, 4, 4, 32}},
    {GX_TF_RGBA8, Kind::RGBA8, {32, 4, 4, 64}},   {GX_TF_CMPR, Kind::CMPR, {4, 8, 8, 32}},
    {GX_TF_C4, Kind::C4, {4, 8, 8, 32}},          {GX_TF_C8, Kind::C8, {8, 8, 4, 32}},
    {GX_TF_C14X2, Kind::C14X2, {16, 4, 4, 32}},   {GX_TF_Z8, Kind::Z8, {8, 8, 4, 32}},
    {GX_TF_Z16, Kind::Z16, {16, 4, 4, 32}},       {GX_TF_Z24X8, Kind::Z24X8, {32, 4, 4, 64}},
    {GX_CTF_R8, Kind::R8, {8, 8, 4, 32}},
};

inline const FormatInfo* FindFormat(u32 format) {
  for (const FormatInfo& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

// Byte offset of texel (x, y) in a level `width` texels wide: whole tiles along each row of
// tiles, rows of tiles from the top, texels row by row inside a tile. At 4 bits the even texel
// is the byte's high nibble; at 32 bits this is the offset in the first (A R) plane, texels two
// bytes apart.
inline size_t TexelOffset(const GXTexTileInfo& t, u32 x, u32 y, u32 width) {
  size_t tilesX = (width + t.tileWidth - 1) / t.tileWidth;
  size_t tile = (y / t.tileHeight) * tilesX + x / t.tileWidth;
  u32 inTile = (y % t.tileHeight) * t.tileWidth + x % t.tileWidth;
  u32 bits = t.bitsPerTexel == 32 ? 16 : t.bitsPerTexel;
  return tile * t.tileBytes + inTile * bits / 8;
}

}  // namespace gxtex
