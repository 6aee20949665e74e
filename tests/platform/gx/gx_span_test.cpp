// The span kernels against the general per-pixel path: random triangles under a table of
// states the kernels cover, drawn through each instruction set the processor has and through
// the general path, compared pixel for pixel in colour, depth and counters.

#include "platform/gx/gx_span_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_local.h"
#include "platform/gx/texdecode.h"
#include "platform/gx/texencode.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"

using namespace tools::gxframe;

namespace {

// Draws one seeded set of random triangles under each state of several tables, first through the
// general per-pixel path and then through the span kernels, and expects identical bytes.
// RandomScene is the hub: it resets the frame, runs the state's `set`, draws, and packs colour,
// depth and counters into one vector, which FirstDifference turns into a readable mismatch. The
// random sequence, the GX state and the selected pixel path are global, so a test selects the path
// before the scene. The count of span rectangles, read before and after a scene, shows which path
// drew it.
constexpr u32 kSpanW = 256;
constexpr u32 kSpanH = 160;

// One sequence serves both texels and vertices, so whoever needs repeatable values sets it first:
// the texture loaders before the texels, RandomScene before the triangles.
u32 g_seed = 1;
// Advances the seed modulo 2^32 and scales its upper 24 bits, which an f32 holds exactly, to a
// fraction below 1. From seed 1 the seed becomes 1015568748, the upper bits 3967065 and the
// fraction about 0.2365. Each call moves the sequence, so adding or reordering calls changes
// everything drawn after them.
f32 Rnd(f32 lo, f32 hi) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return lo + (hi - lo) * static_cast<f32>(g_seed >> 8) / 16777216.0f;
}
// The upper bound of 255.99 keeps the truncated value within 0..255 while still letting 255 come
// up; the fraction 0.2365 gives 60.53 and so 60.
u8 RndByte() { return static_cast<u8>(Rnd(0, 255.99f)); }

// A texture of random texels (some alpha below a half), stored in RGBA8.
u8* RandomTexture(u32 width, u32 height, u32 seed) {
  // The texels depend on the argument alone, whatever was drawn from the sequence before.
  g_seed = seed;
  std::vector<u8> rgba;
  // The elements of a braced list are evaluated left to right, so the four calls land on red,
  // green, blue and alpha in a fixed order. As arguments of an ordinary function call their order
  // would be open.
  for (u32 i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {RndByte(), RndByte(), RndByte(), RndByte()});
  // RGBA8 is stored in blocks of 4 x 4 texels, so both sides are rounded up to a multiple of 4
  // before the 4 bytes a texel are counted: 20 x 12 needs 960 bytes, while 5 x 3 would need 8 * 4
  // * 4 = 128.
  std::span<u8> texels = tools::LowBlock(((width + 3) & ~3u) * ((height + 3) & ~3u) * 4);
  EXPECT_TRUE(GXTexEncode(GX_TF_RGBA8, rgba, width, height, width, texels));
  return texels.data();
}

// Loads a texture of one level into a map. The same filter serves for minifying and magnifying, so
// the scale on screen does not change how it is read. The seed argument also restarts the shared
// random sequence.
void LoadTexture(GXTexMapID map, u32 width, u32 height, GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXTexFilter filter,
                 u32 seed) {
  GXTexObj obj;
  GXInitTexObj(&obj, RandomTexture(width, height, seed), static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGBA8,
               wrapS, wrapT, GX_FALSE);
  // A level range of 0 to 0 without bias keeps the lookup on the only level there is.
  GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
}

