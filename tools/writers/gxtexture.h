#pragma once
// Texture images in the graphics processor's stored tiled formats, built from linear RGBA8
// pictures: the formats a copy also writes (through the gx layer's encoder), the compressed
// format (a simple end-point encoder), and colour-index images with their palettes.

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

// Encodes a width x height RGBA8 picture (rows top first) into `format`: GX_TF_I4, I8, IA4,
// IA8, RGB565, RGB5A3, RGBA8 or CMPR. Intensity formats store the picture's luma. Empty when
// the format or size is refused or the picture is short.
std::vector<uint8_t> EncodeGXTexture(uint32_t format, std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

// A mip chain: `levels` pictures, level i of max(1, width >> i) x max(1, height >> i), encoded
// and stored one after another. Empty when any level fails.
std::vector<uint8_t> EncodeGXTextureChain(uint32_t format, const std::vector<std::vector<uint8_t>>& levels,
                                          uint32_t width, uint32_t height);

// The index plane of a colour-index image (GX_TF_C4, C8, C14X2), one index per texel. Empty
// when the format or size is refused, an index does not fit the format, or indices are short.
std::vector<uint8_t> EncodeGXIndices(uint32_t ciFormat, std::span<const uint16_t> indices, uint32_t width,
                                     uint32_t height);

// Palette entries (big-endian 16-bit, GXTlutFmt `tlutFormat`) of RGBA8 colours.
std::vector<uint8_t> EncodeGXPalette(uint32_t tlutFormat, std::span<const uint8_t> rgbaColours);

struct GXPaletteTexture {
  std::vector<uint8_t> indices;  // the tiled index plane
  std::vector<uint8_t> palette;  // the entries, big-endian
  uint32_t entries = 0;
};

// A colour-index image of a picture: its distinct colours as the palette format stores them,
// in order of first appearance. False when the picture has more of them than the format can
// index (16, 256 or 16384) or the format or size is refused.
bool EncodeGXPaletteTexture(uint32_t ciFormat, uint32_t tlutFormat, std::span<const uint8_t> rgba, uint32_t width,
                            uint32_t height, GXPaletteTexture* out);

}  // namespace tools
