#pragma once
// Helpers of the rasteriser tests: a small frame with a screen-space projection, drawing of
// coloured and textured primitives, reading the frame back, and golden pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/output/png.h"

namespace gxtest {

constexpr u32 kFrameW = 64;
constexpr u32 kFrameH = 48;

// A fresh processor: a small frame cleared to `clear`, an orthographic projection with
// (0, 0) at the top-left pixel corner and depth 0 (near) to 1 (far) from z = 0 to z = -1,
// identity position matrix, one colour channel passing the vertex colour, one stage passing
// it on, positions and colours direct in format 0.
inline void ResetFrame(GXColor clear = {0, 0, 0, 255}) {
  static std::vector<u8> fifo(0x10000);
  GXInit(fifo.data(), static_cast<u32>(fifo.size()));
  GXHostSetThreads(1);
  GXSetViewport(0, 0, kFrameW, kFrameH, 0, 1);
  GXSetScissor(0, 0, kFrameW, kFrameH);
  Mtx44 ortho = {};
  // x: 0..W -> -1..1, y: 0..H -> 1..-1, z: 0..-1 -> -1..0
  ortho[0][0] = 2.0f / kFrameW;
  ortho[0][3] = -1.0f;
  ortho[1][1] = -2.0f / kFrameH;
  ortho[1][3] = 1.0f;
  ortho[2][2] = -1.0f;
  ortho[2][3] = -1.0f;
  ortho[3][3] = 1.0f;
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXLoadNrmMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  // Clear through a texture copy of the whole frame with its clear.
  GXSetCopyClear(clear, 0xFFFFFF);
  GXSetTexCopySrc(0, 0, kFrameW, kFrameH);
  GXSetTexCopyDst(kFrameW, kFrameH, GX_TF_RGBA8, GX_FALSE);
  static std::vector<u8> scratch(kFrameW * kFrameH * 4);
  GXCopyTex(scratch.data(), GX_TRUE);
  GXClearPixMetric();
}

struct Vtx {
  f32 x, y, z;
  u8 r, g, b, a;
};

inline void Draw(GXPrimitive prim, const std::vector<Vtx>& v) {
  GXBegin(prim, GX_VTXFMT0, static_cast<u16>(v.size()));
  for (const Vtx& p : v) {
    GXPosition3f32(p.x, p.y, p.z);
    GXColor4u8(p.r, p.g, p.b, p.a);
  }
  GXEnd();
}

// A quad over the rectangle in one colour at depth z (0 near .. 1 far).
inline void Rect(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c, f32 z = 0.5f) {
  Draw(GX_QUADS, {{x0, y0, -z, c.r, c.g, c.b, c.a},
                  {x1, y0, -z, c.r, c.g, c.b, c.a},
                  {x1, y1, -z, c.r, c.g, c.b, c.a},
                  {x0, y1, -z, c.r, c.g, c.b, c.a}});
}

// The frame as RGBA8 (alpha as the frame buffer keeps it).
inline std::vector<u8> ReadFrame() {
  GXDrawDone();
  std::vector<u8> out(kFrameW * kFrameH * 4);
  for (u32 y = 0; y < kFrameH; ++y)
    for (u32 x = 0; x < kFrameW; ++x) GXHostReadEfb(x, y, &out[(y * kFrameW + x) * 4], nullptr);
  return out;
}

inline std::vector<u8> Pixel(u32 x, u32 y) {
  std::vector<u8> p(4);
  GXHostReadEfb(x, y, p.data(), nullptr);
  return p;
}

inline int MaxDiff(const std::vector<u8>& a, const std::vector<u8>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Compares the frame with golden/<name>.png (QRV_UPDATE_GOLDEN=1 writes it instead). Rounding
// may differ by a step between builds; the tolerance is two steps of 8 bits.
inline void ExpectGolden(const std::string& name, const std::vector<u8>& actual, u32 w = kFrameW, u32 h = kFrameH) {
  constexpr int kTolerance = 2;
  std::string path = std::string(QRV_TEST_SOURCE_DIR) + "/golden/gx_" + name + ".png";
  const char* update = std::getenv("QRV_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(GXPngWrite(path.c_str(), actual.data(), w, h));
    return;
  }
  std::vector<u8> expected;
  u32 ew = 0, eh = 0;
  ASSERT_TRUE(GXPngRead(path.c_str(), &expected, &ew, &eh)) << path;
  ASSERT_EQ(ew, w);
  ASSERT_EQ(eh, h);
  int worst = MaxDiff(actual, expected);
  if (worst > kTolerance) {
    GXPngWrite(("gx_" + name + ".actual.png").c_str(), actual.data(), w, h);
    GXPngWrite(("gx_" + name + ".expected.png").c_str(), expected.data(), w, h);
  }
  EXPECT_LE(worst, kTolerance) << name << ": pictures written as gx_" << name
                               << ".actual.png / .expected.png in the test's directory";
}

}  // namespace gxtest
