// Texture coordinates on their way to the texture: generation from coordinates and positions,
// projective lookup, post-transform matrices, level of detail with its bias, colour-index
// textures through a palette, and the indirect stage.

#include <gtest/gtest.h>

#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "writers/gxtexture.h"

using namespace tools::gxframe;

namespace {

std::vector<u8> Solid(u32 w, u32 h, std::vector<u8> rgba) {
  std::vector<u8> p(w * h * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = rgba[i % 4];
  return p;
}

// 16 x 16: left half red, right half green.
const std::vector<u8>& HalvesTexture() {
  static std::vector<u8> t = [] {
    std::vector<u8> p(16 * 16 * 4);
    for (u32 y = 0; y < 16; ++y)
      for (u32 x = 0; x < 16; ++x) {
        u8* c = &p[(y * 16 + x) * 4];
        c[0] = x < 8 ? 255 : 0, c[1] = x < 8 ? 0 : 255, c[2] = 0, c[3] = 255;
      }
    return tools::EncodeGXTexture(GX_TF_RGBA8, p, 16, 16);
  }();
  return t;
}

// Texture objects keep 32-bit addresses: the texels go into memory below 4 GiB.
void Bind(const std::vector<u8>& texels, u32 w, u32 h, u32 fmt, GXTexMapID map, GXTexFilter minf = GX_NEAR,
          f32 maxLod = 0, f32 bias = 0) {
  GXTexObj obj;
  const void* image = tools::LowCopy(texels).data();
  GXInitTexObj(&obj, image, static_cast<u16>(w), static_cast<u16>(h), static_cast<GXTexFmt>(fmt), GX_REPEAT, GX_REPEAT,
               maxLod > 0 ? GX_TRUE : GX_FALSE);
  GXInitTexObjLOD(&obj, minf, GX_NEAR, 0, maxLod, bias, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
}

// A screen rectangle with texture coordinates (s0, t0) - (s1, t1), drawn with the stages as set.
void TexQuad(f32 x0, f32 y0, f32 x1, f32 y1, f32 s0, f32 t0, f32 s1, f32 t1) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  GXPosition2f32(x0, y0);
  GXTexCoord2f32(s0, t0);
  GXPosition2f32(x1, y0);
  GXTexCoord2f32(s1, t0);
  GXPosition2f32(x1, y1);
  GXTexCoord2f32(s1, t1);
  GXPosition2f32(x0, y1);
  GXTexCoord2f32(s0, t1);
  GXEnd();
}

// The same through texture coordinate 0 and stage 0 replacing the colour with the texture.
void TexRect(f32 x0, f32 y0, f32 x1, f32 y1, f32 s0, f32 t0, f32 s1, f32 t1) {
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  TexQuad(x0, y0, x1, y1, s0, t0, s1, t1);
}

TEST(TexGen, ProjectiveLookupDividesByQ) {
  ResetFrame();
  Bind(HalvesTexture(), 16, 16, GX_TF_RGBA8, GX_TEXMAP0);
  GXSetNumTexGens(1);
  Mtx q2 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}};  // q = 2 for (s, t, 1, 1)
  GXLoadTexMtxImm(q2, GX_TEXMTX1, GX_MTX3x4);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX1);
  TexRect(0, 0, 32, 16, 0, 0, 1, 1);
  EXPECT_EQ(Pixel(28, 8)[0], 255) << "s = 7/8 becomes 7/16: still the red half";
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  TexRect(0, 0, 32, 16, 0, 0, 1, 1);
  EXPECT_EQ(Pixel(28, 8)[1], 255);
}