// A chain of `levels` levels of random texels, each half the size of the one before, loaded
// with its own filters and level range.
void LoadMipTexture(GXTexMapID map, u32 width, u32 height, u32 levels, GXTexWrapMode wrapS, GXTexWrapMode wrapT,
                    GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 bias, u32 seed) {
  // The count that comes back replaces the one asked for, so that the block's size, the loop and
  // the mipmap flag below agree on it.
  levels = GXTexChainLevels(width, height, levels);
  std::span<u8> chain = tools::LowBlock(GXTexChainSize(GX_TF_RGBA8, width, height, levels));
  for (u32 l = 0; l < levels; ++l) {
    // The shorter side stops at 1 while the longer one goes on halving. Five levels of 96 x 40 are
    // 96 x 40, 48 x 20, 24 x 10, 12 x 5 and 6 x 2.
    const u32 w = std::max(1u, width >> l), h = std::max(1u, height >> l);
    // A level starts where the chain of the levels before it ends, and its size is the difference
    // between two chain sizes. Level 0 is handled apart, so the size of a chain of no levels is
    // not asked for.
    const u32 at = l == 0 ? 0 : GXTexChainSize(GX_TF_RGBA8, width, height, l);
    const u32 size = GXTexChainSize(GX_TF_RGBA8, width, height, l + 1) - at;
    // Each level gets texels of its own rather than a reduced copy of level 0, so a kernel that
    // reads the wrong level gives visibly different pixels.
    g_seed = seed + l;
    std::vector<u8> rgba;
    for (u32 i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {RndByte(), RndByte(), RndByte(), RndByte()});
    EXPECT_TRUE(GXTexEncode(GX_TF_RGBA8, rgba, w, h, w, chain.subspan(at, size)));
  }
  GXTexObj obj;
  // A chain of one level is declared as having no mipmaps, which one of the states below uses to
  // test different minifying and magnifying filters on a plain texture.
  GXInitTexObj(&obj, chain.data(), static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGBA8, wrapS, wrapT,
               levels > 1 ? GX_TRUE : GX_FALSE);
  GXInitTexObjLOD(&obj, minFilter, magFilter, minLod, maxLod, bias, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
}

// Texture coordinates from the position: coordinate 0 with a q that varies over the frame (the
// divide of a projected texture), coordinate 1 a plain scale.
void PositionTexGens() {
  // The third row makes q = 0.002x + 0.001y + 1: 1 at the frame's top left corner and 1.672 at
  // (256, 160). Even at (-40, -40), the lowest start of a random triangle, it is 0.88, so the
  // divide stays away from zero.
  Mtx m0 = {{1 / 32.0f, 0.01f, 0, 0.3f}, {0.005f, 1 / 24.0f, 0, -0.2f}, {0.002f, 0.001f, 0, 1}};
  // At (256, 160) this gives s = 3.3 and t = 3.2, so a repeated texture wraps about three times
  // each way. The third row only fills the matrix type, since the 2x4 load takes two rows.
  Mtx m1 = {{1 / 80.0f, 0, 0, 0.1f}, {0, 1 / 50.0f, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(m0, GX_TEXMTX0, GX_MTX3x4);
  GXLoadTexMtxImm(m1, GX_TEXMTX1, GX_MTX2x4);
  // Both coordinates are generated even for a state whose stages read only one of them.
  GXSetNumTexGens(2);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1);
}

// A perspective view of the frame's coordinates: depth 0 at 100 units from the eye, 1 at 400.
void PerspectiveView() {
  // Centres the frame on the eye's axis and turns y round, as it grows downwards in the frame and
  // upwards in eye space. The scene's z runs from 0 to -1, so 300z - 100 places vertices between
  // -100 and -400.
  Mtx pos = {{1, 0, 0, -(kSpanW / 2.0f)}, {0, -1, 0, kSpanH / 2.0f}, {0, 0, 300, -100}};
  GXLoadPosMtxImm(pos, GX_PNMTX0);
  // The near and far planes lie outside the scene's distances of 100 to 400, so neither of them
  // cuts a triangle.
  const f32 n = 50, f = 1000;
  // At distance 100 the right edge, 128 from the axis, maps to 128 * 200 / 256 / 100 = 1, so depth
  // 0 covers the frame as the flat view does; at distance 400 everything is a quarter of that
  // size. The third row takes the near plane to -1 and the far plane to 0, the depth range GX
  // clips to.
  Mtx44 proj = {
      {200.0f / kSpanW, 0, 0, 0}, {0, 200.0f / kSpanH, 0, 0}, {0, 0, -n / (f - n), -f * n / (f - n)}, {0, 0, -1, 0}};
  GXSetProjection(proj, GX_PERSPECTIVE);
}

// Names the fourth stage for the states that run four.
constexpr GXTevStageID kStage3 = static_cast<GXTevStageID>(3);

// A named change to the GX state. `set` runs right after ResetFrame, so it holds only what differs
// from the reset state, and it runs again for each path and seed, so it has to give the same
// result each time, textures included. `name` appears in the failure messages.
struct SpanState {
  const char* name;
  std::function<void()> set;
};

// Each entry has to be a state the kernels take: the first test fails if a scene adds 100 span
// rectangles or fewer. An empty `set` draws with the state ResetFrame leaves.
const SpanState kSpanStates[] = {
    {"Gouraud colour, depth less-equal", [] {}},
    {"flat colour of the material, alpha blend without depth update",
     [] {
       // With lighting off and the material taken from the register, colour and alpha are constant
       // and the random vertex colours have no effect.
       GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
       GXSetChanMatColor(GX_COLOR0A0, {200, 90, 30, 140});
       GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
       // Depth is tested but not stored, so the triangles do not hide one another and the blends
       // pile up in drawing order.
       GXSetZMode(GX_TRUE, GX_LESS, GX_FALSE);
     }},
    {"modulated texture, linear, repeat, projected coordinates",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 64, 32, GX_REPEAT, GX_REPEAT, GX_LINEAR, 3);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
     }},
    {"replaced texture, nearest, odd size, clamp and mirror, alpha test, depth after texturing",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP1, 24, 40, GX_CLAMP, GX_MIRROR, GX_NEAR, 4);
       // Replacing takes the texel alone, so no rasterised colour is routed to the stage.
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
       GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
       // Passes alpha of 100 and more, and also exactly 7: 99 fails and 7 passes. Both halves of
       // the test have to be evaluated and joined.
       GXSetAlphaCompare(GX_GEQUAL, 100, GX_AOP_OR, GX_EQUAL, 7);
       // The depth test has to wait for the alpha test here, otherwise pixels the alpha test drops
       // would still write their depth.
       GXSetZCompLoc(GX_FALSE);
       GXSetZMode(GX_TRUE, GX_GREATER, GX_TRUE);
     }},
    {"decal, linear, mirror and repeat of odd sizes, colour-factor blend",
     [] {
       PositionTexGens();
       // Neither 20 nor 12 is a power of two, so mirroring and repeating need a real remainder and
       // not just a mask of the low bits.
       LoadTexture(GX_TEXMAP0, 20, 12, GX_MIRROR, GX_REPEAT, GX_LINEAR, 5);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_DECAL);
       // Both factors come from the pixel already in the frame, so the result depends on reading
       // it back correctly for each triangle.
       GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_INVDSTALPHA, GX_LO_COPY);
     }},
    {"two stages: modulated texture plus a constant, 16-bit colour and depth",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 64, 64, GX_REPEAT, GX_REPEAT, GX_LINEAR, 6);
       GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
       GXSetNumTevStages(2);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
       GXSetTevKColor(GX_KCOLOR0, {20, 10, 40, 0});
       GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
       // A stage gives d plus the mix of a and b by c. With c zero the mix is a alone, so this
       // adds the constant colour to the previous result.
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
     }},
    {"three stages: two textures, swaps, registers, subtract, bias, scale, no clamp; subtract blend",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 32, 32, GX_REPEAT, GX_CLAMP, GX_LINEAR, 7);
       LoadTexture(GX_TEXMAP2, 16, 8, GX_REPEAT, GX_REPEAT, GX_NEAR, 8);
       GXSetNumChans(2);
       GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
       // The second channel is a constant colour unlike the first one's, so a stage that takes the
       // wrong channel shows up.
       GXSetChanMatColor(GX_COLOR1A1, {10, 250, 128, 60});
       GXSetTevColor(GX_TEVREG0, {90, 30, 200, 180});
       GXSetTevColor(GX_TEVREG1, {0, 255, 20, 0});
       // The table names the source of red, green, blue and alpha in turn: a texel (10, 20, 30,
       // 40) is read as (30, 10, 20, 10).
       GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_RED, GX_CH_GREEN, GX_CH_RED);
       GXSetNumTevStages(3);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       // The first selector is for the rasterised colour and the second for the texel. This stage
       // swaps the texel and the next one the rasterised colour, which turns (10, 250, 128, 60)
       // into (128, 10, 250, 10).
       GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_C0);
       // Without the clamp the result may leave 0..255. With red 90 in the register and a mix of
       // 255 it is (90 - 255 + 128) * 2 = -74, which the next stage then has to read.
       GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_2, GX_FALSE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_RASA, GX_CA_TEXA, GX_CA_A1, GX_CA_A0);
       GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_DIVIDE_2, GX_FALSE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR1A1);
       GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP1, GX_TEV_SWAP0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_RASC, GX_CC_TEXC, GX_CC_C1);
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, GX_FALSE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_APREV, GX_CA_RASA, GX_CA_TEXA, GX_CA_KONST);
       GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_TEVPREV);
       GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_3_8);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_APREV, GX_CC_CPREV, GX_CC_HALF, GX_CC_ONE);
       // The last stage clamps, so the value handed to the blend is back within 0..255.
       GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
       GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       // Subtracting takes the source from the frame's colour and does not use the two factors.
       GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
       // Each pixel passes and stores its depth, so the depth left behind is that of the last
       // triangle drawn over it.
       GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
     }},
    {"perspective view, modulated texture, 8-bit colour, no depth test",
     [] {
       PerspectiveView();
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 128, 64, GX_REPEAT, GX_REPEAT, GX_LINEAR, 9);
       GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_BLEND);
       // With the test switched off the function is not consulted. GX_NEVER makes a mistake plain,
       // since a kernel that did consult it would drop every pixel.
       GXSetZMode(GX_FALSE, GX_NEVER, GX_TRUE);
     }},
    {"mipmapped texture read between levels, perspective view, modulated",
     [] {
       PerspectiveView();
       PositionTexGens();
       // Eight levels take 128 x 128 down to 1 x 1, and the level range of 0 to 7 allows all of
       // them.
       LoadMipTexture(GX_TEXMAP0, 128, 128, 8, GX_REPEAT, GX_REPEAT, GX_LIN_MIP_LIN, GX_LINEAR, 0, 7, 0, 12);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
     }},
    {"two stages: nearest level of a biased, clamped mipmap chain of odd size, then a texture of level 0",
     [] {
       PositionTexGens();
       // The bias is added before the range is applied: a computed level of 0.1 becomes 0.8 and is
       // raised to 1, and 3.5 becomes 4.2 and is lowered to 3. Levels 0 and 4 of the chain are
       // therefore not read.
       LoadMipTexture(GX_TEXMAP1, 96, 40, 5, GX_MIRROR, GX_CLAMP, GX_NEAR_MIP_NEAR, GX_NEAR, 1, 3, 0.7f, 13);
       LoadTexture(GX_TEXMAP2, 16, 16, GX_REPEAT, GX_REPEAT, GX_LINEAR, 14);
       GXSetNumTevStages(2);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP2, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE1, GX_MODULATE);
       // Has to follow GXSetTevOp, which sets the inputs itself. With a and d zero the stage
       // multiplies the previous colour by the texel.
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
       GXSetZCompLoc(GX_FALSE);
     }},
    {"no mipmaps, linear when minifying and nearest when magnifying",
     [] {
       PerspectiveView();
       PositionTexGens();
       // One level, but different filters: the kernel still has to work out whether a pixel
       // minifies or magnifies in order to choose.
       LoadMipTexture(GX_TEXMAP0, 64, 32, 1, GX_REPEAT, GX_MIRROR, GX_LINEAR, GX_NEAR, 0, 0, 0, 15);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_DECAL);
     }},
    {"three stages, the middle one adding stage 0's alpha where the texel's alpha is greater than the rasterised "
     "one (bias and scale set, and ignored); alpha test and blend",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 64, 32, GX_REPEAT, GX_REPEAT, GX_LINEAR, 21);
       LoadTexture(GX_TEXMAP1, 32, 32, GX_REPEAT, GX_MIRROR, GX_NEAR, 22);
       GXSetNumTevStages(3);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       // A compare gives d plus c where a is greater than b, and d alone elsewhere. A texel alpha
       // of 200 against a rasterised 100 with 50 from stage 0 gives the constant plus 50; a texel
       // alpha of 100 gives just the constant.
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_TEXA, GX_CA_RASA, GX_CA_APREV, GX_CA_KONST);
       GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_3_8);
       GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_COMP_A8_GT, GX_TB_ADDHALF, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
       GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       // Alpha of 40 itself fails and 41 passes; the second half is true for each pixel.
       GXSetAlphaCompare(GX_GREATER, 40, GX_AOP_AND, GX_ALWAYS, 0);
       GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
     }},
    {"four stages: alpha equal to a saturated constant, unclamped, then greater-than adding that alpha out of range",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 32, 32, GX_REPEAT, GX_REPEAT, GX_LINEAR, 23);
       GXSetTevColor(GX_TEVREG0, {0, 0, 0, 200});
       GXSetNumTevStages(4);
       // Stage 0 saturates most texels' alpha, so the equality holds often and fails often.
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
       GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
       // Scaled by 4, alpha from 64 up ends at 255, which is 192 of the 256 possible values.
       GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_APREV, GX_CA_KONST, GX_CA_RASA, GX_CA_A0);
       // Selects the full constant, 255, the value that stage 0 saturates to.
       GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_1);
       // Operation 15 is the equality that belongs to GX_TEV_COMP_A8_GT. Where stage 0's alpha is
       // 255, the rasterised alpha is added to the register's 200, so 100 gives 300, and nothing
       // clamps it.
       GXSetTevAlphaOp(GX_TEVSTAGE1, static_cast<GXTevOp>(15), GX_TB_SUBHALF, GX_CS_DIVIDE_2, GX_FALSE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
       // The inputs a, b and c take only the low 8 bits of a register, so a previous alpha of 300
       // is read here as 44, both as the value compared and as the one added.
       GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_TEXA, GX_CA_APREV, GX_CA_APREV, GX_CA_RASA);
       GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_COMP_A8_GT, GX_TB_ZERO, GX_CS_SCALE_4, GX_FALSE, GX_TEVPREV);
       GXSetTevOrder(kStage3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(kStage3, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
       GXSetTevAlphaIn(kStage3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       GXSetAlphaUpdate(GX_TRUE);
       // RGBA6 keeps alpha in the frame, so the alpha the stages worked out is part of the
       // comparison, in 6 bits.
       GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
     }},
    {"colour compares of one, two and three channels and channel by channel, alpha comparing the colour inputs",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 16, 16, GX_REPEAT, GX_REPEAT, GX_NEAR, 24);
       LoadTexture(GX_TEXMAP1, 32, 16, GX_CLAMP, GX_REPEAT, GX_LINEAR, 25);
       GXSetTevColor(GX_TEVREG0, {30, 60, 90, 120});
       GXSetNumTevStages(4);
       // Stage 0 saturates most channels, so the packed equalities hold often.
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
       // A channel of 64 or more becomes 255.
       GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
       GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_RASC, GX_CC_RASC, GX_CC_C0);
       // Only the red of the two inputs is compared, and that one answer decides for all three
       // channels whether the rasterised colour is added to the register.
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_COMP_R8_GT, GX_TB_ADDHALF, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA, GX_CA_APREV);
       // The alpha combiner compares the stage's colour inputs a and b here, as 24-bit numbers
       // with blue on top: (255, 255, 1) is less than (0, 0, 2). Only c and d come from the alpha
       // inputs.
       GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_COMP_BGR24_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_CPREV, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
       // True where red and green of the previous colour are both 255; blue has no say.
       GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_COMP_GR16_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA, GX_CA_APREV);
       GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_COMP_R8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(kStage3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(kStage3, GX_CC_CPREV, GX_CC_HALF, GX_CC_RASC, GX_CC_CPREV);
       // Each channel is compared for itself against one half, so a pixel may take the rasterised
       // colour in one channel and not in another.
       GXSetTevColorOp(kStage3, GX_TEV_COMP_RGB8_GT, GX_TB_SUBHALF, GX_CS_DIVIDE_2, GX_FALSE, GX_TEVPREV);
       GXSetTevAlphaIn(kStage3, GX_CA_APREV, GX_CA_RASA, GX_CA_RASA, GX_CA_APREV);
       GXSetTevAlphaOp(kStage3, GX_TEV_COMP_A8_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
     }},
    {"the other colour compares, an alpha compare of two colour channels, and an operation between subtract and "
     "the compares",
     [] {
       PositionTexGens();
       LoadTexture(GX_TEXMAP0, 16, 16, GX_REPEAT, GX_REPEAT, GX_NEAR, 26);
       GXSetNumTevStages(4);
       GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
       GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_ONE, GX_CC_RASC, GX_CC_ZERO);
       // True only where all three channels of the previous colour are 255, which the saturation
       // in stage 0 makes common.
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_COMP_BGR24_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA, GX_CA_APREV);
       GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_COMP_GR16_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_RASC, GX_CC_CPREV, GX_CC_RASA, GX_CC_CPREV);
       // Green is the high byte: red 200 with green 10 is 2760 and red 5 with green 11 is 2821, so
       // the second is greater in spite of its red.
       GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_COMP_GR16_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA, GX_CA_APREV);
       // Operation 5 lies between subtract and the first compare. The general path defines what it
       // gives, and the kernels have to follow it.
       GXSetTevAlphaOp(GX_TEVSTAGE2, static_cast<GXTevOp>(5), GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(kStage3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(kStage3, GX_CC_CPREV, GX_CC_RASC, GX_CC_HALF, GX_CC_CPREV);
       GXSetTevColorOp(kStage3, GX_TEV_COMP_R8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(kStage3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       GXSetTevAlphaOp(kStage3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
     }},
    {"perspective view, depth less-equal, colour not written, alpha written",
     [] {
       PerspectiveView();
       // With colour masked, the colour bytes have to stay as the reset left them, while alpha and
       // depth may change.
       GXSetColorUpdate(GX_FALSE);
       GXSetAlphaUpdate(GX_TRUE);
       // XNOR passes where both halves agree. The second is false, so a pixel passes where alpha
       // is not below 200: 199 is dropped and 200 is kept.
       GXSetAlphaCompare(GX_LESS, 200, GX_AOP_XNOR, GX_NEVER, 0);
     }},
};

// The kernels to force one at a time. GXHostSetPixelPath returns false for a path that can't be
// had here, and the tests then skip it. The general path is absent because it is the reference.
const GXHostPixelPath kSpanPaths[] = {GXHostPixelPath::kBase, GXHostPixelPath::kSse41, GXHostPixelPath::kAvx2};

const char* PathName(GXHostPixelPath path) {
  switch (path) {
    case GXHostPixelPath::kBase:
      return "baseline";
    case GXHostPixelPath::kSse41:
      return "SSE4.1";
    case GXHostPixelPath::kAvx2:
      return "AVX2";
    default:
      return "general";
  }
}

// Random triangles of every size, from slivers and specks to ones wider than a tile, some
// reaching past the frame, under a state; the frame, every depth and the counters after them.
std::vector<u8> RandomScene(const SpanState& st, u32 seed, int threads) {
  // Starting from a full reset makes the result depend on the state, the seed and the selected
  // path, and not on the scene before. The path itself is the caller's to choose beforehand.
  ResetFrame({30, 40, 50, 200}, kSpanW, kSpanH);
  GXHostSetThreads(threads);
  st.set();
  // Has to come after `set`, which may load textures and so move the sequence. This way a seed
  // gives the same triangles under each state.
  g_seed = seed;
  for (int i = 0; i < 250; ++i) {
    // Of the 250 triangles 50 are large, 50 are specks and 150 are in between.
    const f32 size = i % 5 == 0 ? Rnd(100, 300) : i % 5 == 1 ? Rnd(0.2f, 3) : Rnd(4, 80);
    const f32 x = Rnd(-40, kSpanW + 20), y = Rnd(-40, kSpanH + 20);
    std::vector<Vtx> v;
    for (int k = 0; k < 3; ++k) {
      // The braces fix the order of the calls here too: x, y, depth, then the four colour bytes.
      // The depth is negated because the view looks along negative z.
      v.push_back({x + Rnd(0, size), y + Rnd(0, size), -Rnd(0, 1), RndByte(), RndByte(), RndByte(), RndByte()});
    }
    Draw(GX_TRIANGLES, v);
  }
  std::vector<u8> out = ReadFrame();
  for (u32 y = 0; y < kSpanH; ++y) {
    for (u32 x = 0; x < kSpanW; ++x) {
      const u32 z = Depth(x, y);
      // The depth is stored as three bytes, lowest first: 0x123456 becomes 56, 34, 12.
      out.insert(out.end(), {static_cast<u8>(z), static_cast<u8>(z >> 8), static_cast<u8>(z >> 16)});
    }
  }
  const PixCounts c = ReadPixCounts();
  // Three bytes are enough for a counter: 250 triangles over 256 * 160 pixels are at most 10240000
  // pixels, below 2^24.
  for (u32 n : {c.topIn, c.topOut, c.bottomIn, c.bottomOut}) {
    out.insert(out.end(), {static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16)});
  }
  // The thread count is global, so a scene drawn on several threads must not leave it set for the
  // next one.
  GXHostSetThreads(1);
  return out;
}

// Where two results of RandomScene first differ ("" when they are the same).
std::string FirstDifference(const std::vector<u8>& got, const std::vector<u8>& want) {
  // The loop below indexes both vectors by the size of the first, so unequal sizes have to end
  // here.
  if (got.size() != want.size()) return "sizes differ";
  // The layout RandomScene writes: 163840 bytes of colour, 122880 of depth and 12 of counters. The
  // two functions have to change together.
  const size_t colour = size_t{kSpanW} * kSpanH * 4, depth = size_t{kSpanW} * kSpanH * 3;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    const std::string values = ": " + std::to_string(got[i]) + " against " + std::to_string(want[i]);
    if (i < colour) {
      // Byte 1030 is pixel 257, which is (1, 1), channel 2.
      return "colour of pixel (" + std::to_string(i / 4 % kSpanW) + ", " + std::to_string(i / 4 / kSpanW) +
             ") channel " + std::to_string(i % 4) + values;
    }
    if (i < colour + depth) {
      const size_t px = (i - colour) / 3;
      // The values printed are those of the one byte that differs, not the whole depth.
      return "depth of pixel (" + std::to_string(px % kSpanW) + ", " + std::to_string(px / kSpanW) + ")" + values;
    }
    // Numbered 0 to 3 in the order RandomScene writes them: top in, top out, bottom in, bottom
    // out.
    return "counter " + std::to_string((i - colour - depth) / 3) + values;
  }
  return "";
}

