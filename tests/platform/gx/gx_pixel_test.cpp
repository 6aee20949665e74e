// Pixel operations: alpha compare, depth (with its compare location and co-planar mode),
// blending, logic operations, write masks, pixel formats and fog.

#include <gtest/gtest.h>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_mtx.h"
#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

// Every blend case lays kDst down first and draws kSrc over it. The source alpha of 128 is close
// to half, so the two alpha factors widen to 129 and 127.
constexpr GXColor kDst = {200, 100, 40, 255};
constexpr GXColor kSrc = {40, 120, 240, 128};

struct BlendCase {
  const char* name;
  GXBlendMode mode;
  GXBlendFactor src, dst;
  GXLogicOp op;
  u8 expect[3];
};

// Additive blue clamps, 240 + 40 = 280 giving 255. Subtract takes the source from the frame, so
// red is 200 - 40 = 160 while green and blue stop at 0. For dst_colour the frame's red 200 widens
// to 201, and (40 * 201 + 128) / 256 gives 31; its green factor 100 stays as it is, giving 47.
const BlendCase kBlends[] = {
    {"none", GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, {40, 120, 240}},
    // (40 * 129 + 200 * 127 + 128) / 256: factors widened as the hardware does
    {"src_alpha", GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, {119, 110, 141}},
    {"additive", GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, {240, 220, 255}},
    {"dst_colour", GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO, GX_LO_COPY, {31, 47, 38}},
    {"subtract", GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, {160, 0, 0}},
    {"logic_xor", GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_XOR, {200 ^ 40, 100 ^ 120, 40 ^ 240}},
    {"logic_clear", GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR, {0, 0, 0}},
};

// The fixture holds no state; it only carries the BlendCase, so each test body has to set up its
// own frame.
class Blend : public testing::TestWithParam<BlendCase> {};

TEST_P(Blend, CombinesSourceAndFrame) {
  const BlendCase& c = GetParam();
  ResetFrame();
  // Eight bits are kept for each colour here, so the expected values are not rounded again when
  // stored. This format keeps no alpha, which is why only three channels are compared.
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  Rect(0, 0, 8, 8, kDst);
  // This has to follow the first rectangle: set any earlier, the mode would also combine kDst with
  // the cleared frame and change the value the second draw starts from.
  GXSetBlendMode(c.mode, c.src, c.dst, c.op);
  Rect(0, 0, 8, 8, kSrc);
  std::vector<u8> p = Pixel(4, 4);
  EXPECT_EQ(p[0], c.expect[0]);
  EXPECT_EQ(p[1], c.expect[1]);
  EXPECT_EQ(p[2], c.expect[2]);
}

// The row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Blend, testing::ValuesIn(kBlends),
                         [](const testing::TestParamInfo<BlendCase>& i) { return std::string(i.param.name); });

// The cases sit on the boundaries: alpha 16 fails GREATER 16, and 200 fails LESS 200. Alpha 45
// passes both LESS 50 and GREATER 40, so XOR rejects it and XNOR keeps it. In the last row only
// the second test passes, which is enough for OR.
TEST(AlphaCompare, KeepsPixelsByTheTwoTestsAndTheirOperation) {
  struct Case {
    GXCompare c0;
    u8 r0;
    GXAlphaOp op;
    GXCompare c1;
    u8 r1;
    u8 alpha;
    bool drawn;
  } cases[] = {
      {GX_GREATER, 16, GX_AOP_OR, GX_NEVER, 0, 17, true},    {GX_GREATER, 16, GX_AOP_OR, GX_NEVER, 0, 16, false},
      {GX_GEQUAL, 100, GX_AOP_AND, GX_LESS, 200, 150, true}, {GX_GEQUAL, 100, GX_AOP_AND, GX_LESS, 200, 200, false},
      {GX_LESS, 50, GX_AOP_XOR, GX_GREATER, 40, 45, false},  {GX_LESS, 50, GX_AOP_XNOR, GX_GREATER, 40, 45, true},
      {GX_EQUAL, 7, GX_AOP_OR, GX_EQUAL, 9, 9, true},
  };
  for (const Case& c : cases) {
    ResetFrame();
    GXSetAlphaCompare(c.c0, c.r0, c.op, c.c1, c.r1);
    Rect(0, 0, 8, 8, {255, 255, 255, c.alpha});
    EXPECT_EQ(Pixel(4, 4)[0], c.drawn ? 255 : 0) << "alpha " << int(c.alpha) << " op " << c.op;
  }
}