TEST(TexGen, PostMatrixAndPositionSource) {
  ResetFrame();
  Bind(HalvesTexture(), 16, 16, GX_TF_RGBA8, GX_TEXMAP0);
  GXSetNumTexGens(1);
  // s from the position: x / 64, then shifted by half a texture by the post matrix.
  Mtx fromPos = {{1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, {0, 0, 1, 0}};
  Mtx shift = {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(fromPos, GX_TEXMTX2, GX_MTX2x4);
  GXLoadTexMtxImm(shift, GX_PTTEXMTX0, GX_MTX3x4);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX2, GX_FALSE, GX_PTIDENTITY);
  TexRect(0, 0, 64, 8, 0, 0, 0, 0);
  EXPECT_EQ(Pixel(10, 4)[0], 255);
  EXPECT_EQ(Pixel(50, 4)[1], 255);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX2, GX_FALSE, GX_PTTEXMTX0);
  TexRect(0, 0, 64, 8, 0, 0, 0, 0);
  EXPECT_EQ(Pixel(10, 4)[1], 255);
  EXPECT_EQ(Pixel(50, 4)[0], 255);
}

TEST(TexGen, LevelOfDetailPicksTheMipmapLevelAndBiasMovesIt) {
  ResetFrame();
  // 16 x 16 chain: level 0 red, 1 green, 2 blue.
  std::vector<std::vector<u8>> levels = {Solid(16, 16, {255, 0, 0, 255}), Solid(8, 8, {0, 255, 0, 255}),
                                         Solid(4, 4, {0, 0, 255, 255})};
  std::vector<u8> chain = tools::EncodeGXTextureChain(GX_TF_RGBA8, levels, 16, 16);
  ASSERT_FALSE(chain.empty());
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  Bind(chain, 16, 16, GX_TF_RGBA8, GX_TEXMAP0, GX_NEAR_MIP_NEAR, 2.0f);
  TexRect(0, 0, 16, 16, 0, 0, 1, 1);  // one texel a pixel: level 0
  TexRect(20, 0, 24, 4, 0, 0, 1, 1);  // four texels a pixel: level 2
  TexRect(30, 0, 38, 8, 0, 0, 1, 1);  // two: level 1
  EXPECT_EQ(Pixel(8, 8), (std::vector<u8>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(22, 2), (std::vector<u8>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(34, 4), (std::vector<u8>{0, 255, 0, 255}));
  Bind(chain, 16, 16, GX_TF_RGBA8, GX_TEXMAP0, GX_NEAR_MIP_NEAR, 2.0f, 1.0f);
  TexRect(0, 20, 16, 36, 0, 0, 1, 1);
  EXPECT_EQ(Pixel(8, 28), (std::vector<u8>{0, 255, 0, 255})) << "a bias of one level";
}

TEST(TexGen, ColourIndexTextureReadsItsPalette) {
  ResetFrame();
  std::vector<u16> idx(8 * 8);
  for (u32 i = 0; i < idx.size(); ++i) idx[i] = (i % 8) < 4 ? 0 : 1;
  std::vector<u8> indices = tools::EncodeGXIndices(GX_TF_C8, idx, 8, 8);
  std::vector<u8> colours = {0, 0, 255, 255, 255, 255, 0, 255};
  std::vector<u8> palette = tools::EncodeGXPalette(GX_TL_RGB565, colours);
  GXTlutObj tlut;
  GXInitTlutObj(&tlut, tools::LowCopy(palette).data(), GX_TL_RGB565, 2);
  GXLoadTlut(&tlut, GX_TLUT3);
  GXTexObj obj;
  GXInitTexObjCI(&obj, tools::LowCopy(indices).data(), 8, 8, GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT3);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  TexRect(0, 0, 16, 16, 0, 0, 1, 1);
  EXPECT_EQ(Pixel(2, 2), (std::vector<u8>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(13, 2), (std::vector<u8>{255, 255, 0, 255}));
}

TEST(TexGen, IndirectStageOffsetsALaterLookup) {
  ResetFrame();
  Bind(HalvesTexture(), 16, 16, GX_TF_RGBA8, GX_TEXMAP0);
  // The offset map: alpha 136 (s = +8 after the bias), blue and green at the bias point.
  std::vector<u8> off = tools::EncodeGXTexture(GX_TF_RGBA8, Solid(8, 8, {0, 128, 128, 136}), 8, 8);
  Bind(off, 8, 8, GX_TF_RGBA8, GX_TEXMAP5);
  GXSetNumTexGens(2);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumIndStages(1);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD1, GX_TEXMAP5);
  GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
  const f32 m[2][3] = {{1, 0, 0}, {0, 1, 0}};
  GXSetIndTexMtx(GX_ITM_0, m, 0);
  GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, GX_FALSE,
                   GX_FALSE, GX_ITBA_OFF);
  TexRect(0, 0, 16, 16, 0, 0, 0.5f, 0.5f);  // the red half without the offset
  EXPECT_EQ(Pixel(2, 2), (std::vector<u8>{0, 255, 0, 255}));
  GXSetTevDirect(GX_TEVSTAGE0);
  GXSetNumIndStages(0);
  TexRect(0, 0, 16, 16, 0, 0, 0.5f, 0.5f);
  EXPECT_EQ(Pixel(2, 2), (std::vector<u8>{255, 0, 0, 255}));
}

// Two indirect stages summed (addPrev) with the direct coordinate wrapped to 0 land exactly on the
// texel their offsets name, across the whole quad; the colour-index texture reads an
// intensity-alpha palette.
TEST(TexGen, ChainedIndirectStagesLandOnExactTexels) {
  ResetFrame();
  constexpr u32 kW = 64;
  std::vector<u16> idx(kW * 4);
  for (u32 i = 0; i < idx.size(); ++i) idx[i] = u16(i % kW);
  std::vector<u8> palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {u8(200), u8(i * 3)});  // (alpha, intensity)
  GXTlutObj tlut;
  GXInitTlutObj(&tlut, tools::LowCopy(palette).data(), GX_TL_IA8, 256);
  GXLoadTlut(&tlut, GX_TLUT2);
  GXTexObj obj;
  GXInitTexObjCI(&obj, tools::LowCopy(tools::EncodeGXIndices(GX_TF_C8, idx, kW, 4)).data(), kW, 4, GX_TF_C8, GX_CLAMP,
                 GX_CLAMP, GX_FALSE, GX_TLUT2);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP2);
  // Offset maps in intensity-alpha: s from alpha. 5 tiles of 8 texels, then 3 texels more.
  Bind(tools::EncodeGXTexture(GX_TF_IA8, Solid(4, 4, {0, 0, 0, 5}), 4, 4), 4, 4, GX_TF_IA8, GX_TEXMAP5);
  Bind(tools::EncodeGXTexture(GX_TF_IA8, Solid(4, 4, {128, 128, 128, 3}), 4, 4), 4, 4, GX_TF_IA8, GX_TEXMAP6);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumIndStages(2);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0, GX_TEXMAP5);
  GXSetIndTexOrder(GX_INDTEXSTAGE1, GX_TEXCOORD0, GX_TEXMAP6);
  const f32 tile[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
  GXSetIndTexMtx(GX_ITM_0, tile, 4);
  GXSetIndTexMtx(GX_ITM_1, tile, 1);
  GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_0, GX_ITW_0, GX_ITW_OFF, GX_FALSE,
                   GX_FALSE, GX_ITBA_OFF);
  GXSetTevIndirect(GX_TEVSTAGE1, GX_INDTEXSTAGE1, GX_ITF_8, GX_ITB_T, GX_ITM_1, GX_ITW_0, GX_ITW_OFF, GX_TRUE, GX_FALSE,
                   GX_ITBA_OFF);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP2, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP2, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE1, GX_REPLACE);
  TexQuad(0, 0, kFrameW, 4, 0, 0, 1, 1);
  for (u32 x = 0; x < kFrameW; ++x) {
    // Neighbouring texels differ by 3; the frame keeps colours to within 1.
    for (u32 y = 0; y < 4; ++y) EXPECT_NEAR(Pixel(x, y)[0], 43 * 3, 1) << x << "," << y;
  }
}

}  // namespace
