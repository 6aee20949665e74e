#pragma once
// Internal to the gx layer: the processor's state model, the command queue, the decoded
// vertex, the draw snapshot the rasteriser works from, and the embedded frame buffer.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/texsample.h"

namespace gxi {

constexpr u32 kEfbMaxWidth = 640;
constexpr u32 kEfbMaxHeight = 528;
constexpr u32 kNumAttrs = 26;
constexpr u32 kNumArrays = 16;  // indexed arrays: attributes 9 .. 24

// ---------------------------------------------------------------------------------------------
// State

struct AttrFmt {
  u32 cnt = 0;
  u32 type = 0;
  u8 frac = 0;
};

struct ChanCtrl {
  bool enable = false;
  u32 ambSrc = GX_SRC_REG;
  u32 matSrc = GX_SRC_REG;
  u32 lightMask = 0;
  u32 diffFn = GX_DF_NONE;
  u32 attnFn = GX_AF_NONE;
};

struct TexGen {
  u32 func = GX_TG_MTX2x4;
  u32 src = GX_TG_TEX0;
  u32 mtx = GX_IDENTITY;
  bool normalize = false;
  u32 postMtx = GX_PTIDENTITY;
};

struct TevCombiner {
  u32 in[4] = {0, 0, 0, 0};
  u32 op = GX_TEV_ADD;
  u32 bias = GX_TB_ZERO;
  u32 scale = GX_CS_SCALE_1;
  bool clamp = true;
  u32 out = GX_TEVPREV;
};

struct TevIndirect {
  u32 indStage = 0;
  u32 format = GX_ITF_8;
  u32 bias = GX_ITB_NONE;
  u32 mtx = GX_ITM_OFF;
  u32 wrapS = GX_ITW_OFF;
  u32 wrapT = GX_ITW_OFF;
  bool addPrev = false;
  bool utcLod = false;
  u32 alphaSel = GX_ITBA_OFF;
};

struct TevStage {
  u32 coord = GX_TEXCOORD_NULL;
  u32 map = GX_TEXMAP_NULL;
  u32 chan = GX_COLOR_NULL;
  TevCombiner color, alpha;
  u32 kcsel = GX_TEV_KCSEL_1;
  u32 kasel = GX_TEV_KASEL_1;
  u32 rasSwap = 0;
  u32 texSwap = 0;
  TevIndirect ind;
};

struct State {
  // Vertex description.
  u32 vcd[kNumAttrs] = {};
  AttrFmt vat[GX_MAX_VTXFMT][kNumAttrs];
  const u8* arrayBase[kNumArrays] = {};
  u8 arrayStride[kNumArrays] = {};

  // Transform unit memory: position/texture matrices (64 rows of 4), normal matrices (32 rows
  // of 3), post-transform matrices (64 rows of 4) and lights.
  f32 posMem[256] = {};
  f32 nrmMem[96] = {};
  f32 postMem[256] = {};
  GXLightObj lights[8] = {};
  u32 curMtx = GX_PNMTX0;
  u32 texMtx[8] = {};
  u32 projType = GX_PERSPECTIVE;
  f32 proj[6] = {1, 0, 1, 0, 1, 0};
  f32 viewport[6] = {0, 0, 640, 480, 0, 1};
  u32 scissor[4] = {0, 0, 640, 480};
  u32 cull = GX_CULL_BACK;
  bool coplanar = false;

  u32 numChans = 0;
  ChanCtrl chan[4];  // GX_COLOR0, GX_COLOR1, GX_ALPHA0, GX_ALPHA1
  GXColor amb[2] = {};
  GXColor mat[2] = {};
  u32 numTexGens = 0;
  TexGen texGen[8];

