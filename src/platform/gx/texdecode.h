#pragma once
// Texture images as the texture hardware stores them (whole tiles, big-endian texels) turned
// into linear RGBA8 for the rasteriser. Every decode checks the stored bytes first: short data
// or an unknown format gives false and a debug print, never a read past the buffer.

#include <cstddef>
#include <span>
#include <vector>

#include "platform/gx/gx_texfmt.h"

// Largest texture side the hardware addresses; larger sizes are refused.
inline constexpr u32 GX_TEX_MAX_SIZE = 1024;
// Levels of a full chain from 1024 down to 1.
inline constexpr u32 GX_TEX_MAX_LEVELS = 11;

// One decoded level: width x height texels, rows from the top, bytes r g b a per texel.
struct GXTexLevel {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgba;
};

// A palette as loaded for colour-index textures: `entries` big-endian 16-bit colours of
// `format` (GXTlutFmt) in `data`.
struct GXTexPalette {
  std::span<const u8> data;
  u32 format = GX_TL_IA8;
  u32 entries = 0;
};

// Tile geometry of a stored format.
struct GXTexTileInfo {
  u32 bitsPerTexel;
  u32 tileWidth;
  u32 tileHeight;
  u32 tileBytes;
};

// The tile geometry of a texel format (GXTexFmt or GXCITexFmt value); false when the format is
// not one this layer stores.
bool GXTexGetTileInfo(u32 format, GXTexTileInfo* info);
bool GXTexIsColorIndex(u32 format);
// Byte offset of texel (x, y) in a stored level `width` texels wide. At 4 bits the even texel
// is the byte's high nibble; at 32 bits this is the texel's A R pair, its G B pair lies 32
// bytes further on.
size_t GXTexTexelOffset(const GXTexTileInfo& tile, u32 x, u32 y, u32 width);

// Bytes of one stored level of width x height texels (whole tiles); 0 for an unknown format or
// a side outside 1 to GX_TEX_MAX_SIZE.
u32 GXTexLevelSize(u32 format, u32 width, u32 height);
// Levels actually present in a chain of `levels` requested: at least 1, and no level after the
// first one that is 1 x 1.
u32 GXTexChainLevels(u32 width, u32 height, u32 levels);
// Bytes of a chain: level i is max(1, width >> i) x max(1, height >> i), levels stored one
// after another. 0 when a level size is 0.
u32 GXTexChainSize(u32 format, u32 width, u32 height, u32 levels);

// Expands one 16-bit texel or palette entry of an IA8, RGB565 or RGB5A3 layout (GXTlutFmt
// values) into r g b a.
void GXTexUnpack16(u32 tlutFormat, u16 value, u8 rgba[4]);

// Decodes one stored level into `out` (resized to width x height x 4). Colour-index formats
// need `palette`; an index past the palette's entries gives transparent black. Depth formats
// give the depth's bytes, most significant first, in r g b (a = the stored X byte for Z24X8,
// else 255). False with a debug print when the format is unknown, the size out of range, the
// data shorter than the level or the palette missing or shorter than its entries.
bool GXTexDecodeLevel(std::span<const u8> src, u32 format, u32 width, u32 height, const GXTexPalette* palette,
                      GXTexLevel* out);

// Decodes a chain of `levels` levels (clipped by GXTexChainLevels) stored one after another.
// False, with `out` cleared, when any level cannot be decoded.
bool GXTexDecodeChain(std::span<const u8> src, u32 format, u32 width, u32 height, u32 levels,
                      const GXTexPalette* palette, std::vector<GXTexLevel>* out);