class SpanPaths : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so a forced path does not carry over into the
  // tests that follow.
  void TearDown() override { GXHostSetPixelPath(GXHostPixelPath::kWidest); }
};

// Draws the reference once for each state and seed, then holds each available kernel against it,
// and lastly the widest path on several threads.
TEST_F(SpanPaths, RandomTrianglesGiveTheGeneralPathsFrameDepthAndCounts) {
  for (const SpanState& st : kSpanStates) {
    for (u32 seed : {11u, 4321u}) {
      ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kGeneral));
      // The count must stand still during the reference scene. If the general path used the
      // kernels, they would be compared with themselves.
      const u64 before = gxi::SpanRectsDrawn();
      const std::vector<u8> general = RandomScene(st, seed, 1);
      EXPECT_EQ(gxi::SpanRectsDrawn(), before) << st.name;
      for (GXHostPixelPath path : kSpanPaths) {
        if (!GXHostSetPixelPath(path)) continue;
        // Taken anew for each path, as the count keeps growing over the whole run.
        const u64 spans = gxi::SpanRectsDrawn();
        EXPECT_EQ(FirstDifference(RandomScene(st, seed, 1), general), "")
            << st.name << ", " << PathName(path) << ", seed " << seed;
        // The comparison means something only when the state took the span kernels.
        EXPECT_GT(gxi::SpanRectsDrawn(), spans + 100) << st.name << ", " << PathName(path);
      }
      // Five threads share the tiles, yet the bytes must equal those of one thread: overlapping
      // triangles have to blend in drawing order and the counters have to add up.
      ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kWidest));
      EXPECT_EQ(FirstDifference(RandomScene(st, seed, 5), general), "")
          << st.name << ", tiles on 5 threads, seed " << seed;
    }
  }
}

