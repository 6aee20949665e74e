// Depth from a texture: a half-size depth copy drawn back with replace restores the depth
// buffer, so later primitives are hidden or shown as against the original; add offsets the
// depth by the texel and the bias.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "platform/gx/texencode.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"

using namespace tools::gxframe;

namespace {

// Two overlapping quads at different depths on even pixel boundaries (so a half-size copy keeps
// them), drawn far first so that without depth they give the same colours.
void Scene() {
  Rect(24, 14, 60, 44, {0, 255, 0, 255}, 0.7f);
  Rect(4, 4, 36, 30, {255, 0, 0, 255}, 0.3f);
}

// A probe drawn at depth 0.5 across both quads: hidden by the near one, over the far one.
void Probe() { Rect(0, 20, 64, 28, {0, 0, 255, 255}, 0.5f); }

std::vector<u32> ReadDepth() {
  std::vector<u32> z;
  for (u32 y = 0; y < kFrameH; ++y)
    for (u32 x = 0; x < kFrameW; ++x) z.push_back(Depth(x, y));
  return z;
}

// Draws the texture in map 0 over the whole frame with the given depth-texture operation, the
// colour left as it is.
void DrawDepthTexture(std::span<const u8> texels, u32 w, u32 h, GXTexFmt format, GXZTexOp op, u32 bias) {
  GXTexObj obj;
  GXInitTexObj(&obj, texels.data(), static_cast<u16>(w), static_cast<u16>(h), format, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXSetZTexture(op, format, bias);
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  GXSetColorUpdate(GX_FALSE);
  GXSetAlphaUpdate(GX_FALSE);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  const f32 q[4][5] = {{0, 0, -0.25f, 0, 0}, {64, 0, -0.25f, 1, 0}, {64, 48, -0.25f, 1, 1}, {0, 48, -0.25f, 0, 1}};
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (const auto& v : q) {
    GXPosition3f32(v[0], v[1], v[2]);
    GXTexCoord2f32(v[3], v[4]);
  }
  GXEnd();
  // Back to plain colour drawing.
  GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  GXSetNumTexGens(0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
}

TEST(ZTexture, HalfSizeDepthCopyDrawnBackWithReplaceRestoresTheDepth) {
  ResetFrame({10, 10, 10, 255});
  Scene();
  const std::vector<u32> depth = ReadDepth();
  std::span<u8> copy = tools::LowBlock(GXGetTexBufferSize(kFrameW / 2, kFrameH / 2, GX_TF_Z24X8, GX_FALSE, 0));
  GXSetTexCopySrc(0, 0, kFrameW, kFrameH);
  GXSetTexCopyDst(kFrameW / 2, kFrameH / 2, GX_TF_Z24X8, GX_TRUE);
  GXCopyTex(copy.data(), GX_FALSE);
  Probe();
  const std::vector<u8> original = ReadFrame();
  EXPECT_EQ(Pixel(10, 24), (std::vector<u8>{255, 0, 0, 255})) << "hidden by the near quad";
  EXPECT_EQ(Pixel(50, 24), (std::vector<u8>{0, 0, 255, 255})) << "over the far quad";

  // The same colours with the depth buffer cleared, then restored from the copy.
  ResetFrame({10, 10, 10, 255});
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  Scene();
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  DrawDepthTexture(copy, kFrameW / 2, kFrameH / 2, GX_TF_Z24X8, GX_ZT_REPLACE, 0);
  EXPECT_EQ(ReadDepth(), depth);
  Probe();
  const std::vector<u8> restored = ReadFrame();
  for (size_t i = 0; i < restored.size(); i += 4)
    ASSERT_EQ(std::vector<u8>(restored.begin() + i, restored.begin() + i + 4),
              std::vector<u8>(original.begin() + i, original.begin() + i + 4))
        << "pixel " << i / 4 % kFrameW << ", " << i / 4 / kFrameW;
}

TEST(ZTexture, AddOffsetsTheDepthByTheTexelAndBias) {
  // An 8-bit depth texture (depth bits 23-16) of 0x10 everywhere, added with a bias of 0x100.
  ResetFrame();
  const std::vector<u32> texDepth(8 * 8, 0x10u << 16);
  std::span<u8> z8 = tools::LowBlock(GXGetTexBufferSize(8, 8, GX_TF_Z8, GX_FALSE, 0));
  ASSERT_TRUE(GXTexEncodeDepth(GX_TF_Z8, texDepth, 8, 8, 8, z8));
  const u32 before = 0x400000;  // the quad's own depth, 0.25
  DrawDepthTexture(z8, 8, 8, GX_TF_Z8, GX_ZT_ADD, 0x100);
  EXPECT_NEAR(static_cast<double>(Depth(20, 20)), static_cast<double>(before + 0x100000 + 0x100), 1.0);
  // Replace with a 16-bit texture: its two bytes plus the bias, whatever the quad's depth.
  ResetFrame();
  const std::vector<u32> texDepth16(8 * 8, 0x123400);
  std::span<u8> z16 = tools::LowBlock(GXGetTexBufferSize(8, 8, GX_TF_Z16, GX_FALSE, 0));
  ASSERT_TRUE(GXTexEncodeDepth(GX_TF_Z16, texDepth16, 8, 8, 8, z16));
  DrawDepthTexture(z16, 8, 8, GX_TF_Z16, GX_ZT_REPLACE, 0x21);
  EXPECT_EQ(Depth(20, 20), 0x123421u);
}

}  // namespace