TEST(Depth, NearerPixelsWinAndWriteMaskHolds) {
  ResetFrame();
  Rect(0, 0, 16, 16, {255, 0, 0, 255}, 0.5f);
  Rect(0, 0, 8, 16, {0, 255, 0, 255}, 0.7f);   // behind: hidden
  Rect(8, 0, 16, 16, {0, 0, 255, 255}, 0.3f);  // in front: drawn
  EXPECT_EQ(Pixel(4, 4), (std::vector<u8>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(12, 4), (std::vector<u8>{0, 0, 255, 255}));
  u8 rgba[4];
  u32 z = 0;
  // Reads the stored depth beside the colour. Depth runs from 0 at the front to 0xFFFFFF at the
  // back, so 0.3 is stored near 5033164; the tolerance of 2 allows for rounding in interpolation.
  GXHostReadEfb(12, 4, rgba, &z);
  EXPECT_NEAR(static_cast<double>(z), 0.3 * 0xFFFFFF, 2.0);
  // Without depth update the next draw tests but does not write.
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
  // At 0.1 this passes against the stored 0.3 and changes the colour, yet the depth read next must
  // still be 0.3.
  Rect(0, 0, 16, 16, {12, 12, 12, 255}, 0.1f);
  GXHostReadEfb(12, 4, rgba, &z);
  EXPECT_NEAR(static_cast<double>(z), 0.3 * 0xFFFFFF, 2.0);
  // Colour updates off: the frame keeps its colour, depth still written.
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_FALSE);
  Rect(0, 0, 16, 16, {1, 2, 3, 255}, 0.05f);
  GXHostReadEfb(12, 4, rgba, &z);
  // The 12 comes from the draw at 0.1, so this also shows that turning depth update off did not
  // stop that draw's colour.
  EXPECT_EQ(rgba[0], 12);
  EXPECT_NEAR(static_cast<double>(z), 0.05 * 0xFFFFFF, 2.0);
}

TEST(Depth, CompareLocationDecidesWhetherAlphaRejectedPixelsWriteDepth) {
  for (GXBool before : {GX_TRUE, GX_FALSE}) {
    ResetFrame();
    GXSetZCompLoc(before);
    // Alpha 10 fails GREATER 128, and AND lets the second test's ALWAYS change nothing, so every
    // pixel of the rectangle is rejected.
    GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(0, 0, 8, 8, {255, 255, 255, 10}, 0.2f);  // fails the alpha test
    u8 rgba[4];
    u32 z = 0;
    GXHostReadEfb(4, 4, rgba, &z);
    if (before) {
      EXPECT_NEAR(static_cast<double>(z), 0.2 * 0xFFFFFF, 2.0) << "depth tested and written before texturing";
    } else {
      // The value is the cleared depth, the farthest one.
      EXPECT_EQ(z, 0xFFFFFFu) << "depth after the alpha test: nothing written";
    }
    u32 topIn, topOut, botIn, botOut;
    GXReadPixMetric(&topIn, &topOut, &botIn, &botOut, nullptr, nullptr);
    // The top counters belong to the depth test before texturing, the bottom ones to the test
    // after it. The 8 x 8 rectangle enters the early test with 64 pixels; with the late test the
    // alpha compare has already removed them all, so none enter.
    EXPECT_EQ(before ? topIn : botIn, before ? 64u : 0u);
  }
}

TEST(Depth, CoPlanarDrawsOnThePlaneOfTheLastSurface) {
  ResetFrame();
  // A sloped surface, then a decal whose own depth lies behind it; co-planar mode puts the
  // decal on the surface's plane so it passes an LEQUAL test everywhere.
  Draw(GX_QUADS, {{0, 0, -0.2f, 255, 0, 0, 255},
                  {32, 0, -0.8f, 255, 0, 0, 255},
                  {32, 16, -0.8f, 255, 0, 0, 255},
                  {0, 16, -0.2f, 255, 0, 0, 255}});
  // Must come after the surface is drawn, since the plane is taken from the last triangle before
  // it. Both triangles of the quad lie in one plane, so either would serve.
  GXSetCoPlanar(GX_TRUE);
  // The surface's depth runs from 0.2 at x = 0 to 0.8 at x = 32, about 0.32 at column 6 and 0.70
  // at column 26. The decal's own 0.9 would fail at both.
  Rect(4, 4, 28, 12, {0, 255, 0, 255}, 0.9f);
  GXSetCoPlanar(GX_FALSE);
  EXPECT_EQ(Pixel(6, 8)[1], 255);
  EXPECT_EQ(Pixel(26, 8)[1], 255);
  Rect(4, 4, 28, 12, {0, 0, 255, 255}, 0.9f);
  EXPECT_EQ(Pixel(6, 8)[2], 0) << "without co-planar mode the decal is behind";
}