// Stage i reads texture coordinate `coord` of `map` (or nothing) and colour channel 0; its colour
// and alpha combiners take these inputs, add, and clamp or not.
void CompiledStage(GXTevStageID i, GXTexCoordID coord, GXTexMapID map, const GXTevColorArg (&c)[4],
                   const GXTevAlphaArg (&a)[4], GXBool clamp = GX_TRUE) {
  GXSetTevOrder(i, coord, map, GX_COLOR0A0);
  GXSetTevColorIn(i, c[0], c[1], c[2], c[3]);
  // The operation is set in full each time, so nothing is left over from GXSetTevOp. A caller that
  // wants a bias, a subtraction or a compare sets it after this call, or it would be overwritten.
  GXSetTevColorOp(i, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, clamp, GX_TEVPREV);
  GXSetTevAlphaIn(i, a[0], a[1], a[2], a[3]);
  GXSetTevAlphaOp(i, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, clamp, GX_TEVPREV);
}

// The coordinates and two maps the compiled states share: map 0 linear and repeated, map 1
// nearest, clamped in s and mirrored in t.
void CompiledTextures() {
  PositionTexGens();
  LoadTexture(GX_TEXMAP0, 64, 32, GX_REPEAT, GX_REPEAT, GX_LINEAR, 31);
  LoadTexture(GX_TEXMAP1, 24, 40, GX_CLAMP, GX_MIRROR, GX_NEAR, 32);
}

