// Stored texture layouts decoded into linear RGBA8: tiling, texel formats, compressed blocks,
// palettes, and refusal of short or malformed data.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gx/texdecode.h"
#include "platform/gx/texencode.h"
#include "tex_pattern.h"
#include "writers/gxtexture.h"

namespace {

const uint8_t* At(const GXTexLevel& level, uint32_t x, uint32_t y) {
  return &level.rgba[(static_cast<size_t>(y) * level.width + x) * 4];
}

// Byte offsets of the tiled layouts, written out independently of the decoder: 8 x 8 tiles at
// 4 bits, 8 x 4 at 8 bits, 4 x 4 at 16 bits, 32 bytes a tile.
size_t Offset4(uint32_t x, uint32_t y, uint32_t w) {
  return (((x >> 3) + (y >> 3) * ((w + 7) >> 3)) << 5) + ((y & 7) << 2) + ((x >> 1) & 3);
}
size_t Offset8(uint32_t x, uint32_t y, uint32_t w) {
  return (((x >> 3) + (y >> 2) * ((w + 7) >> 3)) << 5) + ((y & 3) << 3) + (x & 7);
}
size_t Offset16(uint32_t x, uint32_t y, uint32_t w) {
  return (((x >> 2) + (y >> 2) * ((w + 3) >> 2)) << 5) + ((y & 3) << 3) + ((x & 3) << 1);
}

TEST(TexLayout, TexelsLandWhereTheTiledLayoutPutsThem) {
  const uint32_t w = 20;  // partial tiles in both directions
  const uint32_t h = 11;

  std::vector<uint8_t> i4(GXTexLevelSize(GX_TF_I4, w, h), 0);
  std::vector<uint8_t> i8(GXTexLevelSize(GX_TF_I8, w, h), 0);
  std::vector<uint8_t> ia8(GXTexLevelSize(GX_TF_IA8, w, h), 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t& b = i4[Offset4(x, y, w)];
      b = static_cast<uint8_t>(b | ((x & 1) ? (x + y) & 15 : ((x + y) & 15) << 4));
      i8[Offset8(x, y, w)] = static_cast<uint8_t>(x * 11 + y);
      ia8[Offset16(x, y, w)] = static_cast<uint8_t>(x + 16 * y);  // alpha first
      ia8[Offset16(x, y, w) + 1] = static_cast<uint8_t>(y + 16 * x);
    }
  }
  GXTexLevel a, b, c;
  ASSERT_TRUE(GXTexDecodeLevel(i4, GX_TF_I4, w, h, nullptr, &a));
  ASSERT_TRUE(GXTexDecodeLevel(i8, GX_TF_I8, w, h, nullptr, &b));
  ASSERT_TRUE(GXTexDecodeLevel(ia8, GX_TF_IA8, w, h, nullptr, &c));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
      uint8_t v4 = static_cast<uint8_t>(((x + y) & 15) * 17);
      EXPECT_EQ(At(a, x, y)[0], v4);
      EXPECT_EQ(At(a, x, y)[3], v4);  // intensity is replicated into alpha
      EXPECT_EQ(At(b, x, y)[1], static_cast<uint8_t>(x * 11 + y));
      EXPECT_EQ(At(c, x, y)[2], static_cast<uint8_t>(y + 16 * x));
      EXPECT_EQ(At(c, x, y)[3], static_cast<uint8_t>(x + 16 * y));
    }
  }
}

TEST(TexLayout, Rgba8KeepsAlphaRedAndGreenBlueInSeparatePlanes) {
  std::vector<uint8_t> data(64, 0);
  data[0] = 0x11;               // A of texel (0, 0)
  data[1] = 0x22;               // R
  data[32] = 0x33;              // G
  data[33] = 0x44;              // B
  data[2 * 5] = 0x55;           // A of texel (1, 1)
  data[32 + 2 * 5 + 1] = 0x66;  // its B
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(data, GX_TF_RGBA8, 4, 4, nullptr, &level));
  EXPECT_EQ(std::vector<uint8_t>(At(level, 0, 0), At(level, 0, 0) + 4), (std::vector<uint8_t>{0x22, 0x33, 0x44, 0x11}));
  EXPECT_EQ(At(level, 1, 1)[3], 0x55);
  EXPECT_EQ(At(level, 1, 1)[2], 0x66);

  // The encoder writes the same places.
  std::vector<uint8_t> rgba(16 * 4, 0);
  rgba[0] = 0x22, rgba[1] = 0x33, rgba[2] = 0x44, rgba[3] = 0x11;
  std::vector<uint8_t> out(64);
  ASSERT_TRUE(GXTexEncode(GX_TF_RGBA8, rgba, 4, 4, 4, out));
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(out[1], 0x22);
  EXPECT_EQ(out[32], 0x33);
  EXPECT_EQ(out[33], 0x44);
}

