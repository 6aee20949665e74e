// Golden pictures: a pattern written in each stored format and decoded back, compared with
// pictures checked by eye once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gx/texdecode.h"
#include "testing/picture.h"
#include "tex_pattern.h"
#include "writers/gxtexture.h"

namespace {

// Encodes a generated pattern into each listed format, decodes it again and compares the result
// with a stored picture. Colour-index formats go through an encoded palette, the others straight
// through the texture writer. A refused encode or decode comes back as an empty vector, which the
// size check in the test catches before any comparison.
constexpr uint32_t kTexW = 16;
// Not a multiple of 8, so formats with 8 x 8 tiles end in a partly filled row of tiles.
constexpr uint32_t kTexH = 12;
// Decoding is exact; the tolerance allows for a picture tool re-saving a golden file.
constexpr int kTolerance = 2;

struct Golden {
  // Names both the golden ("tex_" plus this) and the test case, so it must be unique and hold just
  // letters, digits and underscores.
  const char* name;
  uint32_t format;
  uint32_t tlutFormat;  // colour-index formats only
};

// The pattern reduced to 16 colours, for C4.
std::vector<uint8_t> SixteenColours() {
  std::vector<uint8_t> p = gxtest::Pattern(kTexW, kTexH);
  for (size_t i = 0; i < p.size(); i += 4) {
    // Two levels of red, four of green and two of blue make at most 2 * 4 * 2 = 16 colours, what a
    // 4-bit index can address. For example 200, 100, 50 becomes 128, 64, 0.
    p[i] = p[i] & 0x80;
    p[i + 1] = p[i + 1] & 0xC0;
    p[i + 2] = p[i + 2] > 100 ? 255 : 0;
    // A varying alpha would multiply the number of distinct palette entries past 16.
    p[i + 3] = 255;
  }
  return p;
}

std::vector<uint8_t> Decoded(const Golden& g) {
  GXTexLevel level;
  if (GXTexIsColorIndex(g.format)) {
    // The wider index formats take the full pattern: its 16 * 12 = 192 pixels cannot hold more
    // than 192 colours, within the 256 of C8.
    std::vector<uint8_t> picture = g.format == GX_TF_C4 ? SixteenColours() : gxtest::Pattern(kTexW, kTexH);
    tools::GXPaletteTexture stored;
    if (!tools::EncodeGXPaletteTexture(g.format, g.tlutFormat, picture, kTexW, kTexH, &stored)) {
      return {};
    }
    GXTexPalette palette{stored.palette, g.tlutFormat, stored.entries};
    if (!GXTexDecodeLevel(stored.indices, g.format, kTexW, kTexH, &palette, &level)) return {};
    return level.rgba;
  }
  // These formats store one intensity in place of red, green and blue, so they get the grey
  // pattern.
  bool intensity = g.format == GX_TF_I4 || g.format == GX_TF_I8 || g.format == GX_TF_IA4 || g.format == GX_TF_IA8;
  std::vector<uint8_t> picture = intensity ? gxtest::GreyPattern(kTexW, kTexH) : gxtest::Pattern(kTexW, kTexH);
  std::vector<uint8_t> stored = tools::EncodeGXTexture(g.format, picture, kTexW, kTexH);
  if (!GXTexDecodeLevel(stored, g.format, kTexW, kTexH, nullptr, &level)) return {};
  return level.rgba;
}

class TexGolden : public testing::TestWithParam<Golden> {};

TEST_P(TexGolden, DecodedPatternMatchesThePicture) {
  const Golden& g = GetParam();
  std::vector<uint8_t> actual = Decoded(g);
  // Must stop the test here: an empty result would otherwise be passed on as a 16 x 12 picture
  // without its 768 bytes.
  ASSERT_EQ(actual.size(), size_t{kTexW} * kTexH * 4);
  tools::GoldenOptions options;
  options.tolerance = kTolerance;
  tools::ExpectGolden(std::string("tex_") + g.name, tools::Picture{kTexW, kTexH, actual}, options);
}

INSTANTIATE_TEST_SUITE_P(Formats, TexGolden,
                         testing::Values(Golden{"i4", GX_TF_I4, 0}, Golden{"i8", GX_TF_I8, 0},
                                         Golden{"ia4", GX_TF_IA4, 0}, Golden{"ia8", GX_TF_IA8, 0},
                                         Golden{"rgb565", GX_TF_RGB565, 0}, Golden{"rgb5a3", GX_TF_RGB5A3, 0},
                                         Golden{"rgba8", GX_TF_RGBA8, 0}, Golden{"cmpr", GX_TF_CMPR, 0},
                                         Golden{"c4_rgb565", GX_TF_C4, GX_TL_RGB565},
                                         Golden{"c8_rgb5a3", GX_TF_C8, GX_TL_RGB5A3},
                                         Golden{"c14x2_ia8", GX_TF_C14X2, GX_TL_IA8}),
                         [](const testing::TestParamInfo<Golden>& info) { return info.param.name; });

}  // namespace