// A triangle culled whole draws nothing but still gives co-planar mode its plane, also when it
// reaches past the frame.
TEST(Depth, ACulledTriangleGivesCoPlanarModeItsPlane) {
  ResetFrame();
  Rect(0, 0, 32, 16, {255, 0, 0, 255}, 0.3f);
  GXSetCullMode(GX_CULL_ALL);
  Draw(GX_TRIANGLES,
       {{10, 10, -0.6f, 0, 0, 255, 255}, {100, 10, -0.6f, 0, 0, 255, 255}, {100, 100, -0.6f, 0, 0, 255, 255}});
  GXSetCullMode(GX_CULL_NONE);
  EXPECT_EQ(Pixel(20, 12)[2], 0) << "the reference triangle itself is not drawn";
  GXSetCoPlanar(GX_TRUE);
  // The quad's own depth of 0.1 would beat the red at 0.3, so red surviving shows that the culled
  // triangle's 0.6 was used. Pixel (6, 8) lies outside that triangle: the plane extends past its
  // edges.
  Rect(4, 4, 28, 12, {0, 255, 0, 255}, 0.1f);
  GXSetCoPlanar(GX_FALSE);
  EXPECT_EQ(Pixel(6, 8), (std::vector<u8>{255, 0, 0, 255})) << "at the plane's depth 0.6 the quad is behind";
  EXPECT_NEAR(static_cast<double>(Depth(6, 8)), 0.3 * 0xFFFFFF, 2.0);
}

// Expected values are cut to the format's bits, then widened by repeating the top bits below. Red
// 201 in six bits is 50, and 50 * 4 + 3 = 203; in five bits it is 25, and 25 * 8 + 6 = 206.
// Formats without alpha read back 255.
TEST(PixelFormat, KeepsTheFormatsBits) {
  struct Case {
    GXPixelFmt fmt;
    std::vector<u8> expect;
  } cases[] = {
      {GX_PF_RGB8_Z24, {201, 102, 53, 255}},
      {GX_PF_RGBA6_Z24, {203, 101, 52, 117}},
      {GX_PF_RGB565_Z16, {206, 101, 49, 255}},
  };
  for (const Case& c : cases) {
    ResetFrame();
    GXSetPixelFmt(c.fmt, GX_ZC_LINEAR);
    Rect(0, 0, 8, 8, {201, 102, 53, 119});
    EXPECT_EQ(Pixel(4, 4), c.expect) << "format " << c.fmt;
  }
}

TEST(Picture, AlphaCompareAndBlendModes) {
  ResetFrame({40, 40, 40, 255});
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  // Background stripes, then five columns of a vertical alpha ramp under different modes.
  for (int i = 0; i < 4; ++i) Rect(0, f32(i * 12), 64, f32(i * 12 + 6), {220, 200, 40, 255});
  struct Col {
    GXBlendMode m;
    GXBlendFactor s, d;
    GXLogicOp op;
    GXCompare ac;
  } cols[] = {{GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, GX_ALWAYS},
              {GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, GX_ALWAYS},
              {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, GX_ALWAYS},
              {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INVCOPY, GX_ALWAYS},
              {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, GX_GREATER}};
  for (int i = 0; i < 5; ++i) {
    GXSetBlendMode(cols[i].m, cols[i].s, cols[i].d, cols[i].op);
    // Only the fifth column really tests alpha, the others pass ALWAYS. Its ramp passes 128 about
    // halfway down the 48 rows, so the upper half is cut away and the lower half blended.
    GXSetAlphaCompare(cols[i].ac, 128, GX_AOP_AND, GX_ALWAYS, 0);
    f32 x0 = f32(2 + i * 12), x1 = x0 + 10;
    Draw(GX_QUADS, {{x0, 0, -0.5f, 60, 120, 250, 0},
                    {x1, 0, -0.5f, 60, 120, 250, 0},
                    {x1, 48, -0.5f, 250, 60, 120, 255},
                    {x0, 48, -0.5f, 250, 60, 120, 255}});
  }
  tools::ExpectGolden("gx_alpha_blend", FramePicture());
}

