// The YUV display: texture sizes, placement, and the picture it draws through the graphics layer
// compared with the colour formula worked on the processor.

#include <algorithm>
#include <cmath>

#include "movie_fixture.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "videolib/videodriver.h"

using namespace videotest;

namespace {

struct Yuv {
  std::vector<uint8_t> y, u, v;
};

// A picture with detail in every plane: Y a diagonal ramp with a fine checker, U across, V down.
Yuv Pattern(int w, int h) {
  Yuv p;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.y.push_back(uint8_t((x + 2 * y) / 5 + (((x / 3) ^ y) & 1) * 40));
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      p.u.push_back(uint8_t(16 + x * 224 / (w / 2)));
      p.v.push_back(uint8_t(240 - y * 224 / (h / 2)));
    }
  }
  return p;
}

// Full-range BT.601, as the display's colour stages compute it.
std::array<int, 3> Rgb(int y, int cb, int cr) {
  const double r = y + 1.402 * (cr - 128), g = y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128);
  const double b = y + 1.772 * (cb - 128);
  auto c = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
  return {c(r), c(g), c(b)};
}

}  // namespace

class DisplayTest : public MovieTest {
 protected:
  ZMVP::FRAME* FirstFrame(ZMVP::AV_PLAYER& p) {
    ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
    EXPECT_NE(f, nullptr);
    return f;
  }
};

// A 640 x 480 frame: a 736-texel luma texture of which the middle 640 columns are shown, the top
// of the quad at the last row in memory; every drawn pixel is the colour formula of its planes.
TEST_F(DisplayTest, DrawsThePictureByTheColourFormula) {
  constexpr int W = 640, H = 480;
  const Yuv pic = Pattern(W, H);
  VP6HostFakeQueuePicture(pic.y, pic.u, pic.v);
  ZMVP::AV_PLAYER& p = Play({Head(W, H), Key(1)});
  ZMVP::FRAME* f = FirstFrame(p);
  ASSERT_NE(f, nullptr);
  tools::gxframe::ResetFrame({0, 0, 0, 255}, W, H);
  ZMVP::GCHW_VD vd(p.Decoder(), f, nullptr);
  ASSERT_TRUE(vd.Ready());
  EXPECT_EQ(vd.TextureWidth(), 736);
  EXPECT_EQ(vd.TextureHeight(), 576);
  vd.Draw(f);
  const ZMVP::GCHW_VD::Quad q = vd.QuadOf();
  EXPECT_FLOAT_EQ(q.u0 * 736, 48);
  EXPECT_FLOAT_EQ(q.u1 * 736, 688);
  EXPECT_EQ(q.vTop, 1.0f);
  EXPECT_EQ(q.vBottom, 0.0f);
  EXPECT_EQ(q.l, 0);
  EXPECT_EQ(q.r, W);

  // The palettes hold truncated halves of the colour terms and the stages halve Y: green, the sum
  // of two truncated terms doubled, may lie up to 6 below the exact formula.
  constexpr int kTolerance = 6;
  const std::vector<uint8_t> frame = tools::gxframe::ReadFrame();
  int worst = 0;
  int badPixels = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const size_t c = size_t(y / 2) * (W / 2) + size_t(x / 2);
      const auto want = Rgb(pic.y[size_t(y) * W + size_t(x)], pic.u[c], pic.v[c]);
      const uint8_t* got = &frame[(size_t(y) * W + size_t(x)) * 4];
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(got[k] - want[size_t(k)]));
      worst = std::max(worst, d);
      badPixels += d > kTolerance;
    }
  }
  EXPECT_EQ(badPixels, 0) << "worst difference " << worst;
}

TEST_F(DisplayTest, ScaleKeepsTheTopLeftCorner) {
  ZMVP::AV_PLAYER& p = Play({Head(64, 48), Key(1)});
  ZMVP::FRAME* f = FirstFrame(p);
  ASSERT_NE(f, nullptr);
  GXRenderModeObj mode{};
  mode.fbWidth = 640;
  mode.efbHeight = 480;
  ZMVP::GCHW_VD vd(p.Decoder(), f, &mode);
  ZMVP::GCHW_VD::Quad q = vd.QuadOf();
  EXPECT_EQ(q.l, 288);
  EXPECT_EQ(q.t, 216);
  vd.SetPosition(10, 20, 0.5f);
  vd.SetScale(2.0f, 3.0f);
  q = vd.QuadOf();
  EXPECT_EQ(q.l, 10);
  EXPECT_EQ(q.t, 20);
  EXPECT_EQ(q.r, 10 + 128);
  EXPECT_EQ(q.b, 20 + 144);
  EXPECT_EQ(q.z, 0.5f);
}

// The look-up tables: linear byte x + y * width lies at the tiled texel they name.
TEST_F(DisplayTest, LookUpTablesAddressTheLinearPlane) {
  GXTexObj tex;
  GXInitTexObjCI(&tex, nullptr, 736, 480, GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT0);
  ZMVP::tBigSwizzler* s = ZMVP::NEW_tBigSwizzlerTexture(&tex);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->TileSizeX, 8);
  EXPECT_EQ(s->TileSizeY, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x : {0, 7, 8, 100, 735}) {
      const uint32_t at = ZMVP::GC_swizzleGetPixelOffset16(x, y, 736);
      const int texX = s->TileLut[at] * 8 + s->PixLut[at];
      const int texY = s->TileLut[at + 1] * 4 + s->PixLut[at + 1] - 128 + y;
      // Byte offset of that texel in 8 x 4 tiles of a 736-wide 8-bit texture.
      const int tiled = ((texY / 4) * 92 + texX / 8) * 32 + (texY % 4) * 8 + texX % 8;
      EXPECT_EQ(tiled, x + y * 736) << x << "," << y;
    }
  }
  ZMVP::DELETE_tBigSwizzler(s);
  GXInitTexObjCI(&tex, nullptr, 64, 64, GXCITexFmt(GX_TF_RGBA8), GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT0);
  s = ZMVP::NEW_tBigSwizzlerTexture(&tex);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->TileSizeX, 0);
  EXPECT_EQ(s->TileLut, nullptr);
  ZMVP::DELETE_tBigSwizzler(s);
}

// A frame written as VP6 and decoded by the real kit, drawn at twice its size.
TEST_F(DisplayTest, WrittenFrameMatchesGolden) {
  VP6HostUseFake(false);
  tools::Vp6BlockPicture pic = tools::Vp6FlatPicture(64, 48, 0, 0, 0);
  for (size_t i = 0; i < pic.y.size(); ++i) pic.y[i] = uint8_t(40 + (i * 37) % 180);
  for (size_t i = 0; i < pic.u.size(); ++i) pic.u[i] = uint8_t(60 + i * 40);
  for (size_t i = 0; i < pic.v.size(); ++i) pic.v[i] = uint8_t(200 - i * 30);
  ZMVP::AV_PLAYER& p = Play({Head(64, 48), tools::Vp6KeyFrameChunk(tools::WriteVp6KeyFrame(pic, 63))});
  ZMVP::FRAME* f = FirstFrame(p);
  ASSERT_NE(f, nullptr);
  tools::gxframe::ResetFrame({0, 0, 0, 255}, 160, 120);
  GXRenderModeObj mode{};
  mode.fbWidth = 160;
  mode.efbHeight = 120;
  ZMVP::GCHW_VD vd(p.Decoder(), f, &mode);
  vd.SetPosition(16, 12, 0);
  vd.SetScale(2, 2);
  vd.Draw(f);
  tools::ExpectGolden("vp6_written_frame", tools::gxframe::FramePicture());
}