// The forms a program's stages were compiled to: per stage the colour's and the alpha's (Pass,
// Mul, Add, Lerp, General, Compare), each followed by * when it masks its inputs.
std::string CompiledForms(const gxi::SpanProgram& p) {
  std::string out;
  for (int i = 0; i < p.numStages; ++i) {
    if (i > 0) out += ' ';
    for (const gxi::SpanCombiner& op : p.stage[i].op) {
      // The form's number indexes the letters, so their order has to match the numbering of the
      // forms, and a new form needs a letter of its own. A masked form 1 is written M*.
      out += "PMALGC"[op.form];
      if (op.maskInputs) out += '*';
    }
  }
  return out;
}

// A state together with what it is expected to compile to. `forms` is written as CompiledForms
// prints it, stages parted by a space: "MM AP" is two products, then a sum for colour and a pass
// for alpha.
struct CompiledState {
  SpanState state;
  int shape;  // the kernel of its own the stages get; -1: the compiled sequence
  const char* forms;
};

// Every form the combiners compile to, with and without masking, in every shape with a kernel of
// its own and in the general sequence.
const CompiledState kCompiledStates[] = {
    {{"a texture modulated by the rasterised colour",
      [] {
        CompiledTextures();
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                      {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
      }},
     0,
     "MM"},
    {{"a texture alone, nearest, clamp and mirror",
      [] {
        CompiledTextures();
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
      }},
     1,
     "PP"},
    {{"the rasterised colour passed through, a texture read but not used",
      [] {
        CompiledTextures();
        // With c zero for colour, and a and b zero for alpha, only d counts. Both combiners become
        // passes, and the stage shares shape 1 with the plain texture although a texel is looked
        // up.
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_ZERO, GX_CC_RASC},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA});
      }},
     1,
     "PP"},
    {{"modulated, then a constant colour added",
      [] {
        CompiledTextures();
        GXSetNumTevStages(2);
        GXSetTevKColor(GX_KCOLOR0, {120, 10, 200, 0});
        GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                      {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
        // For colour b and c are zero, leaving a + d, a sum; for alpha only d is left, a pass.
        // Hence AP.
        CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                      {GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
      }},
     2,
     "MM AP"},
    {{"two textures multiplied",
      [] {
        CompiledTextures();
        GXSetNumTevStages(2);
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                      {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
        // Stage 0 clamps, so its result fits in a byte and the second product needs no mask.
        CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO},
                      {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO});
      }},
     3,
     "MM MM"},
    {{"a texture, then modulated by the rasterised colour",
      [] {
        CompiledTextures();
        GXSetNumTevStages(2);
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
        CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO},
                      {GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO});
      }},
     4,
     "PP MM"},
    {{"a lerp, sums of a and of b, a pass and the general form, in sequence",
      [] {
        CompiledTextures();
        GXSetNumTevStages(3);
        GXSetTevColor(GX_TEVREG0, {40, 220, 90, 10});
        // A constant of 255 as c takes the mix all the way to b, yet the form is still a lerp: the
        // alpha is the texel's plus the register's 10.
        GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_C0},
                      {GX_CA_RASA, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0});
        CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, {GX_CC_CPREV, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
        CompiledStage(GX_TEVSTAGE2, GX_TEXCOORD1, GX_TEXMAP1, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_HALF, GX_CC_ZERO},
                      {GX_CA_APREV, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
        // Set after CompiledStage, which would put the plain addition back. The bias here and the
        // subtraction and scale of the alpha turn what would be lerps into the general form.
        GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
      }},
     -1,
     "LA AP GG"},
    {{"results outside 0..255 read again: masked product, sum, pass and lerp",
      [] {
        CompiledTextures();
        GXSetNumTevStages(4);
        // Each input is a texel or a rasterised colour and fits in a byte, so nothing is masked
        // yet. The unclamped result can reach 255 + 255 = 510.
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_TEXC, GX_CC_RASC, GX_CC_TEXA, GX_CC_TEXC},
                      {GX_CA_TEXA, GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA}, GX_FALSE);
        // Reads the unclamped results again, hence the masks: 300 counts as 44. The product then
        // fits in a byte again, while the sum for alpha can reach 510.
        CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO},
                      {GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA}, GX_FALSE);
        // With c zero the previous result drops out and both combiners pass d. The expected forms
        // still mark the alpha as masked, as it names the sum from stage 1 among its inputs.
        CompiledStage(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_ZERO, GX_CC_RASC},
                      {GX_CA_ZERO, GX_CA_APREV, GX_CA_ZERO, GX_CA_RASA}, GX_FALSE);
        CompiledStage(kStage3, GX_TEXCOORD1, GX_TEXMAP1, {GX_CC_CPREV, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO},
                      {GX_CA_APREV, GX_CA_RASA, GX_CA_TEXA, GX_CA_ZERO});
      }},
     -1,
     "LL M*A* PP* L*L*"},
    {{"one unclamped lerp: the frame clamps its result",
      [] {
        CompiledTextures();
        // There is no earlier stage to read, so no mask is expected. A single lerp has no kernel
        // of its own and runs as the compiled sequence.
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_TEXC, GX_CC_RASC, GX_CC_TEXA, GX_CC_TEXC},
                      {GX_CA_TEXA, GX_CA_RASA, GX_CA_TEXA, GX_CA_TEXA}, GX_FALSE);
      }},
     -1,
     "LL"},
    {{"colour and alpha compares after an unclamped stage",
      [] {
        CompiledTextures();
        GXSetNumTevStages(2);
        CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_TEXC, GX_CC_RASC, GX_CC_TEXA, GX_CC_TEXC},
                      {GX_CA_TEXA, GX_CA_RASA, GX_CA_TEXA, GX_CA_TEXA}, GX_FALSE);
        CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                      {GX_CA_APREV, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
        // Replaces the addition CompiledStage has just set. The previous result is masked before
        // it is compared, so an unclamped 300 counts as 44 against the texel.
        GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_COMP_RGB8_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE1, static_cast<GXTevOp>(15), GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
      }},
     -1,
     "LL C*C*"},
};

