// The rasteriser: draw snapshots of the state, coverage with the top-left rule at pixel
// centres, perspective-correct attributes, texture level of detail, and the tiled
// multi-threaded path. Each tile is drawn by one thread, triangle after triangle in
// submission order, so the tiled result is the single-threaded one pixel for pixel.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/gx/gx_local.h"
#include "platform/gx/gx_span_local.h"
#include "platform/os/os.h"

using namespace gxi;

namespace {

// Tiles of the frame that the worker threads take whole, each drawing its tile's triangles in
// submission order; a pixel lies in one tile, so the tiled result is the single-threaded one.
constexpr s32 kTileW = 64;
constexpr s32 kTileH = 32;
constexpr s32 kTileCols = (static_cast<s32>(kEfbMaxWidth) + kTileW - 1) / kTileW;
constexpr s32 kTileRowCount = (static_cast<s32>(kEfbMaxHeight) + kTileH - 1) / kTileH;
constexpr size_t kMaxQueued = 1u << 16;   // triangles queued for the tiles before they are drawn
constexpr size_t kMaxBinned = 1u << 21;   // tile entries the queued triangles' bounds may need
constexpr size_t kMaxHeld = 4096;         // state snapshots those triangles may hold
constexpr u64 kMinTiledArea = 64 * 1024;  // pixels of bounding boxes worth splitting into tiles
constexpr u32 kMinRowsPerWorker = 16;     // rows of a copy worth handing to a worker
constexpr int kMaxThreads = 64;
constexpr size_t kTileCount = static_cast<size_t>(kTileCols * kTileRowCount);

// Edge functions E_i = (b - a) x (p - a) for the edges opposite each vertex, in 1/16 units.
struct Edge {
  s64 a, b, c;  // E(px, py) = a * px + b * py + c
  bool topLeft;
  s64 At(s64 cx, s64 cy) const { return a * cx + b * cy + c; }
  // The pixel centre with this value is on the triangle's side of the edge.
  bool Covers(s64 w) const { return w > 0 || (w == 0 && topLeft); }
};

// What drawing a triangle needs whatever part of it is drawn: worked out once, before any of
// its tiles (every tile would otherwise set the triangle up again).
struct TriSetup {
  Edge e[3];
  bool flat;  // shaded alike at every pixel: filled span by span in `shade`
  FlatShade shade;
  f32 invArea;
  WeightSteps steps;  // how the weights change one pixel right and one down (level of detail)
};

// A thread's share of a flush's tiles; the others take from it too once theirs is done. Each on
// a cache line of its own, so the threads counting through their own do not meet.
struct alignas(64) TileQueue {
  std::vector<u32> tiles;  // dealt once per thread count
  std::atomic<size_t> next{0};
};

// A triangle of a part of the queue that may touch a tile, before the part sorts them by tile.
struct BinEntry {
  u32 tile, index;
};

struct Raster {
  Efb efb;
  PixCounters counters;
  GXTexCache cache;
  std::shared_ptr<DrawState> current;
  std::vector<std::shared_ptr<DrawState>> held;  // snapshots the queued triangles point at
  std::vector<Triangle> queue;
  u64 queuedArea = 0;  // pixels of the queued triangles' bounding boxes
  // Per queued triangle, the tile entries its bounds may need before it: where a part of the
  // queue that starts with it keeps its bins. The queue is binned in one part per thread, each
  // into its own run of storage sized beforehand, so that any thread could bin any part.
  std::vector<u32> binStart;
  size_t binTotal = 0;
  std::vector<TriSetup> setups;           // the queued triangles set up, in queue order
  std::vector<BinEntry> binFound;         // per part, what its triangles touch, in queue order
  std::vector<u32> binned;                // per part, its triangles by tile, each tile in queue order
  std::vector<u32> partTileStart;         // per part, where each tile's run in `binned` starts (and ends)
  TileQueue tileQueues[kMaxThreads];      // per thread, the tiles it takes first
  std::vector<PixCounters> tileCounters;  // per thread, kept from flush to flush
  int threads = 1;
};

Raster& R() {
  static Raster* r = new Raster;
  return *r;
}

GXTexSampler MakeSampler(const TexObj& o) {
  GXTexSampler sm;
  sm.wrapS = o.wrapS;
  sm.wrapT = o.wrapT;
  sm.minFilter = o.minFilter;
  sm.magFilter = o.magFilter == GX_NEAR ? GX_NEAR : GX_LINEAR;
  sm.minLod = o.minLod;
  sm.maxLod = o.mipmap ? o.maxLod : 0.0f;
  sm.lodBias = o.lodBias;
  return sm;
}

// Which texture maps the active stages read.
u32 UsedMaps(const State& s) {
  u32 used = 0;
  for (u32 i = 0; i < s.numTevStages; ++i) {
    u32 m = s.tev[i].map;
    if (m != GX_TEXMAP_NULL && !(m & GX_TEX_DISABLE)) used |= 1u << (m & 7);
  }
  for (u32 i = 0; i < s.numIndStages; ++i) {
    if (s.indMap[i] < 8) used |= 1u << s.indMap[i];
  }
  return used;
}

void ResolveTextures(DrawState& ds) {
  const State& s = ds.s;
  u32 used = UsedMaps(s);
  for (u32 m = 0; m < 8; ++m) {
    if (!(used & (1u << m)) || !s.texLoaded[m]) continue;
    const TexObj& o = s.texMap[m];
    u32 levels = o.mipmap ? static_cast<u32>(std::max(0.0f, o.maxLod)) + 1 : 1;
    levels = GXTexChainLevels(o.width, o.height, levels);
    GXTexSource src;
    src.data = HostAddress(o.image);
    src.size = GXTexChainSize(o.format, o.width, o.height, levels);
    src.format = o.format;
    src.width = o.width;
    src.height = o.height;
    src.levels = levels;
    GXTexPalette pal;
    if (o.ci) {
      const TlutObj& t = s.tlut[o.tlut % 20];
      pal.data = std::span<const u8>(HostAddress(t.lut), t.lut ? t.entries * 2u : 0u);
      pal.format = t.format;
      pal.entries = t.entries;
      src.palette = &pal;
    }
    if (src.data == nullptr || src.size == 0) continue;
    ds.tex[m] = R().cache.Get(src);
    ds.sampler[m] = MakeSampler(o);
    ds.texW[m] = o.width;
    ds.texH[m] = o.height;
    ds.needLod[m] = o.minFilter != o.magFilter || (o.mipmap && o.minFilter >= GX_NEAR_MIP_NEAR);
    ds.anyLod = ds.anyLod || ds.needLod[m];
  }
}

// Texture coordinate `gen` (s, t divided by q; q itself) at a point of the triangle with
// weights c0, c1, c2 and perspective factor inv.
void TexCoordAt(const Triangle& t, u32 gen, f32 c0, f32 c1, f32 c2, f32 inv, f32 out[3]) {
  const ScreenVertex* v = t.v;
  for (int k = 0; k < 3; ++k) out[k] = (c0 * v[0].tex[gen][k] + c1 * v[1].tex[gen][k] + c2 * v[2].tex[gen][k]) * inv;
  f32 q = out[2] != 0 ? out[2] : 1e-20f;
  out[0] /= q;
  out[1] /= q;
}

Edge MakeEdge(const ScreenVertex& p, const ScreenVertex& q) {
  s64 dx = q.x - p.x, dy = q.y - p.y;
  Edge e;
  e.a = -dy;
  e.b = dx;
  e.c = dy * p.x - dx * p.y;
  e.topLeft = dy < 0 || (dy == 0 && dx > 0);
  return e;
}

s64 CentreOf(s32 pixel) { return static_cast<s64>(pixel) * 16 + 8; }

// A rectangle of pixels, inclusive.
struct Rect {
  s32 x0, y0, x1, y1;
};

constexpr Rect kWholeEfb{0, 0, static_cast<s32>(kEfbMaxWidth) - 1, static_cast<s32>(kEfbMaxHeight) - 1};

Rect TileRect(size_t tile) {
  const s32 col = static_cast<s32>(tile) % kTileCols, row = static_cast<s32>(tile) / kTileCols;
  return {col * kTileW, row * kTileH, std::min((col + 1) * kTileW, kWholeEfb.x1 + 1) - 1,
          std::min((row + 1) * kTileH, kWholeEfb.y1 + 1) - 1};
}

// How a rectangle lies against the triangle: edge values are linear, so their extremes over
// the rectangle's pixel centres are at its corners.
enum class Cover { kNone, kPart, kAll };

Cover RectCover(const Edge (&e)[3], const Rect& r) {
  const s64 xs[2] = {CentreOf(r.x0), CentreOf(r.x1)};
  const s64 ys[2] = {CentreOf(r.y0), CentreOf(r.y1)};
  bool all = true;
  for (const Edge& edge : e) {
    bool anyIn = false, allIn = true;
    for (s64 y : ys) {
      for (s64 x : xs) {
        const s64 w = edge.At(x, y);
        anyIn = anyIn || w >= 0;
        allIn = allIn && w > 0;
      }
    }
    if (!anyIn) return Cover::kNone;
    all = all && allIn;
  }
  return all ? Cover::kAll : Cover::kPart;
}

bool g_flatSpans = true;

s64 FloorDiv(s64 n, s64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }  // d > 0

// The pixels of row py inside [x0, x1] whose centres the triangle covers: along a row each edge
// value is linear in the pixel, so each edge bounds the span on one side. False when empty.
bool RowSpan(const Edge (&e)[3], s32 py, s32* x0, s32* x1) {
  s64 lo = *x0, hi = *x1;
  const s64 cy = CentreOf(py);
  for (const Edge& edge : e) {
    // E = slope * px + at0 at the centre of pixel px; covered from E >= need.
    const s64 slope = edge.a * 16, at0 = edge.At(8, cy), need = edge.topLeft ? 0 : 1;
    if (slope == 0) {
      if (at0 < need) return false;
    } else if (slope > 0) {
      lo = std::max(lo, -FloorDiv(at0 - need, slope));
    } else {
      hi = std::min(hi, FloorDiv(at0 - need, -slope));
    }
  }
  if (lo > hi) return false;
  *x0 = static_cast<s32>(lo);
  *x1 = static_cast<s32>(hi);
  return true;
}

// The rasterised colours every pixel of the triangle gets when all its vertices carry the same
// colours at the same perspective weight (the interpolation gives them back to the last bits).
bool UniformColours(const Triangle& t, f32 (&clr)[2][4]) {
  const ScreenVertex* v = t.v;
  const f32 w = v[0].invW;
  // Weights far from one could lose the colours' low bits to overflow or denormals.
  if (!(std::fabs(w) >= 1e-8f && std::fabs(w) <= 1e8f) || v[1].invW != w || v[2].invW != w) return false;
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 4; ++k) {
      if (v[1].clr[c][k] != v[0].clr[c][k] || v[2].clr[c][k] != v[0].clr[c][k]) return false;
      clr[c][k] = v[0].clr[c][k] / w;
    }
  }
  return true;
}