TEST(TexLayout, LevelAndChainSizesCountWholeTiles) {
  struct Case {
    uint32_t format, w, h, levels, bytes;
  } cases[] = {
      {GX_TF_I4, 12, 10, 1, 2 * 2 * 32},
      {GX_TF_I8, 12, 10, 1, 2 * 3 * 32},
      {GX_TF_IA4, 8, 4, 1, 32},
      {GX_TF_RGB565, 12, 10, 1, 3 * 3 * 32},
      {GX_TF_RGBA8, 12, 10, 1, 3 * 3 * 64},
      {GX_TF_CMPR, 12, 10, 1, 2 * 2 * 32},
      {GX_TF_C14X2, 4, 4, 1, 32},
      {GX_TF_Z24X8, 4, 4, 1, 64},
      {GX_TF_RGBA8, 4, 4, 3, 3 * 64},
      {GX_TF_I8, 16, 16, 5, 256 + 64 + 32 + 32 + 32},
      {GX_TF_RGBA8, 4, 4, 9, 3 * 64},  // levels past 1 x 1 do not exist
      {GX_TF_I8, 0, 4, 1, 0},
      {GX_TF_I8, 1025, 4, 1, 0},
      {7, 8, 8, 1, 0},  // not a stored format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.w << "x" << c.h);
    EXPECT_EQ(GXTexChainSize(c.format, c.w, c.h, c.levels), c.bytes);
  }
  EXPECT_EQ(GXTexChainLevels(8, 2, 20), 4u);  // 8x2, 4x1, 2x1, 1x1
}

// What a picture decodes to after a lossless trip through a format: intensity formats show
// their intensity in every channel (alpha too unless the format stores alpha).
struct RoundTrip {
  uint32_t format;
  const char* name;
  bool grey;
  int colourTolerance;
  int alphaTolerance;
  bool opaque;       // the format has no alpha: decoded alpha is 255
  bool alphaIsGrey;  // I4, I8: alpha is the intensity
};

class TexRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(TexRoundTrip, WriterToDecoderKeepsThePicture) {
  const RoundTrip& c = GetParam();
  const uint32_t w = 12, h = 10;
  std::vector<uint8_t> picture = c.grey ? gxtest::GreyPattern(w, h) : gxtest::Pattern(w, h);
  std::vector<uint8_t> stored = tools::EncodeGXTexture(c.format, picture, w, h);
  ASSERT_EQ(stored.size(), GXTexLevelSize(c.format, w, h));
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(stored, c.format, w, h, nullptr, &level));
  std::vector<uint8_t> expected = picture;
  for (size_t i = 0; i < expected.size(); i += 4) {
    if (c.opaque) expected[i + 3] = 255;
    if (c.alphaIsGrey) expected[i + 3] = expected[i];
  }
  EXPECT_LE(gxtest::MaxDifference(level.rgba, expected, true), c.colourTolerance);
  int alphaWorst = 0;
  for (size_t i = 3; i < expected.size(); i += 4) {
    alphaWorst = std::max(alphaWorst, std::abs(int(level.rgba[i]) - int(expected[i])));
  }
  EXPECT_LE(alphaWorst, c.alphaTolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, TexRoundTrip,
                         testing::Values(RoundTrip{GX_TF_I4, "I4", true, 8, 8, false, true},
                                         RoundTrip{GX_TF_I8, "I8", true, 0, 0, false, true},
                                         RoundTrip{GX_TF_IA4, "IA4", true, 8, 8, false, false},
                                         RoundTrip{GX_TF_IA8, "IA8", true, 0, 0, false, false},
                                         RoundTrip{GX_TF_RGB565, "RGB565", false, 4, 0, true, false},
                                         RoundTrip{GX_TF_RGB5A3, "RGB5A3", false, 8, 18, false, false},
                                         RoundTrip{GX_TF_RGBA8, "RGBA8", false, 0, 0, false, false}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// A compressed tile of four hand-made blocks: top left four-colour red to blue, top right
// green with equal end points, bottom left three-colour blue to red with a transparent texel,
// bottom right black.
TEST(TexCmpr, HandMadeBlocksDecodeToTheirColours) {
  const uint8_t tile[32] = {
      0xF8, 0x00, 0x00, 0x1F, 0x1B, 0x00, 0x00, 0x00,  // c0 red > c1 blue; row 0: 0 1 2 3
      0x07, 0xE0, 0x07, 0xE0, 0x00, 0x00, 0x00, 0x00,  // green, equal end points
      0x00, 0x1F, 0xF8, 0x00, 0x1B, 0x00, 0x00, 0x00,  // c0 blue < c1 red; row 0: 0 1 2 3
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(tile, GX_TF_CMPR, 8, 8, nullptr, &level));
  using C = std::vector<uint8_t>;
  auto px = [&](uint32_t x, uint32_t y) { return C(At(level, x, y), At(level, x, y) + 4); };
  EXPECT_EQ(px(0, 0), (C{255, 0, 0, 255}));
  EXPECT_EQ(px(1, 0), (C{0, 0, 255, 255}));
  EXPECT_EQ(px(2, 0), (C{170, 0, 85, 255}));  // two thirds c0
  EXPECT_EQ(px(3, 0), (C{85, 0, 170, 255}));  // two thirds c1
  EXPECT_EQ(px(0, 1), (C{255, 0, 0, 255}));
  EXPECT_EQ(px(6, 2), (C{0, 255, 0, 255}));
  EXPECT_EQ(px(0, 4), (C{0, 0, 255, 255}));
  EXPECT_EQ(px(1, 4), (C{255, 0, 0, 255}));
  EXPECT_EQ(px(2, 4), (C{127, 0, 127, 255}));  // half way
  EXPECT_EQ(px(3, 4), (C{0, 0, 0, 0}));        // transparent
  EXPECT_EQ(px(7, 7), (C{0, 0, 0, 255}));
}

TEST(TexCmpr, WriterKeepsTwoColourBlocksAndTransparency) {
  const uint32_t w = 16, h = 8;
  std::vector<uint8_t> picture(w * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* c = &picture[(y * w + x) * 4];
      bool second = ((x + y) & 1) != 0;
      uint32_t block = x / 4 + (y / 4) * 4;
      c[0] = static_cast<uint8_t>(second ? 255 : block * 16);
      c[1] = static_cast<uint8_t>(second ? 0 : 255 - block * 16);
      c[2] = static_cast<uint8_t>(block * 32);
      c[3] = (block == 5 && second) ? 0 : 255;
    }
  }
  std::vector<uint8_t> stored = tools::EncodeGXTexture(GX_TF_CMPR, picture, w, h);
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(stored, GX_TF_CMPR, w, h, nullptr, &level));
  std::vector<uint8_t> expected = picture;
  for (size_t i = 0; i < expected.size(); i += 4) {
    if (expected[i + 3] == 0) expected[i] = expected[i + 1] = expected[i + 2] = 0;
  }
  EXPECT_LE(gxtest::MaxDifference(level.rgba, expected), 4);  // RGB565 end points
}

struct PaletteCase {
  uint32_t ciFormat;
  uint32_t tlutFormat;
};

class TexPalette : public testing::TestWithParam<PaletteCase> {};

