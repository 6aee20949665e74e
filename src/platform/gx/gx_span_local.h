#pragma once
// Spans of pixels drawn eight at a time: the pixel pipeline specialised for the states most
// drawing uses (flat or Gouraud colour, up to sixteen texture-environment stages of the
// add/subtract or the compare form reading direct texture maps, of level 0 eight at a time or of any level
// pixel by pixel, a depth texture, any depth test and update, fog, no blending, blending by factors or
// subtraction). A draw snapshot whose
// state fits gets a program, prepared once, and kernels picked by its state key; the rest goes through the general
// per-pixel path. Both give the same pixels, depth and counters.
//
// The kernels are built once per instruction set (the baseline, SSE4.1 and AVX2) from one
// source, and the widest the processor has is used unless the host asks for another.

#include <memory>

#include "platform/gx/gx_local.h"

namespace gxi {

constexpr int kSpanLanes = 8;
constexpr int kMaxSpanStages = 16;
constexpr int kMaxSpanConsts = 48;
constexpr int kMaxSpanLevels = 13;  // a 4096-texel side halved down to 1

// How pixels reach the frame buffer; the span paths fall back to the general one for states
// they do not cover.
enum SpanPath : int { kPathGeneral, kPathBase, kPathSse41, kPathAvx2, kPathCount };

// Where a stage input's channel comes from: a constant (an index into the program's
// constants), the previous stage's result, the stage's texel or a rasterised colour (channel,
// or 4 * colour + channel).
enum SpanSource : u8 { kSrcConst, kSrcPrev, kSrcTex, kSrcRas };

struct SpanOperand {
  u8 source = kSrcConst;
  u8 index = 0;
};

// What a comparing combiner compares: channel 0 (R8), channels 1-0 or 2-1-0 as one number
// (GR16, BGR24), each channel on its own (RGB8) or the alpha inputs (A8).
enum SpanCompare : u8 {
  kCmpNone,
  kCmpR8Gt,
  kCmpR8Eq,
  kCmpGr16Gt,
  kCmpGr16Eq,
  kCmpBgr24Gt,
  kCmpBgr24Eq,
  kCmpRgb8Gt,
  kCmpRgb8Eq,
  kCmpA8Gt,
  kCmpA8Eq,
};

// How a combiner's arithmetic is done, chosen once per state from its inputs and settings so
// that each pixel does only the work that can change its result. Every form gives what the
// general lerp with bias, scale and clamp gives for the inputs it is chosen for.
enum SpanForm : u8 {
  kFormPass,     // d alone: a is zero and so is b or c; no bias or scale
  kFormMul,      // b * c: a and d are zero; no bias, scale or subtraction
  kFormAdd,      // d + a (c zero) or d + b (c full); no bias, scale or subtraction
  kFormLerp,     // d + lerp(a, b, c); no bias, scale or subtraction
  kFormGeneral,  // d +- lerp(a, b, c), with bias and scale
  kFormCompare,  // d + (a op b ? c : 0)
  kFormCount
};

struct SpanCombiner {
  u8 form = kFormGeneral;
  u8 addend = 0;            // kFormAdd: the input added to d (0: a, 1: b)
  bool maskInputs = false;  // a, b or c may lie outside 0..255 (a previous result not clamped)
  u8 compare = kCmpNone;    // set: d + (a op b ? c : 0), without bias or scale
  s32 sign = 1;             // -1 for a subtraction
  s32 bias256 = 0;          // the bias, times 256
  s32 scale = 1;            // 1, 2 or 4
  bool halve = false;
  bool clamp = true;
};

// Level 0 of a decoded texture and how a stage reads it.
struct SpanTexture {
  const u8* rgba = nullptr;  // null: the stage reads transparent black
  s32 width = 0, height = 0;
  u32 wrapS = GX_REPEAT, wrapT = GX_REPEAT;
  bool linear = false;
  bool pow2Repeat = false;  // repeats both ways with power-of-two sides: wrapped by a mask
  // Set when the reading depends on the level of detail (mipmaps, or different filters for
  // magnifying and minifying): each pixel's own derivatives choose its level(s); eight pixels
  // that choose alike are read together, others one by one through the general sampler.
  const GXTexture* lodTexture = nullptr;
  GXTexSampler sampler;
  int numLevels = 0;
  const u8* levelRgba[kMaxSpanLevels] = {};
  s32 levelWidth[kMaxSpanLevels] = {}, levelHeight[kMaxSpanLevels] = {};
};

struct SpanStage {
  SpanOperand in[4][4];  // inputs a b c d; channels r g b from the colour inputs, a from the alpha ones
  SpanCombiner op[2];    // colour, alpha
  s32 coord = -1;        // the coordinate a texture is read through; -1: no texture
  SpanTexture tex;
};

// The fog curve of a state, after the eye distance is mapped to 0..1 between its start and end.
enum SpanFogForm : u8 { kFogNone, kFogLin, kFogExp, kFogExp2, kFogRevExp, kFogRevExp2, kFogFormCount };

// Fog as the general path computes it, with the products of the state's settings it uses
// taken once.
struct SpanFog {
  u8 form = kFogNone;     // none: the state's fog leaves every colour as it is
  bool ortho = false;     // eye distance linear in the depth (else that of a perspective projection)
  bool rangeAdj = false;  // scaled by the factor of the pixel's distance from the centre column
  f32 nearZ = 0, farZ = 0;
  f32 farMinusNear = 0, farTimesNear = 0;
  f32 start = 0, range = 0;
  s32 rangeCenter = 0;
  f32 rangeFactor[10] = {};
  s32 color[3] = {};
};

// The depth texture: the texel of the last stage (or zero when it reads none) as a depth, added to
// the pixel's or replacing it.
struct SpanDepthTexture {
  bool on = false;
  s32 lastStage = -1;               // the stage whose texel is read; -1: zero
  s32 greenMask = 0, blueMask = 0;  // the texel's bits 15-8 and 7-0 the format keeps
  s32 depthMask = 0;                // -1 to add the pixel's depth, 0 to replace it
  s32 bias = 0;
};

struct SpanProgram;

// Stage shapes common enough to get kernels of their own, with every stage's operations inlined;
// a program of another shape runs its stages' compiled operations one after another.
constexpr int kMaxShapeStages = 2;
struct SpanShape {
  int stages;
  u8 form[kMaxShapeStages][2];  // colour, alpha
};
inline constexpr SpanShape kSpanShapes[] = {
    {1, {{kFormMul, kFormMul}}},                          // a texture modulated by the rasterised colour
    {1, {{kFormPass, kFormPass}}},                        // one colour passed through (texture or rasterised)
    {2, {{kFormMul, kFormMul}, {kFormAdd, kFormPass}}},   // modulated, then a colour added
    {2, {{kFormMul, kFormMul}, {kFormMul, kFormMul}}},    // two products
    {2, {{kFormPass, kFormPass}, {kFormMul, kFormMul}}},  // one colour, then modulated
};
constexpr int kSpanShapeCount = static_cast<int>(sizeof kSpanShapes / sizeof kSpanShapes[0]);

// The part of a triangle inside a rectangle of the frame, with its edge functions.
struct SpanRect {
  const Triangle* tri;
  s32 x0, y0, x1, y1;
  s64 a[3], b[3], c[3];
  bool topLeft[3];
  bool testEdges;  // false when the rectangle lies wholly inside the triangle
  f32 invArea;
  WeightSteps steps;  // for the level of detail
};

using SpanKernel = void (*)(const SpanProgram& p, const SpanRect& r, u8* color, u32* depth, PixCounters& pc);

struct SpanProgram {
  // Constants, each in every lane.
  alignas(32) s32 consts[kMaxSpanConsts][kSpanLanes];
  int numConsts = 0;
  int numStages = 0;
  SpanStage stage[kMaxSpanStages];
  u8 prevInit[4] = {};     // constants the previous register starts as
  u32 chanUsed = 0;        // bit c: colour channel c is read
  int shape = -1;          // index into kSpanShapes; -1: the stages run their compiled operations
  bool outInByte = false;  // the last stage leaves every channel in 0..255 (no clamp needed)
  // The operation each stage's colour and alpha combiners run in each path's general kernel
  // (set by that path's Compile; cast back to its own type there).
  using Op = void (*)();
  Op combine[kPathCount][kMaxSpanStages][2] = {};
  SpanFog fog;
  Op fogOp[kPathCount] = {};  // the fog of the state's form, per path (set by that path's Compile)
  SpanDepthTexture zTex;
  // Pixel operations.
  bool early = true;
  bool zCompare = true, zUpdate = true;
  u32 zFunc = GX_LEQUAL;
  bool z16 = false;
  u32 alphaComp[2] = {GX_ALWAYS, GX_ALWAYS};
  s32 alphaRef[2] = {};
  u32 alphaOp = GX_AOP_AND;
  bool alphaAlways = false;  // the alpha test passes whatever the alpha
  u32 blendMode = GX_BM_NONE;
  u32 blendSrc = GX_BL_ONE, blendDst = GX_BL_ZERO;
  bool colorUpdate = true, alphaUpdate = true;
  u32 pixelFmt = GX_PF_RGB8_Z24;
  SpanKernel kernel[kPathCount] = {};  // per path; none for the general path
};

// The program for a draw snapshot's state; null when the state needs the general path.
std::shared_ptr<const SpanProgram> MakeSpanProgram(const DrawState& ds);
// The path drawing uses now.
SpanPath ActiveSpanPath();
// Counts the pieces of triangles drawn through span kernels (tests: that a state takes them).
void CountSpanRect();
u64 SpanRectsDrawn();

// Compiles a program for one instruction set: picks its kernel by the state key (early depth,
// blend mode, stage shape) and its stages' operations.
namespace span_base {
void Compile(SpanProgram& p);
}
namespace span_sse41 {
void Compile(SpanProgram& p);
}
namespace span_avx2 {
void Compile(SpanProgram& p);
}

}  // namespace gxi
