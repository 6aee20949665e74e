// The rasteriser's fast paths against its plain ones: tiles drawn by several threads against one
// thread walking every triangle over the whole frame, on random triangles under a table of
// states; and the decoded-texture cache against texture memory rewritten under one address.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gx/gx_host.h"
#include "platform/gx/texencode.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"

using namespace tools::gxframe;

namespace {

constexpr u32 kRasterW = 320;
constexpr u32 kRasterH = 200;

struct RasterState {
  const char* name;
  GXBlendMode blend;
  GXCompare zFunc;
  GXBool zUpdate;
  GXCompare alphaFunc;
  u8 alphaRef;
  GXBool depthFirst = GX_TRUE;  // depth tested before texturing (GXSetZCompLoc)
};

const RasterState kRasterStates[] = {
    {"opaque, depth less-equal", GX_BM_NONE, GX_LEQUAL, GX_TRUE, GX_ALWAYS, 0},
    {"alpha blend, depth test without update", GX_BM_BLEND, GX_LESS, GX_FALSE, GX_ALWAYS, 0},
    {"alpha test, depth greater", GX_BM_NONE, GX_GREATER, GX_TRUE, GX_GEQUAL, 128},
    {"alpha test, depth tested after it", GX_BM_NONE, GX_LEQUAL, GX_TRUE, GX_LESS, 100, GX_FALSE},
    {"subtract, depth always", GX_BM_SUBTRACT, GX_ALWAYS, GX_TRUE, GX_ALWAYS, 0},
};

u32 g_rasterSeed = 1;
f32 RasterRnd(f32 lo, f32 hi) {
  g_rasterSeed = g_rasterSeed * 1664525u + 1013904223u;
  return lo + (hi - lo) * static_cast<f32>(g_rasterSeed >> 8) / 16777216.0f;
}
u8 RasterRndByte() { return static_cast<u8>(RasterRnd(0, 255.99f)); }

// Random triangles of every size, from slivers and specks to ones wider than a tile, some
// reaching past the frame; the frame, depth and counters after them.
std::vector<u8> RandomScene(const RasterState& st, u32 seed, int threads) {
  ResetFrame({30, 40, 50, 255}, kRasterW, kRasterH);
  GXHostSetThreads(threads);
  GXSetBlendMode(st.blend, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
  GXSetZMode(GX_TRUE, st.zFunc, st.zUpdate);
  GXSetAlphaCompare(st.alphaFunc, st.alphaRef, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZCompLoc(st.depthFirst);
  g_rasterSeed = seed;
  for (int i = 0; i < 300; ++i) {
    const f32 size = i % 5 == 0 ? RasterRnd(100, 300) : i % 5 == 1 ? RasterRnd(0.2f, 3) : RasterRnd(4, 80);
    const f32 x = RasterRnd(-40, kRasterW + 20), y = RasterRnd(-40, kRasterH + 20);
    std::vector<Vtx> v;
    for (int k = 0; k < 3; ++k) {
      v.push_back({x + RasterRnd(0, size), y + RasterRnd(0, size), -RasterRnd(0, 1), RasterRndByte(), RasterRndByte(),
                   RasterRndByte(), RasterRndByte()});
    }
    Draw(GX_TRIANGLES, v);
  }
  std::vector<u8> out = ReadFrame();
  for (u32 y = 0; y < kRasterH; y += 3) {
    for (u32 x = 0; x < kRasterW; x += 3) {
      const u32 z = Depth(x, y);
      out.insert(out.end(), {static_cast<u8>(z), static_cast<u8>(z >> 8), static_cast<u8>(z >> 16)});
    }
  }
  const PixCounts c = ReadPixCounts();
  for (u32 n : {c.topIn, c.topOut, c.bottomIn, c.bottomOut}) {
    out.insert(out.end(), {static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16)});
  }
  GXHostSetThreads(1);
  return out;
}

TEST(RasterTiles, RandomTrianglesGiveTheSingleThreadedFrameDepthAndCounts) {
  for (const RasterState& st : kRasterStates) {
    for (u32 seed : {7u, 1234u}) {
      const std::vector<u8> single = RandomScene(st, seed, 1);
      EXPECT_EQ(RandomScene(st, seed, 4), single) << st.name << ", seed " << seed;
      EXPECT_EQ(RandomScene(st, seed, 7), single) << st.name << ", seed " << seed;
    }
  }
}

void AppendRasterCounts(std::vector<u8>& out) {
  const PixCounts c = ReadPixCounts();
  for (u32 n : {c.topIn, c.topOut, c.bottomIn, c.bottomOut}) {
    out.insert(out.end(), {static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16)});
  }
}

// Many flushes in one frame, each with triangles spanning most tiles and specks beside them:
// counter reads end some, a display copy that clears part of the frame ends another; what
// each read and copy saw, then the frame.
std::vector<u8> FlushedScene(int threads) {
  ResetFrame({30, 40, 50, 255}, kRasterW, kRasterH);
  GXHostSetThreads(threads);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
  g_rasterSeed = 99;
  std::vector<u8> out;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 24; ++i) {
      const bool wide = i % 8 == 0;
      const f32 x = RasterRnd(-60, kRasterW), y = RasterRnd(-60, kRasterH), size = wide ? 500 : RasterRnd(1, 12);
      Draw(GX_TRIANGLES, {{x, y, -RasterRnd(0, 1), RasterRndByte(), RasterRndByte(), RasterRndByte(), RasterRndByte()},
                          {x + size, y + RasterRnd(0, size), -RasterRnd(0, 1), RasterRndByte(), RasterRndByte(),
                           RasterRndByte(), RasterRndByte()},
                          {x + RasterRnd(0, size), y + size, -RasterRnd(0, 1), RasterRndByte(), RasterRndByte(),
                           RasterRndByte(), RasterRndByte()}});
    }
    if (round != 3) {
      AppendRasterCounts(out);
      continue;
    }
    GXSetCopyClear({200, 10, 10, 255}, 0x800000);
    GXSetDispCopySrc(40, 30, 200, 120);
    GXSetDispCopyDst(200, 120);
    GXSetDispCopyYScale(1.0f);
    std::vector<u8> xfb(200 * 120 * 2);
    GXCopyDisp(xfb.data(), GX_TRUE);
    GXDrawDone();
    out.insert(out.end(), xfb.begin(), xfb.end());
  }
  const std::vector<u8> frame = ReadFrame();
  out.insert(out.end(), frame.begin(), frame.end());
  for (u32 y = 0; y < kRasterH; y += 2) {
    for (u32 x = 0; x < kRasterW; x += 2) out.push_back(static_cast<u8>(Depth(x, y) >> 8));
  }
  GXHostSetThreads(1);
  return out;
}