TEST_P(TexPalette, IndexesLookUpTheirPaletteColours) {
  const PaletteCase& c = GetParam();
  const uint32_t w = 12, h = 10;
  // Sixteen colours, one per 3 x 3 cell, some translucent.
  std::vector<uint8_t> picture(w * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t k = (x / 3 + (y / 3) * 4) & 15;
      uint8_t* p = &picture[(y * w + x) * 4];
      p[0] = static_cast<uint8_t>(k * 17);
      p[1] = static_cast<uint8_t>(255 - k * 17);
      p[2] = static_cast<uint8_t>((k & 3) * 85);
      p[3] = static_cast<uint8_t>(k < 8 ? 255 : k * 12);
    }
  }
  tools::GXPaletteTexture stored;
  ASSERT_TRUE(tools::EncodeGXPaletteTexture(c.ciFormat, c.tlutFormat, picture, w, h, &stored));
  GXTexPalette palette{stored.palette, c.tlutFormat, stored.entries};
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(stored.indices, c.ciFormat, w, h, &palette, &level));
  for (size_t i = 0; i < picture.size(); i += 4) {
    uint8_t expected[4];
    GXTexUnpack16(c.tlutFormat, GXTexPack16(c.tlutFormat, &picture[i]), expected);
    ASSERT_EQ(std::vector<uint8_t>(expected, expected + 4), std::vector<uint8_t>(&level.rgba[i], &level.rgba[i] + 4))
        << "texel " << i / 4;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TexPalette,
                         testing::Values(PaletteCase{GX_TF_C4, GX_TL_IA8}, PaletteCase{GX_TF_C4, GX_TL_RGB565},
                                         PaletteCase{GX_TF_C8, GX_TL_RGB5A3}, PaletteCase{GX_TF_C8, GX_TL_IA8},
                                         PaletteCase{GX_TF_C14X2, GX_TL_RGB565},
                                         PaletteCase{GX_TF_C14X2, GX_TL_RGB5A3}));

