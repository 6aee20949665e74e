// Every texture format an image archive holds, bound with a texture reference and drawn on the
// software graphics processor, compared with pictures checked by eye once; the two halves of a
// 32-bit palette drawn through their own slots and maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfxlib/tar.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

constexpr u32 kSide = 16;
constexpr u32 kTarFrame = 32;

// Colour ramps with a transparent corner; grey for the intensity formats; few colours for C4.
std::vector<uint8_t> Picture(bool grey, bool fewColours) {
  std::vector<uint8_t> p(kSide * kSide * 4);
  for (u32 y = 0; y < kSide; ++y) {
    for (u32 x = 0; x < kSide; ++x) {
      uint8_t* q = &p[(y * kSide + x) * 4];
      q[0] = uint8_t(x * 16);
      q[1] = uint8_t(y * 16);
      q[2] = uint8_t(((x / 4) ^ (y / 4)) & 1 ? 255 : 40);
      q[3] = x < 4 && y < 4 ? 0 : 255;
      if (fewColours) q[0] &= 0xC0, q[1] &= 0x80;
      if (grey) q[0] = q[1] = q[2] = uint8_t((q[0] + q[1] + q[2]) / 3);
    }
  }
  return p;
}

struct Format {
  const char* name;
  uint8_t id;
  u32 format;
  uint8_t paletteId;
  u32 tlutFormat;
};

tools::ShpgImage Encoded(const Format& f) {
  tools::ShpgImage image;
  image.name = "gold";
  image.id = f.id;
  image.width = image.height = int(kSide);
  if (f.paletteId) {
    tools::GXPaletteTexture stored;
    const bool ok = tools::EncodeGXPaletteTexture(f.format, f.tlutFormat, Picture(false, f.format == GX_TF_C4), kSide,
                                                  kSide, &stored);
    EXPECT_TRUE(ok);
    image.pixels = stored.indices;
    image.paletteId = f.paletteId;
    image.paletteEntries = int(stored.entries);
    image.palette = stored.palette;
  } else {
    const bool grey = f.format <= GX_TF_IA8;
    image.pixels = tools::EncodeGXTexture(f.format, Picture(grey, false), kSide, kSide);
  }
  return image;
}

// Draws texture map `map` over the frame's top-left 32 x 32 pixels, each texel of a 16 x 16
// image 2 x 2 pixels; the colour is the texture's colour, or its alpha as grey.
void DrawMap(GXTexMapID map, bool alphaAsColour = false) {
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, map, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  if (alphaAsColour) GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXA);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  const f32 s = f32(kTarFrame);
  const f32 q[4][4] = {{0, 0, 0, 0}, {s, 0, 1, 0}, {s, s, 1, 1}, {0, s, 0, 1}};
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (const auto& v : q) {
    GXPosition2f32(v[0], v[1]);
    GXTexCoord2f32(v[2], v[3]);
  }
  GXEnd();
}

tools::Picture Draw(QelGL::TAR& tar) {
  tools::gxframe::ResetFrame({40, 40, 40, 255}, kTarFrame, kTarFrame);
  tar.SetFilterMode(QelGL::FM_POINT);
  tar.Use();
  DrawMap(GX_TEXMAP0);
  return tools::gxframe::FramePicture();
}

class TARGolden : public testing::TestWithParam<Format> {};

TEST_P(TARGolden, BoundImageDrawsAsThePicture) {
  const Format& f = GetParam();
  mallocinit();
  const std::vector<uint8_t> bytes = tools::WriteShpg({Encoded(f)});
  auto* archive = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 32, ZNK_ALLOC_STD));
  std::memcpy(archive, bytes.data(), bytes.size());
  const SHAPE* image = SHAPE_image(archive, 0);
  ASSERT_NE(image, nullptr);
  QelGL::TAR tar(image);
  EXPECT_EQ(tar.Extension().Format(), f.format);
  tools::ExpectGolden(std::string("tar_") + f.name, Draw(tar));
  ZNK_free(archive);
}