TEST(Picture, FogModes) {
  // Three bands of a floor receding from near to far, fogged linear, exponential and
  // exponential squared.
  ResetFrame({0, 0, 0, 255});
  Mtx44 persp = {};
  f32 n = 1.0f, f = 100.0f;
  persp[0][0] = 1.0f;
  persp[1][1] = 1.0f;
  // These two terms map eye depth 1 to -1 and eye depth 100 to 0 after the divide by w, the clip
  // range GX uses.
  persp[2][2] = -n / (f - n);
  persp[2][3] = -(f * n) / (f - n);
  persp[3][2] = -1.0f;
  GXSetProjection(persp, GX_PERSPECTIVE);
  GXFogType types[3] = {GX_FOG_PERSP_LIN, GX_FOG_PERSP_EXP, GX_FOG_PERSP_EXP2};
  for (int i = 0; i < 3; ++i) {
    // Fog starts at the floor's near edge, 1.5, and linear fog is complete at 12, long before the
    // far edge at 60, so the picture shows both the ramp and full fog.
    GXSetFog(types[i], 1.5f, 12.0f, n, f, {180, 200, 255, 255});
    f32 x0 = -1.0f + i * 0.66f, x1 = x0 + 0.6f;
    Draw(GX_QUADS, {{x0, -1, -1.5f, 200, 60, 30, 255},
                    {x1, -1, -1.5f, 200, 60, 30, 255},
                    {x1, -1, -60, 30, 160, 60, 255},
                    {x0, -1, -60, 30, 160, 60, 255}});
  }
  tools::ExpectGolden("gx_fog", FramePicture());
}

}  // namespace

namespace {

TEST(Picture, FogRangeAdjustmentThickensTheFogAwayFromTheCentre) {
  // A wall straight ahead across a 640-column frame: the top half fogged by eye depth alone,
  // the bottom half with range adjustment, which lengthens the depth towards the sides.
  ResetFrame({0, 0, 0, 255}, 640, 16);
  Mtx44 persp;
  // With a 90 degree view and this aspect, the frame spans about 13.3 units each side at depth 10,
  // so the wall's 14 covers every column.
  C_MTXPerspective(persp, 90.0f, 4.0f / 3.0f, 1.0f, 100.0f);
  GXSetProjection(persp, GX_PERSPECTIVE);
  GXFogAdjTable table;
  GXInitFogAdjTable(&table, 640, persp);
  GXSetFog(GX_FOG_PERSP_LIN, 5.0f, 20.0f, 1.0f, 100.0f, {255, 255, 255, 255});
  const GXColor wall = {0, 0, 160, 255};
  for (int half = 0; half < 2; ++half) {
    // The whole wall is drawn twice and the scissor keeps rows 0 to 7, then 8 to 15, so the halves
    // differ only in the adjustment.
    GXSetScissor(0, half * 8, 640, 8);
    if (half == 1) GXSetFogRangeAdj(GX_TRUE, 320, &table);
    Draw(GX_QUADS, {{-14, 20, -10, wall.r, wall.g, wall.b, 255},
                    {14, 20, -10, wall.r, wall.g, wall.b, 255},
                    {14, -20, -10, wall.r, wall.g, wall.b, 255},
                    {-14, -20, -10, wall.r, wall.g, wall.b, 255}});
  }
  GXDrawDone();
  EXPECT_EQ(Pixel(2, 4), Pixel(320, 4)) << "without adjustment the fog is even";
  EXPECT_EQ(Pixel(320, 12), Pixel(320, 4)) << "at the centre the adjustment changes nothing";
  // At depth 10 the fog is (10 - 5) / (20 - 5), a third, so the wall's red goes from 0 to about
  // 85. Near the sides the line of sight is about 1.66 times longer, which pushes red far above
  // that.
  EXPECT_GT(Pixel(2, 12)[0], Pixel(320, 12)[0] + 40) << "towards the sides the fog thickens";
  EXPECT_EQ(Pixel(2, 12), Pixel(637, 12)) << "both sides alike";
  tools::GoldenOptions quarter;
  quarter.shrink = 4;
  tools::ExpectGolden("gx_fog_range", FramePicture(), quarter);
}

}  // namespace

namespace {

TEST(PixMetric, ForcedCountsReachTheNextReadOnly) {
  ResetFrame();
  Rect(0, 0, 8, 8, {255, 255, 255, 255});
  const PixCounts drawn = ReadPixCounts();
  EXPECT_EQ(drawn.topIn, 64u);
  // The forced counts differ from each other and from the real ones, so a swapped or stale counter
  // would show. One read uses them up, and the next must return the drawn counts again.
  ForcePixCounts({1, 2, 3, 4});
  EXPECT_EQ(ReadPixCounts(), (PixCounts{1, 2, 3, 4}));
  EXPECT_EQ(ReadPixCounts(), drawn) << "the counters themselves were untouched";
}

TEST(PixMetric, ForcedCountsNoReadTookDoNotOutliveAFreshProcessor) {
  ResetFrame();
  ForcePixCounts({1, 2, 3, 4});
  // No read comes between the forcing and this reset, so the forced values are still pending and
  // the reset itself has to drop them.
  ResetFrame();
  EXPECT_EQ(ReadPixCounts(), PixCounts{}) << "the fresh processor's own counts";
}

}  // namespace