// A triangle shaded alike at every pixel (a clear, a flat rectangle): the pixels, depths and
// counters of the pixel-by-pixel path at a fraction of its cost, span by span. False when the
// triangle is not such a one.
bool ShadesFlat(const Triangle& t, FlatShade* shade) {
  const DrawState& ds = *t.ds;
  // Interpolated texture coordinates differ from pixel to pixel; without them every stage
  // reads the same texel everywhere.
  if (!g_flatSpans || (UsedMaps(ds.s) != 0 && ds.s.numTexGens > 0)) return false;
  f32 clr[2][4];
  return UniformColours(t, clr) && ShadeFlat(ds, clr, shade);
}

void SetUpTriangle(const Triangle& t, TriSetup* su) {
  const ScreenVertex* v = t.v;
  su->e[0] = MakeEdge(v[1], v[2]);
  su->e[1] = MakeEdge(v[2], v[0]);
  su->e[2] = MakeEdge(v[0], v[1]);
  const Edge(&e)[3] = su->e;
  su->flat = ShadesFlat(t, &su->shade);
  f32 area = static_cast<f32>(e[2].a * v[2].x + e[2].b * v[2].y + e[2].c);
  su->invArea = 1.0f / area;
  su->steps = WeightSteps{static_cast<f32>(e[0].a * 16) * su->invArea, static_cast<f32>(e[1].a * 16) * su->invArea,
                          static_cast<f32>(e[0].b * 16) * su->invArea, static_cast<f32>(e[1].b * 16) * su->invArea};
}