// A 32-bit palette is stored as two 16-bit halves read as IA8: alpha and red first, green and
// blue second. `Use` puts the first half in the given slot behind the given map and the second
// in the next slot behind the next map, so each map shows its own half.
TEST(TARPalette32, EachHalfDrawsThroughItsOwnSlotAndMap) {
  mallocinit();
  constexpr int kEntries = 16;
  constexpr uint16_t kIndex = 5;
  tools::ShpgImage picture;
  picture.name = "pal2";
  picture.id = 0x18;
  picture.width = picture.height = int(kSide);
  const std::vector<uint16_t> indices(kSide * kSide, kIndex);
  picture.pixels = tools::EncodeGXIndices(GX_TF_C4, indices, kSide, kSide);
  ASSERT_FALSE(picture.pixels.empty());
  picture.paletteId = 0x33;
  picture.paletteEntries = kEntries;
  picture.palette.assign(4 * kEntries, 0);
  for (int k = 0; k < kEntries; ++k) {
    const uint8_t alpha = uint8_t(0x80 + k), red = uint8_t(k * 16), green = uint8_t(0xF0 - k * 8),
                  blue = uint8_t(0x10 + k * 4);
    picture.palette[2 * k] = alpha, picture.palette[2 * k + 1] = red;
    picture.palette[2 * kEntries + 2 * k] = green, picture.palette[2 * kEntries + 2 * k + 1] = blue;
  }
  const std::vector<uint8_t> bytes = tools::WriteShpg({picture});
  auto* archive = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 32, ZNK_ALLOC_STD));
  std::memcpy(archive, bytes.data(), bytes.size());
  const SHAPE* image = SHAPE_image(archive, 0);
  ASSERT_NE(image, nullptr);
  QelGL::TAR tar(image);
  ASSERT_TRUE(tar.Extension().IsPalettised());

  struct Look {
    const char* what;
    GXTexMapID map;
    bool alphaAsColour;
    uint8_t grey;
  } looks[] = {
      {"first half, intensity: red", GX_TEXMAP2, false, uint8_t(kIndex * 16)},
      {"first half, alpha", GX_TEXMAP2, true, uint8_t(0x80 + kIndex)},
      {"second half, intensity: blue", GX_TEXMAP3, false, uint8_t(0x10 + kIndex * 4)},
      {"second half, alpha: green", GX_TEXMAP3, true, uint8_t(0xF0 - kIndex * 8)},
  };
  for (const Look& look : looks) {
    tools::gxframe::ResetFrame({40, 40, 40, 255}, kTarFrame, kTarFrame);
    QelGL::TARExtension::Use(&tar, GX_TEXMAP2, 6);
    DrawMap(look.map, look.alphaAsColour);
    const std::vector<u8> centre = tools::gxframe::Pixel(kTarFrame / 2, kTarFrame / 2);
    // The frame keeps 6 bits of some components: within 4 of the stored byte.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[size_t(c)], look.grey, 4) << look.what << ", component " << c;
  }
  ZNK_free(archive);
}

INSTANTIATE_TEST_SUITE_P(Formats, TARGolden,
                         testing::Values(Format{"i4", 0x10, GX_TF_I4, 0, 0}, Format{"i8", 0x11, GX_TF_I8, 0, 0},
                                         Format{"ia4", 0x12, GX_TF_IA4, 0, 0}, Format{"ia8", 0x13, GX_TF_IA8, 0, 0},
                                         Format{"rgb565", 0x14, GX_TF_RGB565, 0, 0},
                                         Format{"rgb5a3", 0x15, GX_TF_RGB5A3, 0, 0},
                                         Format{"rgba8", 0x16, GX_TF_RGBA8, 0, 0},
                                         Format{"cmpr", 0x1E, GX_TF_CMPR, 0, 0},
                                         Format{"c4_rgb565", 0x18, GX_TF_C4, 0x31, GX_TL_RGB565},
                                         Format{"c8_rgb5a3", 0x19, GX_TF_C8, 0x32, GX_TL_RGB5A3},
                                         Format{"c14x2_ia8", 0x1A, GX_TF_C14X2, 0x30, GX_TL_IA8}),
                         [](const testing::TestParamInfo<Format>& info) { return info.param.name; });

}  // namespace