TEST(TexPalette, WideIndexesAndIndexesPastThePalette) {
  // C14X2 uses the low 14 bits; the top two are ignored.
  std::vector<uint16_t> indices = {300, 1, 0xC000 | 300, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> stored = tools::EncodeGXIndices(GX_TF_C14X2, indices, 4, 4);
  ASSERT_TRUE(stored.empty());  // the writer refuses an index the format cannot hold
  indices[2] = 300;
  stored = tools::EncodeGXIndices(GX_TF_C14X2, indices, 4, 4);
  ASSERT_EQ(stored.size(), 32u);
  stored[4] |= 0xC0;  // set the ignored top bits of texel 2 by hand
  std::vector<uint8_t> colours(301 * 4, 0);
  colours[300 * 4 + 0] = 255;
  colours[300 * 4 + 3] = 255;
  colours[1 * 4 + 1] = 255;
  colours[1 * 4 + 3] = 255;
  std::vector<uint8_t> entries = tools::EncodeGXPalette(GX_TL_RGB565, colours);
  GXTexPalette palette{entries, GX_TL_RGB565, 301};
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(stored, GX_TF_C14X2, 4, 4, &palette, &level));
  EXPECT_EQ(At(level, 0, 0)[0], 255);
  EXPECT_EQ(At(level, 1, 0)[1], 255);
  EXPECT_EQ(At(level, 2, 0)[0], 255);

  // A palette of 4 entries: index 5 is past it and reads as transparent black.
  palette.entries = 4;
  ASSERT_TRUE(GXTexDecodeLevel(stored, GX_TF_C14X2, 4, 4, &palette, &level));
  EXPECT_EQ(std::vector<uint8_t>(At(level, 3, 0), At(level, 3, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(TexDecode, RefusesShortOrMalformedData) {
  std::vector<uint8_t> bytes(4096, 0);
  std::vector<uint8_t> entries(32, 0);
  GXTexPalette palette{entries, GX_TL_IA8, 16};
  GXTexPalette shortPalette{std::span<const uint8_t>(entries).first(31), GX_TL_IA8, 16};
  GXTexPalette badFormat{entries, 3, 16};
  struct Case {
    const char* what;
    size_t size;
    uint32_t format, w, h;
    const GXTexPalette* palette;
  } cases[] = {
      {"I4 one byte short", 127, GX_TF_I4, 12, 10, nullptr},
      {"RGBA8 one byte short", 575, GX_TF_RGBA8, 12, 10, nullptr},
      {"CMPR one byte short", 31, GX_TF_CMPR, 8, 8, nullptr},
      {"empty", 0, GX_TF_I8, 1, 1, nullptr},
      {"C4 without palette", 32, GX_TF_C4, 8, 8, nullptr},
      {"palette shorter than its entries", 32, GX_TF_C4, 8, 8, &shortPalette},
      {"unknown palette format", 32, GX_TF_C4, 8, 8, &badFormat},
      {"unknown format", 4096, 0x7, 8, 8, nullptr},
      {"zero width", 4096, GX_TF_I8, 0, 8, nullptr},
      {"too wide", 4096, GX_TF_I8, 1025, 1, nullptr},
  };
  for (const Case& c : cases) {
    // The bytes are copied so that the sanitiser sees any read past the given size.
    std::vector<uint8_t> data(bytes.begin(), bytes.begin() + c.size);
    GXTexLevel level;
    EXPECT_FALSE(GXTexDecodeLevel(data, c.format, c.w, c.h, c.palette, &level)) << c.what;
  }
  std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + 32);
  GXTexLevel level;
  EXPECT_TRUE(GXTexDecodeLevel(exact, GX_TF_C4, 8, 8, &palette, &level));

  // A chain whose last level is missing is refused as a whole.
  std::vector<uint8_t> chain(64 + 64, 0);  // 4x4 and 2x2 of RGBA8, no 1x1
  std::vector<GXTexLevel> levels(1);
  EXPECT_FALSE(GXTexDecodeChain(chain, GX_TF_RGBA8, 4, 4, 3, nullptr, &levels));
  EXPECT_TRUE(levels.empty());
  EXPECT_TRUE(GXTexDecodeChain(chain, GX_TF_RGBA8, 4, 4, 2, nullptr, &levels));
  EXPECT_EQ(levels.size(), 2u);
}

TEST(TexEncode, CopyFormatsAndDepth) {
  // Intensity copies store luma (a grey keeps its value); the red copy format stores red.
  std::vector<uint8_t> rgba = {200, 100, 50, 255, 90, 90, 90, 10};
  std::vector<uint8_t> i8(32), r8(32);
  ASSERT_TRUE(GXTexEncode(GX_TF_I8, rgba, 2, 1, 2, i8));
  ASSERT_TRUE(GXTexEncode(GX_CTF_R8, rgba, 2, 1, 2, r8));
  EXPECT_EQ(i8[0], (77 * 200 + 150 * 100 + 29 * 50 + 128) >> 8);
  EXPECT_EQ(i8[1], 90);
  EXPECT_EQ(r8[0], 200);
  EXPECT_EQ(r8[1], 90);

  // Depth: the depth's bytes, most significant first, in r g b.
  std::vector<uint32_t> depth = {0x123456, 0xABCDEF, 0xFFFFFF, 0x000001};
  struct Case {
    uint32_t format;
    std::vector<uint8_t> first;  // r g b a of texel 0 after decoding
  } cases[] = {{GX_TF_Z24X8, {0x12, 0x34, 0x56, 0xFF}},
               {GX_TF_Z16, {0x12, 0x34, 0x00, 0xFF}},
               {GX_TF_Z8, {0x12, 0x00, 0x00, 0xFF}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(GXTexLevelSize(c.format, 2, 2));
    ASSERT_TRUE(GXTexEncodeDepth(c.format, depth, 2, 2, 2, out));
    GXTexLevel level;
    ASSERT_TRUE(GXTexDecodeLevel(out, c.format, 2, 2, nullptr, &level));
    EXPECT_EQ(std::vector<uint8_t>(level.rgba.begin(), level.rgba.begin() + 4), c.first);
    EXPECT_EQ(level.rgba[4 * 3], 0x00);
  }

  // Refusals: colour format for depth and back, short destination, stride below the width.
  std::vector<uint8_t> small(16);
  std::vector<uint8_t> big(4096);
  EXPECT_FALSE(GXTexEncodeDepth(GX_TF_RGBA8, depth, 2, 2, 2, big));
  EXPECT_FALSE(GXTexEncode(GX_TF_Z24X8, rgba, 2, 1, 2, big));
  EXPECT_FALSE(GXTexEncode(GX_TF_CMPR, rgba, 2, 1, 2, big));
  EXPECT_FALSE(GXTexEncode(GX_TF_I8, rgba, 2, 1, 2, small));
  EXPECT_FALSE(GXTexEncode(GX_TF_I8, rgba, 2, 1, 1, big));
  EXPECT_FALSE(GXTexEncode(GX_TF_I8, rgba, 2, 2, 2, big));  // source holds one row only
}

}  // namespace
