// Pictures drawn by the rasteriser, compared with golden pictures checked by eye once.

#include <gtest/gtest.h>

#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

TEST(GxRender, FlatTriangle) {
  ResetFrame({20, 20, 40, 255});
  Draw(GX_TRIANGLES, {{8, 4, -0.5f, 255, 0, 0, 255}, {56, 20, -0.5f, 0, 255, 0, 255}, {20, 44, -0.5f, 0, 0, 255, 255}});
  tools::ExpectGolden("gx_flat_triangle", FramePicture());
}

}  // namespace

namespace {

// A triangle in perspective with normals, lit by a red point light with distance attenuation
// and a blue spot light, over a dark ambient, with the material colour from the vertices.
TEST(GxRender, LitTriangle) {
  ResetFrame({0, 0, 0, 255});
  Mtx44 persp = {};
  persp[0][0] = 1.5f;
  persp[1][1] = 2.0f;
  persp[2][2] = -0.01f;
  persp[2][3] = -1.01f;
  persp[3][2] = -1.0f;
  GXSetProjection(persp, GX_PERSPECTIVE);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  // Light objects start cleared: the red light never sets a direction, which its spot terms still
  // read (multiplied by 0, but a stale NaN would survive that).
  GXLightObj red{}, blue{};
  GXInitLightPos(&red, -2.0f, 2.0f, -0.5f);
  GXInitLightColor(&red, {255, 60, 60, 255});
  GXInitLightSpot(&red, 0.0f, GX_SP_OFF);
  GXInitLightDistAttn(&red, 3.0f, 0.75f, GX_DA_GENTLE);
  GXLoadLightObjImm(&red, GX_LIGHT0);
  GXInitLightPos(&blue, 1.5f, -1.0f, -0.5f);
  GXInitLightDir(&blue, -0.4f, 0.2f, -0.9f);
  GXInitLightColor(&blue, {60, 90, 255, 255});
  GXInitLightSpot(&blue, 50.0f, GX_SP_COS);
  GXInitLightDistAttn(&blue, 0.0f, 1.0f, GX_DA_OFF);
  GXLoadLightObjImm(&blue, GX_LIGHT2);
  GXSetChanAmbColor(GX_COLOR0A0, {30, 30, 40, 255});
  GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0 | GX_LIGHT2, GX_DF_CLAMP, GX_AF_SPOT);
  GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  const f32 p[3][3] = {{-2.5f, 1.8f, -3.5f}, {2.5f, 1.5f, -3.0f}, {0.0f, -2.0f, -2.5f}};
  const f32 n[3][3] = {{-0.3f, 0.3f, 0.9f}, {0.3f, 0.3f, 0.9f}, {0.0f, -0.4f, 0.9f}};
  for (int i = 0; i < 3; ++i) {
    GXPosition3f32(p[i][0], p[i][1], p[i][2]);
    for (f32 c : n[i]) GXWGFifoF32(c);  // the normal
    GXColor4u8(255, 255, 255, 255);
  }
  GXEnd();
  tools::ExpectGolden("gx_lit_triangle", FramePicture());
}

TEST(GxRender, CullingKeepsTheFrontFaces) {
  // Clockwise on screen is the front face.
  const std::vector<Vtx> cw = {
      {0, 0, -0.5f, 255, 0, 0, 255}, {16, 0, -0.5f, 255, 0, 0, 255}, {0, 16, -0.5f, 255, 0, 0, 255}};
  const std::vector<Vtx> ccw = {cw[0], cw[2], cw[1]};
  struct Case {
    GXCullMode mode;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{GX_CULL_NONE, true, true},
               {GX_CULL_BACK, true, false},
               {GX_CULL_FRONT, false, true},
               {GX_CULL_ALL, false, false}};
  for (const Case& c : cases) {
    ResetFrame();
    GXSetCullMode(c.mode);
    Draw(GX_TRIANGLES, cw);
    EXPECT_EQ(Pixel(3, 3)[0], c.cwDrawn ? 255 : 0) << "mode " << c.mode;
    ResetFrame();
    GXSetCullMode(c.mode);
    Draw(GX_TRIANGLES, ccw);
    EXPECT_EQ(Pixel(3, 3)[0], c.ccwDrawn ? 255 : 0) << "mode " << c.mode;
  }
}

TEST(GxRender, SharedEdgesAreDrawnOnce) {
  // Two triangles of a quad under additive blending: no pixel is drawn twice (top-left rule),
  // none is missed.
  ResetFrame();
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
  Draw(GX_TRIANGLES, {{2.3f, 1.7f, -0.5f, 64, 0, 0, 255},
                      {40.6f, 5.1f, -0.5f, 64, 0, 0, 255},
                      {9.2f, 37.4f, -0.5f, 64, 0, 0, 255},
                      {40.6f, 5.1f, -0.5f, 64, 0, 0, 255},
                      {45.5f, 44.2f, -0.5f, 64, 0, 0, 255},
                      {9.2f, 37.4f, -0.5f, 64, 0, 0, 255}});
  std::vector<u8> f = ReadFrame();
  int drawn = 0;
  for (size_t i = 0; i < f.size(); i += 4) {
    EXPECT_TRUE(f[i] == 0 || f[i] == 64) << "pixel " << i / 4 << " = " << int(f[i]);
    drawn += f[i] == 64;
  }
  EXPECT_GT(drawn, 700);
}

TEST(GxRender, ScissorClipsDrawing) {
  ResetFrame();
  GXSetScissor(10, 8, 20, 10);
  Rect(0, 0, 64, 48, {255, 255, 255, 255});
  EXPECT_EQ(Pixel(9, 10)[0], 0);
  EXPECT_EQ(Pixel(10, 8)[0], 255);
  EXPECT_EQ(Pixel(29, 17)[0], 255);
  EXPECT_EQ(Pixel(30, 17)[0], 0);
  EXPECT_EQ(Pixel(29, 18)[0], 0);
}

TEST(GxRender, NearPlaneClipsTrianglesCrossingIt) {
  ResetFrame();
  Mtx44 persp = {};
  persp[0][0] = 1.0f;
  persp[1][1] = 1.0f;
  persp[2][2] = -0.01f;
  persp[2][3] = -1.01f;
  persp[3][2] = -1.0f;
  GXSetProjection(persp, GX_PERSPECTIVE);
  // One vertex behind the eye: the visible part is drawn, nothing wraps round.
  Draw(GX_TRIANGLES,
       {{-1, -1, -2, 255, 255, 255, 255}, {1, -1, -2, 255, 255, 255, 255}, {0, -1, 5, 255, 255, 255, 255}});
  std::vector<u8> f = ReadFrame();
  EXPECT_EQ(Pixel(32, 40)[0], 255);
  EXPECT_EQ(Pixel(32, 5)[0], 0);
}

}  // namespace
