// The rasteriser's speed figures: fill rate of a 640 x 448 frame of textured triangles with two
// texture-environment stages, and one frame of a few thousand triangles; each single-threaded
// and tiled over the machine's threads, through the general per-pixel path and through the
// span kernels of each instruction set the processor has.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <thread>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/texencode.h"

namespace {

constexpr u32 kW = 640;
constexpr u32 kH = 448;

// In static data: texture objects keep 32-bit addresses, so texels lie below 4 GiB.
alignas(32) u8 s_texture[64 * 64 * 4];

const u8* Texture() {
  static const u8* tex = [] {
    std::vector<u8> rgba(64 * 64 * 4);
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 64; ++x) {
        u8* p = &rgba[(y * 64 + x) * 4];
        p[0] = static_cast<u8>(x * 4), p[1] = static_cast<u8>(y * 4), p[2] = ((x ^ y) & 8) ? 255 : 40, p[3] = 255;
      }
    GXTexEncode(GX_TF_RGBA8, rgba, 64, 64, 64, s_texture);
    return s_texture;
  }();
  return tex;
}

// The same picture as a chain of seven levels, each level a box-filtered half of the one before.
alignas(32) u8 s_chain[64 * 64 * 4 * 2];

const u8* MipChain() {
  static const u8* chain = [] {
    std::vector<u8> level(64 * 64 * 4);
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 64; ++x) {
        u8* p = &level[(y * 64 + x) * 4];
        p[0] = static_cast<u8>(x * 4), p[1] = static_cast<u8>(y * 4), p[2] = ((x ^ y) & 8) ? 255 : 40, p[3] = 255;
      }
    u32 at = 0;
    for (u32 size = 64; size >= 1; size /= 2) {
      GXTexEncode(GX_TF_RGBA8, level, size, size, size, std::span<u8>(s_chain + at, sizeof s_chain - at));
      at += std::max(4u, size) * std::max(4u, size) * 4;
      const u32 half = size / 2;
      std::vector<u8> next(std::max(1u, half) * std::max(1u, half) * 4);
      for (u32 y = 0; y < half; ++y)
        for (u32 x = 0; x < half; ++x)
          for (u32 k = 0; k < 4; ++k) {
            const u32 sum = level[((2 * y) * size + 2 * x) * 4 + k] + level[((2 * y) * size + 2 * x + 1) * 4 + k] +
                            level[((2 * y + 1) * size + 2 * x) * 4 + k] +
                            level[((2 * y + 1) * size + 2 * x + 1) * 4 + k];
            next[(y * half + x) * 4 + k] = static_cast<u8>(sum / 4);
          }
      level = std::move(next);
    }
    return s_chain;
  }();
  return chain;
}

void SetUp(int threads) {
  static std::vector<u8> fifo(0x40000);
  GXInit(fifo.data(), static_cast<u32>(fifo.size()));
  GXHostSetThreads(threads);
  GXSetViewport(0, 0, kW, kH, 0, 1);
  GXSetScissor(0, 0, kW, kH);
  Mtx44 ortho = {};
  ortho[0][0] = 2.0f / kW, ortho[0][3] = -1.0f;
  ortho[1][1] = -2.0f / kH, ortho[1][3] = 1.0f;
  ortho[2][2] = -1.0f, ortho[2][3] = -1.0f, ortho[3][3] = 1.0f;
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXTexObj obj;
  GXInitTexObj(&obj, Texture(), 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  // Two stages: texture times vertex colour, then a constant colour added.
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevKColor(GX_KCOLOR0, {20, 10, 40, 0});
  GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

void Vertex(f32 x, f32 y, f32 z, u32 rgba) {
  GXPosition3f32(x, y, z);
  GXColor1u32(rgba);
  GXTexCoord2f32(x / 64.0f, y / 64.0f);
}

int Threads(const benchmark::State& state) {
  return state.range(0) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
}

// The second argument names the pixel path: 0 general, 1 baseline spans, 2 SSE4.1, 3 AVX2.
bool SetPath(benchmark::State& state) {
  static const GXHostPixelPath kPaths[] = {GXHostPixelPath::kGeneral, GXHostPixelPath::kBase, GXHostPixelPath::kSse41,
                                           GXHostPixelPath::kAvx2};
  if (GXHostSetPixelPath(kPaths[state.range(1)])) return true;
  state.SkipWithError("the processor lacks this instruction set");
  return false;
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1, 0}, {0, 1, 2, 3}})->ArgNames({"single", "path"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The frame covered by a 16 x 14 grid of quads (448 triangles): every pixel drawn once.
void DrawGrid(benchmark::State& state) {
  const u32 cols = 16, rows = 14;
  const f32 cw = f32(kW) / cols, ch = f32(kH) / rows;
  for (auto _ : state) {
    GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<u16>(cols * rows * 4));
    for (u32 r = 0; r < rows; ++r)
      for (u32 c = 0; c < cols; ++c) {
        f32 x = c * cw, y = r * ch;
        Vertex(x, y, -0.5f, 0xFFFFFFFF);
        Vertex(x + cw, y, -0.5f, 0xFF8080FF);
        Vertex(x + cw, y + ch, -0.5f, 0x8080FFFF);
        Vertex(x, y + ch, -0.5f, 0x80FF80FF);
      }
    GXEnd();
    GXDrawDone();
  }
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_FillRate(benchmark::State& state) {
  if (!SetPath(state)) return;
  SetUp(Threads(state));
  DrawGrid(state);
}
BENCHMARK(BM_FillRate)->Apply(Args);

// The fill-rate frame with the texture read from a mipmapped chain between levels (about four
// texels of level 0 to a pixel), the filtering most world surfaces use at a distance.
void BM_FillRateMipmapped(benchmark::State& state) {
  if (!SetPath(state)) return;
  SetUp(Threads(state));
  GXTexObj obj;
  GXInitTexObj(&obj, MipChain(), 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_TRUE);
  GXInitTexObjLOD(&obj, GX_LIN_MIP_LIN, GX_LINEAR, 0, 6, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  Mtx quarter = {{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(quarter, GX_TEXMTX0, GX_MTX2x4);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  DrawGrid(state);
}
BENCHMARK(BM_FillRateMipmapped)->Apply(Args);

// One frame of 4,000 depth-tested triangles of various sizes, with depth testing on.
void BM_Frame(benchmark::State& state) {
  if (!SetPath(state)) return;
  SetUp(Threads(state));
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  constexpr u32 kTris = 4000;
  for (auto _ : state) {
    u32 seed = 12345;
    auto rnd = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(kTris * 3 > 65535 ? 65535 : kTris * 3));
    for (u32 i = 0; i < kTris && i * 3 + 2 < 65535; ++i) {
      f32 x = rnd() * kW, y = rnd() * kH, s = 8 + rnd() * 56, z = -rnd();
      Vertex(x, y, z, 0xFFFFFFFF);
      Vertex(x + s, y + s * 0.3f, z, 0xFF4040FF);
      Vertex(x + s * 0.2f, y + s, z, 0x4040FFFF);
    }
    GXEnd();
    GXDrawDone();
  }
}
BENCHMARK(BM_Frame)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