// Checks first that each state compiles to the expected shape and forms, then that the kernels
// draw it as the general path does. Without the first check a state could slip into another form
// and leave its own untested.
TEST_F(SpanPaths, EveryCompiledFormAndShapeGivesTheGeneralPathsFrame) {
  for (const CompiledState& cs : kCompiledStates) {
    ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kGeneral));
    const std::vector<u8> general = RandomScene(cs.state, 77, 1);
    // The state the scene was drawn with, compiled as the kernels would run it.
    const gxi::DrawState* ds = gxi::CurrentDrawState();
    // The program is there even though the general path drew the scene. ASSERT stops the test
    // before the pointer is used.
    ASSERT_NE(ds->span, nullptr) << cs.state.name;
    EXPECT_EQ(ds->span->shape, cs.shape) << cs.state.name;
    EXPECT_EQ(CompiledForms(*ds->span), cs.forms) << cs.state.name;
    for (GXHostPixelPath path : kSpanPaths) {
      if (!GXHostSetPixelPath(path)) continue;
      const u64 spans = gxi::SpanRectsDrawn();
      EXPECT_EQ(FirstDifference(RandomScene(cs.state, 77, 1), general), "") << cs.state.name << ", " << PathName(path);
      EXPECT_GT(gxi::SpanRectsDrawn(), spans + 100) << cs.state.name << ", " << PathName(path);
    }
  }
}

