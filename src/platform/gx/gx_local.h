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
#include "platform/gx/gx_state.h"
#include "platform/gx/texsample_local.h"
#include "platform/os/byteorder.h"

namespace gxi {

constexpr u32 kEfbMaxWidth = 640;
constexpr u32 kEfbMaxHeight = 528;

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

struct SpanProgram;

struct DrawState {
  State s;
  std::shared_ptr<const GXTexture> tex[8];
  GXTexSampler sampler[8];
  u32 texW[8] = {}, texH[8] = {};
  s32 konst[16][4] = {};  // each stage's selected constant colour and alpha
  bool needLod[8] = {};   // the map's filters depend on the level of detail
  bool anyLod = false;
  std::shared_ptr<const SpanProgram> span;  // the specialised pixel path, when the state has one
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

// A pixel's depth on the triangle's plane, as the rasteriser computes it.
inline f32 PlaneDepth(const Triangle& t, s32 x, s32 y) {
  return t.zPlane[0] * static_cast<f32>(x) + t.zPlane[1] * static_cast<f32>(y) + t.zPlane[2];
}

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
// Runs fn(first, last) over rows [0, rows) split into contiguous ranges across the rasteriser's
// threads (on the calling thread alone when it has one), and returns when all are done. For
// per-row work whose rows are independent, so the result is the same however it is split.
void RasterForRows(u32 rows, const std::function<void(u32, u32)>& fn);
// Flat spans (on by default): a triangle whose pixels all shade alike is filled row span by
// row span; off draws it pixel by pixel like any other (tests compare the two).
void RasterSetFlatSpans(bool on);
const DrawState* CurrentDrawState();

// Per-pixel work: texture environment and pixel operations for one pixel.
struct PixelIn {
  s32 x, y;
  f32 z;
  f32 clr[2][4];
  f32 tex[8][3];    // s, t (after the divide by q)
  f32 deriv[8][4];  // ds/dx, dt/dx, ds/dy, dt/dy of each coordinate
};
// How a pixel's barycentric weights b0 and b1 change one pixel right and one pixel down.
struct WeightSteps {
  f32 dx0, dx1, dy0, dy1;
};
// The change of texture coordinate `gen` one pixel right and one pixel down from a pixel with
// weights b0, b1 and (divided) coordinate (s, t): ds/dx, dt/dx, ds/dy, dt/dy. The span
// kernels compute the same, operation for operation, eight pixels at a time.
void CoordDerivatives(const Triangle& t, u32 gen, const WeightSteps& d, f32 b0, f32 b1, f32 s, f32 tc, f32 out[4]);
// The level of detail (log2 of the texels of level 0 per pixel) of a read through a
// coordinate with these derivatives, for a level 0 of width x height texels.
f32 LodFromDerivatives(u32 width, u32 height, const f32* deriv);
// The depth test that comes before texturing, when the state puts it there: false when the
// pixel dies in it. Run ahead of interpolating the pixel's attributes, so that hidden pixels
// cost no more than their depth test; true (and nothing done) when the test comes later.
bool EarlyDepth(const DrawState& ds, s32 x, s32 y, f32 z, Efb& efb, PixCounters& pc);
// The rest of the pixel's way to the frame buffer; EarlyDepth has already run and passed.
void ShadePixel(const DrawState& ds, const PixelIn& in, Efb& efb, PixCounters& pc);

// What the texture environment and the alpha compare give each pixel of a flat triangle.
struct FlatShade {
  s32 c[4];
  bool pass;
};
// For a triangle whose pixels all see the rasterised colours `clr` (the inactive channels
// zero) and no interpolated texture coordinate: shades it once. False when the pixels could
// still differ, through the pixel operations (depth texture, fog, blending, a depth compare
// that can fail) or a colour so near a rounding boundary that the interpolation's last bits
// could tip it.
bool ShadeFlat(const DrawState& ds, const f32 (&clr)[2][4], FlatShade* out);
// Pixels x0..x1 of row y of a flat triangle, exactly as ShadePixel would leave them one by one.
void WriteFlatSpan(const DrawState& ds, const FlatShade& f, const Triangle& t, s32 y, s32 x0, s32 x1, Efb& efb,
                   PixCounters& pc);

// Whether a pixel of this alpha passes the state's alpha test.
bool AlphaTestPasses(const State& s, s32 alpha);

// Component k of the constant a stage's selection `sel` gives.
s32 Konst(const State& s, u32 sel, int k);

// A channel (0-3) as the frame buffer's pixel format keeps it.
u8 Quantise(u32 pixelFmt, int k, s32 v);

Efb& GetEfb();
GXTexCache& TexCache();
// True once after each change of the processor's state.
bool TakeStateChanged();
PixCounters& GetPixCounters();
// Forgets counts forced for the next read that no read has taken yet.
void DropForcedPixMetric();

// Call log.
void LogCall(const std::string& text);
bool LogEnabled();
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Vertex capture for tests.
void CaptureVertex(u32 prim, const Vertex& v);

// Big-endian reads.
inline u16 Be16(const u8* p) { return byteorder::LoadBE<u16>(p); }
inline u32 Be32(const u8* p) { return byteorder::LoadBE<u32>(p); }
inline f32 BeF32(const u8* p) { return byteorder::LoadBE<f32>(p); }

}  // namespace gxi

#define GX_LOG(...)                        \
  do {                                     \
    if (gxi::LogEnabled()) {               \
      gxi::LogCall(gxi::Fmt(__VA_ARGS__)); \
    }                                      \
  } while (0)