// Draws the part of a set-up triangle inside the rectangle. The edge values are stepped along
// each row (exact integers, so the same as evaluating them at every pixel); a rectangle wholly
// inside skips the edge tests, and a row stops at the first pixel past the triangle, which is
// convex.
void DrawRect(const Triangle& t, const TriSetup& su, const Rect& clip, Efb& efb, PixCounters& pc) {
  const ScreenVertex* v = t.v;
  const DrawState& ds = *t.ds;
  const Rect r{std::max(t.minX, clip.x0), std::max(t.minY, clip.y0), std::min(t.maxX, clip.x1),
               std::min(t.maxY, clip.y1)};
  if (r.x0 > r.x1 || r.y0 > r.y1) return;
  const Edge(&e)[3] = su.e;
  const Cover cover = RectCover(e, r);
  if (cover == Cover::kNone) return;
  if (su.flat) {
    for (s32 py = r.y0; py <= r.y1; ++py) {
      s32 x0 = r.x0, x1 = r.x1;
      if (RowSpan(e, py, &x0, &x1)) WriteFlatSpan(ds, su.shade, t, py, x0, x1, efb, pc);
    }
    return;
  }
  const bool testEdges = cover != Cover::kAll;
  const f32 invArea = su.invArea;
  const WeightSteps& steps = su.steps;
  if (ds.span != nullptr) {
    if (const SpanKernel kernel = ds.span->kernel[ActiveSpanPath()]) {
      SpanRect sr{&t, r.x0, r.y0, r.x1, r.y1, {}, {}, {}, {}, testEdges, invArea, steps};
      for (int i = 0; i < 3; ++i) {
        sr.a[i] = e[i].a, sr.b[i] = e[i].b, sr.c[i] = e[i].c;
        sr.topLeft[i] = e[i].topLeft;
      }
      kernel(*ds.span, sr, efb.color.data(), efb.depth.data(), pc);
      CountSpanRect();
      return;
    }
  }

  u32 used = UsedMaps(ds.s);
  bool anyTex = used != 0 && ds.s.numTexGens > 0;
  bool lod = ds.anyLod;
  // The stages read a colour channel only when it is among the active ones.
  const u32 numChans = std::min<u32>(ds.s.numChans, 2);
  PixelIn in{};
  const s64 step[3] = {e[0].a * 16, e[1].a * 16, e[2].a * 16};
  for (s32 py = r.y0; py <= r.y1; ++py) {
    const s64 cy = CentreOf(py);
    s64 w[3] = {e[0].At(CentreOf(r.x0), cy), e[1].At(CentreOf(r.x0), cy), e[2].At(CentreOf(r.x0), cy)};
    bool entered = false;
    for (s32 px = r.x0; px <= r.x1; ++px, w[0] += step[0], w[1] += step[1], w[2] += step[2]) {
      if (testEdges) {
        if (!e[0].Covers(w[0]) || !e[1].Covers(w[1]) || !e[2].Covers(w[2])) {
          if (entered) break;
          continue;
        }
        entered = true;
      }
      in.x = px;
      in.y = py;
      in.z = t.zPlane[0] * static_cast<f32>(px) + t.zPlane[1] * static_cast<f32>(py) + t.zPlane[2];
      if (!EarlyDepth(ds, px, py, in.z, efb, pc)) continue;
      f32 b0 = static_cast<f32>(w[0]) * invArea;
      f32 b1 = static_cast<f32>(w[1]) * invArea;
      f32 b2 = 1.0f - b0 - b1;
      f32 p0 = b0 * v[0].invW, p1 = b1 * v[1].invW, p2 = b2 * v[2].invW;
      f32 ip = 1.0f / (p0 + p1 + p2);
      for (u32 c = 0; c < numChans; ++c)
        for (int k = 0; k < 4; ++k)
          in.clr[c][k] = (b0 * v[0].clr[c][k] + b1 * v[1].clr[c][k] + b2 * v[2].clr[c][k]) * ip;
      if (anyTex) {
        if (!lod) {
          for (u32 i = 0; i < ds.s.numTexGens; ++i) {
            for (int k = 0; k < 3; ++k) {
              in.tex[i][k] = (b0 * v[0].tex[i][k] + b1 * v[1].tex[i][k] + b2 * v[2].tex[i][k]) * ip;
            }
            f32 q = in.tex[i][2] != 0 ? in.tex[i][2] : 1e-20f;
            in.tex[i][0] /= q;
            in.tex[i][1] /= q;
          }
          ShadePixel(ds, in, efb, pc);
          continue;
        }
        for (u32 i = 0; i < ds.s.numTexGens; ++i) {
          f32 c[3];
          TexCoordAt(t, i, b0, b1, b2, ip, c);
          in.tex[i][0] = c[0];
          in.tex[i][1] = c[1];
          in.tex[i][2] = 1.0f;
          // Level of detail in units of the texture each stage reads through this
          // coordinate; the stage scales it by its texture's size.
          CoordDerivatives(t, i, steps, b0, b1, c[0], c[1], in.deriv[i]);
        }
      }
      ShadePixel(ds, in, efb, pc);
    }
  }
}