// Fog of a type between depths 0.1 and 0.9 of an orthographic view or eye distances 60 and 500
// of a perspective one (near 50, far 1000), red-violet, over a texture modulated by the colour;
// range-adjusted when asked, by factors that grow fast away from the centre column.
void SpanFogOver(GXFogType type, bool rangeAdj) {
  PositionTexGens();
  LoadTexture(GX_TEXMAP0, 64, 32, GX_REPEAT, GX_REPEAT, GX_LINEAR, 51);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  // The orthographic types are numbered above the perspective ones, each being its perspective
  // counterpart plus 8, so one comparison tells them apart. GX_FOG_NONE takes the other branch.
  if (type >= GX_FOG_ORTHO_LIN) {
    GXSetFog(type, 0.1f, 0.9f, 0.0f, 1.0f, {250, 20, 120, 0});
  } else {
    GXSetFog(type, 60.0f, 500.0f, 50.0f, 1000.0f, {250, 20, 120, 0});
  }
  GXFogAdjTable table;
  // The factors have 8 fractional bits: 256 is 1.0, and the last, 256 + 45 * 9 = 661, is about
  // 2.58.
  for (u16 i = 0; i < 10; ++i) table.r[i] = static_cast<u16>(256 + 45 * i);
  // The centre is column 121 and not 128, so the left and right halves are not mirror images and a
  // wrong centre or side shows in the pixels.
  GXSetFogRangeAdj(rangeAdj ? GX_TRUE : GX_FALSE, kSpanW / 2 - 7, &table);
}