  // Texture environment.
  u32 numTevStages = 1;
  TevStage tev[16];
  s16 tevReg[4][4] = {};  // GX_TEVPREV, REG0..2: r g b a, 11-bit signed
  GXColor kcolor[4] = {};
  u8 swapTable[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  u32 numIndStages = 0;
  u32 indCoord[4] = {};
  u32 indMap[4] = {};
  u32 indScaleS[4] = {};
  u32 indScaleT[4] = {};
  f32 indMtx[3][2][3] = {};
  s8 indMtxExp[3] = {};

  // Textures.
  GXTexObj texMap[8] = {};
  bool texLoaded[8] = {};
  GXTlutObj tlut[20] = {};

  // Pixel engine.
  u32 alphaComp[2] = {GX_ALWAYS, GX_ALWAYS};
  u8 alphaRef[2] = {};
  u32 alphaOp = GX_AOP_AND;
  bool zCompare = true;
  u32 zFunc = GX_LEQUAL;
  bool zUpdate = true;
  bool zBeforeTex = true;
  u32 blendMode = GX_BM_NONE;
  u32 blendSrc = GX_BL_ONE;
  u32 blendDst = GX_BL_ZERO;
  u32 logicOp = GX_LO_COPY;
  bool colorUpdate = true;
  bool alphaUpdate = true;
  bool dstAlphaEnable = false;
  u8 dstAlpha = 0;
  bool dither = true;
  u32 pixelFmt = GX_PF_RGB8_Z24;
  u32 zFmt = GX_ZC_LINEAR;
  u32 fogType = GX_FOG_NONE;
  f32 fogStart = 0, fogEnd = 0, fogNear = 0, fogFar = 0;
  GXColor fogColor = {};
  bool fogRangeAdj = false;

  // Copies.
  GXColor copyClearColor = {};
  u32 copyClearZ = 0xFFFFFF;
  bool copyVf = false;
  u8 copyVfilter[7] = {0, 0, 21, 22, 21, 0, 0};
  u16 dispSrc[4] = {0, 0, 640, 480};
  u16 dispDstWidth = 640;
  u16 dispDstHeight = 480;
  f32 dispYScale = 1.0f;
  u16 texSrc[4] = {0, 0, 0, 0};
  u16 texDstWidth = 0, texDstHeight = 0;
  u32 texDstFormat = GX_TF_RGBA8;
  bool texDstHalf = false;
};

// Matrix rows of the memory of an id (ids count rows of 4 floats).
const f32* PosRow(const State& s, u32 id);

// ---------------------------------------------------------------------------------------------
// Decoded vertices and primitives

struct Vertex {
  f32 pos[3] = {};
  f32 nrm[3] = {};
  u8 clr[2][4] = {};
  f32 tex[8][2] = {};
  u8 pnmtx = 0;
  u8 texmtx[8] = {};
  bool hasNrm = false;
  bool hasClr[2] = {};
};

// A vertex after transform and lighting: clip-space position, colours and coordinates.
struct XfVertex {
  f32 clip[4];    // x, y, z, w
  f32 clr[2][4];  // 0..255
  f32 tex[8][3];  // s, t, q
};

// ---------------------------------------------------------------------------------------------
// What the rasteriser draws with: the pixel side of the state and the textures it reads.

struct DrawState {
  State s;
  std::shared_ptr<const GXTexture> tex[8];
  GXTexSampler sampler[8];
  u32 texW[8] = {}, texH[8] = {};
  s32 konst[16][4] = {};  // each stage's selected constant colour and alpha
  bool needLod[8] = {};   // the map's filters depend on the level of detail
  bool anyLod = false;
};

// A triangle ready to rasterise: screen position in 1/16 pixel, depth 0..1, and perspective
// weights for the attributes.
struct ScreenVertex {
  s32 x, y;  // 1/16 pixel
  f32 z;     // 0..1
  f32 invW;
  f32 clr[2][4];
  f32 tex[8][3];
};

struct Triangle {
  const DrawState* ds;
  ScreenVertex v[3];
  f32 zPlane[3];               // depth = a * x + b * y + c at pixel centres (x, y in pixels)
  s32 minX, minY, maxX, maxY;  // pixel bounds, inclusive, clipped to the scissor
};

// ---------------------------------------------------------------------------------------------
// Embedded frame buffer and pixel counters

struct Efb {
  std::vector<u8> color;   // 640 x 528 x r g b a
  std::vector<u32> depth;  // 24-bit
  Efb() : color(kEfbMaxWidth * kEfbMaxHeight * 4, 0), depth(kEfbMaxWidth * kEfbMaxHeight, 0xFFFFFF) {}
};

struct PixCounters {
  u32 topIn = 0, topOut = 0, bottomIn = 0, bottomOut = 0;
};

// ---------------------------------------------------------------------------------------------
// The processor

struct QueueItem {
  u64 pos;  // write position of its first byte
  std::vector<u8> bytes;
  std::function<void()> op;  // set for state changes and actions
};

struct Gp;
Gp& G();

// Applies a state change to the caller's view at once and to the processor in order.
void SubmitState(std::function<void(State&)> fn);
// Queues an action the processor runs when it reaches it.
void SubmitAction(std::function<void()> fn);
// The caller's view of the state (what the getters read).
State& CpuState();
// The processor's state.
State& GpState();
// Marks the processor's state changed since the last draw snapshot.
void GpStateChanged();

// Command stream: feeds bytes to the processor's decoder.
void StreamFeed(const u8* data, size_t n);
// Runs a complete display list; false when it was cut short.
bool StreamRunList(const u8* data, size_t n, int depth);
// Drops a partial command left in the decoder.
void StreamReset();
// Called before a queued state change or action runs: a half-written command is dropped.
void StreamInterrupt();

// Vertex pipeline: transforms and lights the vertices of one primitive and assembles
// triangles for the rasteriser.
void DrawPrimitive(u32 prim, const std::vector<Vertex>& verts);

// Rasteriser.
void RasterTriangle(const Triangle& tri);
void RasterFlush();
void RasterSetThreads(int n);
int RasterThreads();
const DrawState* CurrentDrawState();

// Per-pixel work: texture environment and pixel operations for one pixel.
struct PixelIn {
  s32 x, y;
  f32 z;
  f32 clr[2][4];
  f32 tex[8][3];    // s, t (after the divide by q)
  f32 deriv[8][4];  // ds/dx, dt/dx, ds/dy, dt/dy of each coordinate
};
void ShadePixel(const DrawState& ds, const PixelIn& in, Efb& efb, PixCounters& pc);

// Component k of the constant a stage's selection `sel` gives.
s32 Konst(const State& s, u32 sel, int k);

// A channel (0-3) as the frame buffer's pixel format keeps it.
u8 Quantise(u32 pixelFmt, int k, s32 v);

Efb& GetEfb();
GXTexCache& TexCache();
// True once after each change of the processor's state.
bool TakeStateChanged();
PixCounters& GetPixCounters();

// Call log.
void LogCall(const std::string& text);
bool LogEnabled();
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Vertex capture for tests.
void CaptureVertex(u32 prim, const Vertex& v);

// Big-endian reads.
inline u16 Be16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
inline u32 Be32(const u8* p) {
  return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}
inline f32 BeF32(const u8* p) {
  u32 u = Be32(p);
  f32 f;
  __builtin_memcpy(&f, &u, 4);
  return f;
}

}  // namespace gxi

#define GX_LOG(...)                        \
  do {                                     \
    if (gxi::LogEnabled()) {               \
      gxi::LogCall(gxi::Fmt(__VA_ARGS__)); \
    }                                      \
  } while (0)