// A triangle drawn whole on the calling thread.
void DrawWhole(const Triangle& t, Efb& efb, PixCounters& pc) {
  TriSetup su;
  SetUpTriangle(t, &su);
  DrawRect(t, su, kWholeEfb, efb, pc);
}

// Worker threads kept for the whole run (a frame flushes many times: every copy and every
// pixel-counter read), woken for each flush. The calling thread takes part 0 itself, and only
// the workers a run uses are woken and waited for. Never destroyed: threads parked at exit are
// fine.
class TilePool {
 public:
  // Runs job(t) for t = 0 .. n - 1 (part 0 on the calling thread) and returns when all are done.
  void Run(int n, const std::function<void(int)>& job) {
    if (n <= 1) {
      job(0);
      return;
    }
    {
      std::unique_lock<std::mutex> lk(m_mutex);
      while (static_cast<int>(m_workers.size()) < n - 1) {
        int index = static_cast<int>(m_workers.size()) + 1;
        m_workers.emplace_back([this, index] { Work(index); });
      }
      m_job = &job;
      m_count = n;
      m_pending = n - 1;
      ++m_generation;
    }
    m_wake.notify_all();
    job(0);
    std::unique_lock<std::mutex> lk(m_mutex);
    m_done.wait(lk, [this] { return m_pending == 0; });
    m_job = nullptr;
  }