// Stages 0 .. n-1: a texture modulated by the colour, then each stage a lerp from the result
// toward a texture (the two maps and coordinates in turn) by the rasterised colour, the last
// adding a constant.
void SpanManyStages(int n) {
  // Loads both maps and sets their coordinates before any stage names them. n has to lie between 1
  // and 16, the stages GX has.
  CompiledTextures();
  GXSetNumTevStages(static_cast<u8>(n));
  GXSetTevKColor(GX_KCOLOR1, {30, 5, 60, 20});
  CompiledStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
  for (int i = 1; i < n; ++i) {
    const auto stage = static_cast<GXTevStageID>(i);
    const bool odd = i % 2 == 1;
    // Only the last stage adds the constant: with n = 8 that is stage 7, while stages 1 to 6 add
    // zero.
    const GXTevColorArg d = i + 1 == n ? GX_CC_KONST : GX_CC_ZERO;
    CompiledStage(stage, odd ? GX_TEXCOORD1 : GX_TEXCOORD0, odd ? GX_TEXMAP1 : GX_TEXMAP0,
                  {GX_CC_CPREV, GX_CC_TEXC, GX_CC_RASC, d}, {GX_CA_APREV, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
    // Selected for each stage, though it matters only where d reads the constant.
    GXSetTevKColorSel(stage, GX_TEV_KCSEL_K1);
  }
}

// The pixel operations that follow the stages and most states leave out: fog of every type
// with and without range adjustment, a depth texture in each format, and programs of many stages.
TEST_F(SpanPaths, FogDepthTexturesAndManyStagesGiveTheGeneralPathsFrame) {
  const SpanState kStates[] = {
      {"orthographic linear fog", [] { SpanFogOver(GX_FOG_ORTHO_LIN, false); }},
      {"orthographic linear fog, range-adjusted, alpha blend",
       [] {
         SpanFogOver(GX_FOG_ORTHO_LIN, true);
         GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
       }},
      {"perspective linear fog", [] { SpanFogOver(GX_FOG_PERSP_LIN, false); }},
      {"perspective linear fog, range-adjusted, depth after texturing",
       [] {
         // SpanFogOver supplies the base, and whatever an entry adds comes after it.
         SpanFogOver(GX_FOG_PERSP_LIN, true);
         GXSetZCompLoc(GX_FALSE);
       }},
      {"perspective exponential fog, range-adjusted", [] { SpanFogOver(GX_FOG_PERSP_EXP, true); }},
      {"orthographic exponential fog, subtract blend",
       [] {
         // The orthographic exponential type is formed from the perspective one by adding 8; the
         // entries below do the same for the other curves.
         SpanFogOver(static_cast<GXFogType>(GX_FOG_PERSP_EXP + 8), false);
         GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
       }},
      {"perspective squared exponential fog", [] { SpanFogOver(GX_FOG_PERSP_EXP2, false); }},
      {"orthographic squared exponential fog, range-adjusted",
       [] { SpanFogOver(static_cast<GXFogType>(GX_FOG_PERSP_EXP2 + 8), true); }},
      {"perspective reverse exponential fog, 16-bit colour and depth",
       [] {
         SpanFogOver(GX_FOG_PERSP_REVEXP, false);
         GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
       }},
      {"orthographic reverse exponential fog",
       [] { SpanFogOver(static_cast<GXFogType>(GX_FOG_PERSP_REVEXP + 8), false); }},
      {"perspective reverse squared exponential fog, range-adjusted, alpha test",
       [] {
         SpanFogOver(GX_FOG_PERSP_REVEXP2, true);
         GXSetAlphaCompare(GX_GEQUAL, 90, GX_AOP_AND, GX_ALWAYS, 0);
       }},
      {"orthographic reverse squared exponential fog, two stages",
       [] {
         SpanFogOver(static_cast<GXFogType>(GX_FOG_PERSP_REVEXP2 + 8), false);
         GXSetNumTevStages(2);
         CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                       {GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                       {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
       }},
      {"a fog type without a curve", [] { SpanFogOver(static_cast<GXFogType>(11), true); }},
      {"depth texture replacing the depth, 24 bits",
       [] {
         PositionTexGens();
         LoadTexture(GX_TEXMAP0, 32, 16, GX_REPEAT, GX_REPEAT, GX_NEAR, 52);
         GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
         GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
         GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
       }},
      {"depth texture read through a texture swap (the depth takes the texel before it)",
       [] {
         PositionTexGens();
         LoadTexture(GX_TEXMAP0, 32, 16, GX_REPEAT, GX_REPEAT, GX_NEAR, 52);
         GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
         GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
         GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_RED, GX_CH_GREEN, GX_CH_RED);
         // The swap applies to the texel the combiners read. The depth must come from the texel as
         // it was before the swap, so a kernel may not keep only the swapped one.
         GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
         GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
       }},
      {"depth texture of 16 bits added with a bias, 16-bit depth, depth before texturing asked, fog",
       [] {
         SpanFogOver(GX_FOG_PERSP_EXP, false);
         GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
         GXSetZTexture(GX_ZT_ADD, GX_TF_Z16, 0x1234);
         GXSetZMode(GX_TRUE, GX_GREATER, GX_TRUE);
       }},
      {"depth texture of 8 bits added with a bias, the last stage reading no texture, alpha blend",
       [] {
         // Asks for no fog and uses the helper only for its modulated texture.
         SpanFogOver(GX_FOG_NONE, false);
         GXSetNumTevStages(2);
         CompiledStage(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                       {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                       {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
         // The bias of 0x30000 is far above the 0..255 an 8-bit texel can add, so it acts on the
         // upper bits of the 24-bit depth.
         GXSetZTexture(GX_ZT_ADD, GX_TF_Z8, 0x30000);
         GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
       }},
      {"eight stages", [] { SpanManyStages(8); }},
      {"sixteen stages, range-adjusted fog",
       [] {
         SpanManyStages(16);
         // The fog is set directly, as SpanFogOver would put stage 0 and map 0 back to its own
         // texture.
         GXSetFog(GX_FOG_ORTHO_LIN, 0.1f, 0.9f, 0.0f, 1.0f, {250, 20, 120, 0});
         GXFogAdjTable table;
         for (u16 i = 0; i < 10; ++i) table.r[i] = static_cast<u16>(256 + 45 * i);
         GXSetFogRangeAdj(GX_TRUE, kSpanW / 2, &table);
       }},
  };
  for (const SpanState& st : kStates) {
    ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kGeneral));
    const std::vector<u8> general = RandomScene(st, 91, 1);
    // Each of these states, fog and depth textures included, has to compile to a span program
    // before the kernels are tried.
    ASSERT_NE(gxi::CurrentDrawState()->span, nullptr) << st.name;
    for (GXHostPixelPath path : kSpanPaths) {
      if (!GXHostSetPixelPath(path)) continue;
      const u64 spans = gxi::SpanRectsDrawn();
      EXPECT_EQ(FirstDifference(RandomScene(st, 91, 1), general), "") << st.name << ", " << PathName(path);
      EXPECT_GT(gxi::SpanRectsDrawn(), spans + 100) << st.name << ", " << PathName(path);
    }
  }
}

// Texture coordinates s = sx * x + s0 and t = ty * y + t0 from the position, read through a
// 64 x 32 texture of map 0 with the filter given, modulated.
void EdgeCoordinates(f32 sx, f32 s0, f32 ty, f32 t0, GXTexFilter filter) {
  // The 2x4 load takes the first two rows, so s depends on x alone and t on y alone, and there is
  // no divide by q. A case can thus place each coordinate exactly where it wants it.
  Mtx m = {{sx, 0, 0, s0}, {0, ty, 0, t0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0);
  LoadTexture(GX_TEXMAP0, 64, 32, GX_REPEAT, GX_REPEAT, filter, 41);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
}

TEST_F(SpanPaths, TexelCoordinatesAtTheEdgesOfSinglePrecisionGiveTheGeneralPathsFrame) {
  // The tiny cases have t = 1e-25 * y - 8e-24, which changes sign at y = 80, the middle of the
  // frame. For the half-texel case s = x / 128 over 64 texels is half a texel per pixel.
  const SpanState kEdges[] = {
      // Across the texture in s, so that the rows either side of t = 0 differ from pixel to pixel.
      {"t within 1e-22 of zero, both signs, linear", [] { EdgeCoordinates(1 / 50.0f, 0, 1e-25f, -8e-24f, GX_LINEAR); }},
      {"t within 1e-22 of zero, both signs, nearest", [] { EdgeCoordinates(1 / 50.0f, 0, 1e-25f, -8e-24f, GX_NEAR); }},
      {"coordinates on half and quarter texels", [] { EdgeCoordinates(1 / 128.0f, 0, -1 / 64.0f, 0.25f, GX_LINEAR); }},
      {"coordinates of some 2^28 texel steps, either sign",
       [] { EdgeCoordinates(0.37f, 60000.0f, 0.01f, -100000.0f, GX_LINEAR); }},
      {"coordinates past 2^30 texel steps and past the clamp",
       [] { EdgeCoordinates(0.001f, 1e5f, 3.0f, -3e12f, GX_LINEAR); }},
      {"coordinates past 2^30 texel steps, nearest", [] { EdgeCoordinates(0.001f, -1e5f, 1.0f, 2e6f, GX_NEAR); }},
  };
  for (const SpanState& st : kEdges) {
    ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kGeneral));
    const std::vector<u8> general = RandomScene(st, 5, 1);
    for (GXHostPixelPath path : kSpanPaths) {
      if (!GXHostSetPixelPath(path)) continue;
      const u64 spans = gxi::SpanRectsDrawn();
      EXPECT_EQ(FirstDifference(RandomScene(st, 5, 1), general), "") << st.name << ", " << PathName(path);
      // One rectangle is enough here, where the other tests ask for more than 100.
      EXPECT_GT(gxi::SpanRectsDrawn(), spans) << st.name << ", " << PathName(path) << ": the span kernel drew";
    }
  }
}

// The opposite check: the frame must still be right, and the count of span rectangles must not
// move. A state the kernels learn to draw will fail here and belongs in the table of covered
// states from then on.
TEST_F(SpanPaths, StatesTheKernelsDoNotCoverTakeTheGeneralPath) {
  const SpanState kOthers[] = {
      {"logic operation", [] { GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_XOR); }},
      {"a stage writing a register",
       [] { GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG1); }},
  };
  for (const SpanState& st : kOthers) {
    ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kGeneral));
    const std::vector<u8> general = RandomScene(st, 99, 1);
    // The widest path is free to pick a kernel, so an unchanged count shows that the state itself
    // was turned away.
    ASSERT_TRUE(GXHostSetPixelPath(GXHostPixelPath::kWidest));
    const u64 before = gxi::SpanRectsDrawn();
    EXPECT_EQ(FirstDifference(RandomScene(st, 99, 1), general), "") << st.name;
    EXPECT_EQ(gxi::SpanRectsDrawn(), before) << st.name;
  }
}

}  // namespace