TEST(RasterTiles, ManyFlushesWithACopyBetweenThemGiveTheSingleThreadedBytes) {
  const std::vector<u8> single = FlushedScene(1);
  for (int threads : {2, 8}) EXPECT_EQ(FlushedScene(threads), single) << threads << " threads";
}

// A 4 x 4 RGBA8 texture of one colour, replacing the vertex colour over a quad.
void DrawTexturedQuad(u8* texels) {
  GXTexObj obj;
  GXInitTexObj(&obj, texels, 4, 4, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  const f32 q[4][4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {16, 16, 1, 1}, {0, 16, 0, 1}};
  for (const auto& p : q) {
    GXPosition2f32(p[0], p[1]);
    GXTexCoord2f32(p[2], p[3]);
  }
  GXEnd();
  GXDrawDone();
}

void FillTexture(std::span<u8> texels, u8 r, u8 g, u8 b) {
  std::vector<u8> rgba;
  for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  ASSERT_TRUE(GXTexEncode(GX_TF_RGBA8, rgba, 4, 4, 4, texels));
}

TEST(RasterTextureCache, NewTexelsUnderTheSameAddressShowAfterAnInvalidate) {
  ResetFrame();
  std::span<u8> texels = tools::LowBlock(4 * 4 * 4);
  FillTexture(texels, 255, 0, 0);
  DrawTexturedQuad(texels.data());
  EXPECT_EQ(Pixel(8, 8), (std::vector<u8>{255, 0, 0, 255}));
  // Texture memory rewritten in place: the decoded texels stay until the cache is invalidated,
  // as the hardware's texture cache keeps what it fetched.
  FillTexture(texels, 0, 255, 0);
  DrawTexturedQuad(texels.data());
  EXPECT_EQ(Pixel(8, 8), (std::vector<u8>{255, 0, 0, 255}));
  GXInvalidateTexAll();
  DrawTexturedQuad(texels.data());
  EXPECT_EQ(Pixel(8, 8), (std::vector<u8>{0, 255, 0, 255}));
}

}  // namespace