 private:
  void Work(int index) {
    u64 seen = 0;
    std::unique_lock<std::mutex> lk(m_mutex);
    for (;;) {
      // A run that leaves this worker out does not wait for it.
      m_wake.wait(lk, [&] { return m_generation != seen && index < m_count; });
      seen = m_generation;
      const std::function<void(int)>* job = m_job;
      lk.unlock();
      (*job)(index);
      lk.lock();
      if (--m_pending == 0) m_done.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::vector<std::thread> m_workers;
  const std::function<void(int)>* m_job = nullptr;
  int m_count = 0;
  int m_pending = 0;
  u64 m_generation = 0;
};

TilePool& Pool() {
  static TilePool* p = new TilePool;
  return *p;
}

// Tiles a triangle's bounding box spans: the most bin entries it can need.
u32 BoundsTiles(const Triangle& t) {
  return static_cast<u32>((t.maxY / kTileH - t.minY / kTileH + 1) * (t.maxX / kTileW - t.minX / kTileW + 1));
}

// The contiguous run of the queue that part p of n sets up and bins.
size_t PartFirst(const Raster& r, size_t p, size_t n) { return r.queue.size() * p / n; }

// Where part p keeps its bins in `binFound` and `binned`.
size_t PartBase(const Raster& r, size_t p, size_t n) {
  const size_t first = PartFirst(r, p, n);
  return first < r.queue.size() ? r.binStart[first] : r.binTotal;
}

const u32* PartTiles(const Raster& r, size_t p) { return &r.partTileStart[p * (kTileCount + 1)]; }

// Part p sets up its run of the queue once for all the tiles, finds the tiles each triangle
// touches, and sorts them by tile (stably, so each tile keeps queue order): tile T's
// triangles of the part are binned[base + start[T] .. base + start[T + 1]).
void BinPart(Raster& r, size_t p, size_t n) {
  const size_t base = PartBase(r, p, n);
  BinEntry* found = r.binFound.data() + base;
  u32* start = &r.partTileStart[p * (kTileCount + 1)];
  std::fill_n(start, kTileCount + 1, 0u);
  size_t count = 0;
  for (size_t i = PartFirst(r, p, n), last = PartFirst(r, p + 1, n); i < last; ++i) {
    const Triangle& t = r.queue[i];
    TriSetup& su = r.setups[i];
    SetUpTriangle(t, &su);
    for (s32 row = t.minY / kTileH; row <= t.maxY / kTileH; ++row) {
      for (s32 col = t.minX / kTileW; col <= t.maxX / kTileW; ++col) {
        const u32 tile = static_cast<u32>(row * kTileCols + col);
        const Rect tr = TileRect(tile);
        const Rect clipped{std::max(t.minX, tr.x0), std::max(t.minY, tr.y0), std::min(t.maxX, tr.x1),
                           std::min(t.maxY, tr.y1)};
        if (RectCover(su.e, clipped) == Cover::kNone) continue;
        found[count++] = BinEntry{tile, static_cast<u32>(i)};
        ++start[tile + 1];
      }
    }
  }
  for (size_t tile = 0; tile < kTileCount; ++tile) start[tile + 1] += start[tile];
  u32 cursor[kTileCount];
  std::copy_n(start, kTileCount, cursor);
  u32* binned = r.binned.data() + base;
  for (size_t k = 0; k < count; ++k) binned[cursor[found[k].tile]++] = found[k].index;
}

// Thread t's tiles when n threads draw: every n-th tile, so that each thread's tiles spread
// over the frame and a busy corner is shared.
void DealTiles(Raster& r, int n) {
  for (int t = 0; t < n; ++t) {
    r.tileQueues[t].tiles.clear();
    for (size_t tile = static_cast<size_t>(t); tile < kTileCount; tile += static_cast<size_t>(n)) {
      r.tileQueues[t].tiles.push_back(static_cast<u32>(tile));
    }
  }
}

// A tile's triangles, part after part: the parts are runs of the queue in order, so this is
// submission order.
void DrawTile(const Raster& r, u32 tile, size_t n, Efb& efb, PixCounters& pc) {
  const Rect rect = TileRect(tile);
  for (size_t p = 0; p < n; ++p) {
    const u32* start = PartTiles(r, p);
    const u32* binned = r.binned.data() + PartBase(r, p, n);
    for (u32 k = start[tile]; k < start[tile + 1]; ++k)
      DrawRect(r.queue[binned[k]], r.setups[binned[k]], rect, efb, pc);
  }
}

// Thread t draws the tiles of its own queue, then helps with what is left in the others'.
void DrawTiles(Raster& r, int t, PixCounters& pc) {
  const size_t n = static_cast<size_t>(r.threads);
  for (size_t k = 0; k < n; ++k) {
    TileQueue& q = r.tileQueues[(static_cast<size_t>(t) + k) % n];
    for (size_t at = q.next.fetch_add(1, std::memory_order_relaxed); at < q.tiles.size();
         at = q.next.fetch_add(1, std::memory_order_relaxed)) {
      DrawTile(r, q.tiles[at], n, r.efb, pc);
    }
  }
}

// The calling thread bins every part before it wakes the workers. Parts binned by the threads
// themselves had every tile wait for the last part, and on a loaded machine that is a thread the
// system has not run yet: flushes took up to twice as long as binning here. The parts write
// only into storage sized here (in the game program operator new takes the interrupt lock, which
// the caller holds through a flush).
void FlushTiled() {
  Raster& r = R();
  const int n = r.threads;
  r.setups.resize(r.queue.size());
  r.binFound.resize(r.binTotal);
  r.binned.resize(r.binTotal);
  r.partTileStart.resize(static_cast<size_t>(n) * (kTileCount + 1));
  for (int q = 0; q < n; ++q) r.tileQueues[q].next.store(0, std::memory_order_relaxed);
  r.tileCounters.assign(static_cast<size_t>(n), PixCounters{});
  for (int p = 0; p < n; ++p) BinPart(r, static_cast<size_t>(p), static_cast<size_t>(n));
  std::function<void(int)> job = [&r](int t) { DrawTiles(r, t, r.tileCounters[static_cast<size_t>(t)]); };
  Pool().Run(n, job);
  for (const PixCounters& c : r.tileCounters) {
    r.counters.topIn += c.topIn;
    r.counters.topOut += c.topOut;
    r.counters.bottomIn += c.bottomIn;
    r.counters.bottomOut += c.bottomOut;
  }
}

}  // namespace

namespace gxi {

const DrawState* CurrentDrawState() {
  Raster& r = R();
  if (r.current == nullptr || TakeStateChanged()) {
    auto ds = std::make_shared<DrawState>();
    ds->s = GpState();
    ResolveTextures(*ds);
    for (u32 i = 0; i < 16; ++i) {
      for (int k = 0; k < 3; ++k) ds->konst[i][k] = Konst(ds->s, ds->s.tev[i].kcsel, k);
      ds->konst[i][3] = Konst(ds->s, ds->s.tev[i].kasel, 3);
    }
    ds->span = MakeSpanProgram(*ds);
    r.current = ds;
    if (r.threads > 1) r.held.push_back(ds);
  }
  return r.current.get();
}

void RasterTriangle(const Triangle& tri) {
  Raster& r = R();
  if (r.threads <= 1) {
    DrawWhole(tri, r.efb, r.counters);
    return;
  }
  r.queue.push_back(tri);
  r.queuedArea += static_cast<u64>(tri.maxX - tri.minX + 1) * static_cast<u64>(tri.maxY - tri.minY + 1);
  r.binStart.push_back(static_cast<u32>(r.binTotal));
  r.binTotal += BoundsTiles(tri);
  if (r.queue.size() >= kMaxQueued || r.held.size() >= kMaxHeld || r.binTotal >= kMaxBinned) RasterFlush();
}

void RasterFlush() {
  Raster& r = R();
  if (!r.queue.empty()) {
    // Little to draw: waking the workers costs more than drawing here (same pixels either way).
    if (r.queuedArea < kMinTiledArea) {
      for (const Triangle& t : r.queue) DrawWhole(t, r.efb, r.counters);
    } else {
      FlushTiled();
    }
  }
  r.queue.clear();
  r.queuedArea = 0;
  r.binStart.clear();
  r.binTotal = 0;
  r.held.clear();
  if (r.current != nullptr && r.threads > 1) r.held.push_back(r.current);
}

void RasterForRows(u32 rows, const std::function<void(u32, u32)>& fn) {
  const int n = std::min<int>(R().threads, static_cast<int>(rows / kMinRowsPerWorker));
  if (n <= 1) {
    if (rows > 0) fn(0, rows);
    return;
  }
  // The job holds one reference, which the call wrapper keeps without allocating.
  const struct {
    u32 rows;
    int n;
    const std::function<void(u32, u32)>& fn;
  } split{rows, n, fn};
  const std::function<void(int)> job = [&split](int t) {
    const u32 first = static_cast<u32>(static_cast<u64>(split.rows) * static_cast<u32>(t) / static_cast<u32>(split.n));
    const u32 last =
        static_cast<u32>(static_cast<u64>(split.rows) * static_cast<u32>(t + 1) / static_cast<u32>(split.n));
    if (first < last) split.fn(first, last);
  };
  Pool().Run(n, job);
}

void RasterSetThreads(int n) {
  if (n <= 0) n = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  R().threads = std::clamp(n, 1, kMaxThreads);
  DealTiles(R(), R().threads);
  R().held.clear();
  if (R().current != nullptr) R().held.push_back(R().current);
}

int RasterThreads() { return R().threads; }

void RasterSetFlatSpans(bool on) { g_flatSpans = on; }

Efb& GetEfb() { return R().efb; }
PixCounters& GetPixCounters() { return R().counters; }
GXTexCache& TexCache() { return R().cache; }

void CoordDerivatives(const Triangle& t, u32 gen, const WeightSteps& d, f32 b0, f32 b1, f32 s, f32 tc, f32 out[4]) {
  const ScreenVertex* v = t.v;
  f32 bx0 = b0 + d.dx0, bx1 = b1 + d.dx1, bx2 = 1.0f - bx0 - bx1;
  f32 by0 = b0 + d.dy0, by1 = b1 + d.dy1, by2 = 1.0f - by0 - by1;
  f32 ipx = 1.0f / (bx0 * v[0].invW + bx1 * v[1].invW + bx2 * v[2].invW);
  f32 ipy = 1.0f / (by0 * v[0].invW + by1 * v[1].invW + by2 * v[2].invW);
  f32 cx[3], cy[3];
  TexCoordAt(t, gen, bx0, bx1, bx2, ipx, cx);
  TexCoordAt(t, gen, by0, by1, by2, ipy, cy);
  out[0] = cx[0] - s, out[1] = cx[1] - tc, out[2] = cy[0] - s, out[3] = cy[1] - tc;
}

}  // namespace gxi
