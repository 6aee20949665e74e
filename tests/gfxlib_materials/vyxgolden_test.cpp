// The UI movie members drawn by the software processor: two overlapping shapes on one depth
// plane under a colour transform, the later one drawn over the earlier although its own corners
// lie behind it; and a split-palette texture shown unchanged.
#include <gtest/gtest.h>

#include "gfxlib/geoprimstate.h"
#include "goldensize.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "texturefixture.h"
#include "vyxfixture.h"

namespace {

using vyxtest::g_vyx;
using vyxtest::kFlat;
using vyxtest::kTextured;
using vyxtest::Quad;
using vyxtest::Shape;
using vyxtest::TextureMatrixOver;

class VyxGolden : public vyxtest::VyxFixture {
 protected:
  void SetUp() override {
    VyxFixture::SetUp();
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
  }
  void TearDown() override {
    m_textures.Release();
    VyxFixture::TearDown();
  }
  void DrawAll(size_t count) {
    std::vector<size_t> order;
    for (size_t i = 0; i < count; ++i) order.push_back(i);
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    DrawModel(order);
  }
  membertest::Textures m_textures;
};

// Left: the grey checker times the modulator (1, 0.8, 0.8) plus red 0.2; right, drawn later on the
// same plane: the flat blue shape under the same transform, its far corners no hindrance.
TEST_F(VyxGolden, TwoShapesOnOneDepthTheLaterOneOnTop) {
  const float modulator[4] = {1, 0.8f, 0.8f, 1}, translate[4] = {0.2f, 0, 0, 0.7f};
  std::copy(modulator, modulator + 4, g_vyx.modulator);
  std::copy(translate, translate + 4, g_vyx.translate);
  LoadMembers({Shape(kTextured, Quad(6, 6, 38, 34), {255, 255, 255, 255}, TextureMatrixOver(6, 6, 16, 14)),
               Shape(kFlat, Quad(22, 16, 58, 42, 0, -0.375f), {60, 160, 220, 255})});
  BindTexture(0, m_textures.Checker());
  DrawAll(2);
  const tools::Picture picture = tools::gxframe::FramePicture();
  tools::ExpectGolden("ui_two_shapes_one_depth", picture);
  const std::vector<u8> overlap = tools::gxframe::Pixel(34, 30);
  EXPECT_NEAR(overlap[0], 60 + 51, 2) << "the material's red plus the offset";
  EXPECT_NEAR(overlap[2], 220 * 0.8, 2);
}

// The split halves joined again: the two palette colours exactly, under the identity transform.
TEST_F(VyxGolden, ASplitPaletteTextureUnchanged) {
  // Five pixels a texel: pixels 10 and 20 sample texels 0 and 2 of the first row at their centres.
  LoadMembers({Shape(kTextured, Quad(8, 8, 48, 28), {255, 255, 255, 255}, TextureMatrixOver(8, 8, 40, 20))});
  BindTexture(0, m_textures.SplitChecker());
  DrawAll(1);
  tools::ExpectGolden("ui_split_palette_texture", tools::gxframe::FramePicture());
  // Within the stages' rounding.
  const auto near = [](const std::vector<u8>& pixel, const std::vector<int>& colour) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(pixel[c], colour[c], 3) << "channel " << c;
  };
  near(tools::gxframe::Pixel(10, 10), {230, 120, 40, 255});
  near(tools::gxframe::Pixel(20, 10), {60, 190, 220, 255});
}

}  // namespace
