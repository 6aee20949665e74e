// The rasteriser: draw snapshots of the state, coverage with the top-left rule at pixel
// centres, perspective-correct attributes, texture level of detail, and the tiled
// multi-threaded path. Each tile row is drawn by one thread, triangle after triangle in
// submission order, so the tiled result is the single-threaded one pixel for pixel.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/gx/gx_local.h"
#include "platform/os/os.h"

using namespace gxi;

namespace {

constexpr s32 kTileRows = 16;
constexpr size_t kMaxQueued = 1u << 16;  // triangles queued for the tiles before they are drawn
constexpr size_t kMaxHeld = 4096;
constexpr u64 kMinTiledArea =
    64 *
    1024;  // pixels of bounding boxes worth splitting into tiles        // state snapshots those triangles may hold

struct Raster {
  Efb efb;
  PixCounters counters;
  GXTexCache cache;
  std::shared_ptr<DrawState> current;
  std::vector<std::shared_ptr<DrawState>> held;  // snapshots the queued triangles point at
  std::vector<Triangle> queue;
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

bool g_flatSpans = true;

// Edge function E(px, py) = a * px + b * py + c of pixel centres, in 1/16 units, as DrawRows
// builds it: a pixel is covered when every edge's E is positive, or zero on a top or left edge.
struct SpanEdge {
  s64 a, b, c;
  bool topLeft;
};

SpanEdge MakeSpanEdge(const ScreenVertex& p, const ScreenVertex& q) {
  s64 dx = q.x - p.x, dy = q.y - p.y;
  return SpanEdge{-dy, dx, dy * p.x - dx * p.y, dy < 0 || (dy == 0 && dx > 0)};
}

s64 FloorDiv(s64 n, s64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }  // d > 0

// The pixels of row py, x0..x1, whose centres the triangle covers: along a row each edge
// function is linear in the pixel, so each edge bounds the span on one side. False when empty.
bool RowSpan(const SpanEdge (&e)[3], const Triangle& t, s32 py, s32* x0, s32* x1) {
  s64 lo = t.minX, hi = t.maxX;
  const s64 cy = static_cast<s64>(py) * 16 + 8;
  for (const SpanEdge& edge : e) {
    // E = slope * px + at0 at centre x = 16 px + 8; covered from E >= need.
    const s64 slope = edge.a * 16, at0 = edge.a * 8 + edge.b * cy + edge.c, need = edge.topLeft ? 0 : 1;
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

// A triangle shaded alike at every pixel (a clear, a flat rectangle) filled span by span: the
// pixels, depths and counters of the pixel-by-pixel path at a fraction of its cost. False when
// the triangle is not such a one.
bool DrawFlatRows(const Triangle& t, s32 ys, s32 ye, Efb& efb, PixCounters& pc) {
  const DrawState& ds = *t.ds;
  // Interpolated texture coordinates differ from pixel to pixel; without them every stage
  // reads the same texel everywhere.
  if (UsedMaps(ds.s) != 0 && ds.s.numTexGens > 0) return false;
  f32 clr[2][4];
  FlatShade shade;
  if (!UniformColours(t, clr) || !ShadeFlat(ds, clr, &shade)) return false;
  const ScreenVertex* v = t.v;
  const SpanEdge e[3] = {MakeSpanEdge(v[1], v[2]), MakeSpanEdge(v[2], v[0]), MakeSpanEdge(v[0], v[1])};
  for (s32 py = ys; py <= ye; ++py) {
    s32 x0, x1;
    if (RowSpan(e, t, py, &x0, &x1)) WriteFlatSpan(ds, shade, t, py, x0, x1, efb, pc);
  }
  return true;
}

// Draws the part of a triangle inside rows [y0, y1].
void DrawRows(const Triangle& t, s32 y0, s32 y1, Efb& efb, PixCounters& pc) {
  const ScreenVertex* v = t.v;
  const DrawState& ds = *t.ds;
  s32 ys = std::max(t.minY, y0), ye = std::min(t.maxY, y1);
  if (ys > ye) return;
  if (g_flatSpans && DrawFlatRows(t, ys, ye, efb, pc)) return;
  // Edge functions E_i = (b - a) x (p - a) for the edges opposite each vertex.
  struct Edge {
    s64 a, b, c;  // E(px, py) = a * px + b * py + c, in 1/16 units
    bool topLeft;
  };
  auto edge = [](const ScreenVertex& p, const ScreenVertex& q) {
    s64 dx = q.x - p.x, dy = q.y - p.y;
    Edge e;
    e.a = -dy;
    e.b = dx;
    e.c = dy * p.x - dx * p.y;
    e.topLeft = dy < 0 || (dy == 0 && dx > 0);
    return e;
  };
  Edge e[3] = {edge(v[1], v[2]), edge(v[2], v[0]), edge(v[0], v[1])};
  f32 area = static_cast<f32>(e[2].a * v[2].x + e[2].b * v[2].y + e[2].c);
  f32 invArea = 1.0f / area;

  u32 used = UsedMaps(ds.s);
  bool anyTex = used != 0 && ds.s.numTexGens > 0;
  bool lod = ds.anyLod;
  PixelIn in{};
  for (s32 py = ys; py <= ye; ++py) {
    s64 cy = static_cast<s64>(py) * 16 + 8;
    for (s32 px = t.minX; px <= t.maxX; ++px) {
      s64 cx = static_cast<s64>(px) * 16 + 8;
      s64 w[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        w[k] = e[k].a * cx + e[k].b * cy + e[k].c;
        if (w[k] < 0 || (w[k] == 0 && !e[k].topLeft)) {
          inside = false;
          break;
        }
      }
      if (!inside) continue;
      f32 b0 = static_cast<f32>(w[0]) * invArea;
      f32 b1 = static_cast<f32>(w[1]) * invArea;
      f32 b2 = 1.0f - b0 - b1;
      in.x = px;
      in.y = py;
      in.z = PlaneDepth(t, px, py);
      f32 p0 = b0 * v[0].invW, p1 = b1 * v[1].invW, p2 = b2 * v[2].invW;
      f32 ip = 1.0f / (p0 + p1 + p2);
      for (int c = 0; c < 2; ++c)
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
        // Derivatives for the level of detail: the same sums one pixel right and one down.
        f32 dbx0 = static_cast<f32>(e[0].a * 16) * invArea, dbx1 = static_cast<f32>(e[1].a * 16) * invArea;
        f32 dby0 = static_cast<f32>(e[0].b * 16) * invArea, dby1 = static_cast<f32>(e[1].b * 16) * invArea;
        f32 bx0 = b0 + dbx0, bx1 = b1 + dbx1, bx2 = 1.0f - bx0 - bx1;
        f32 by0 = b0 + dby0, by1 = b1 + dby1, by2 = 1.0f - by0 - by1;
        f32 ipx = 1.0f / (bx0 * v[0].invW + bx1 * v[1].invW + bx2 * v[2].invW);
        f32 ipy = 1.0f / (by0 * v[0].invW + by1 * v[1].invW + by2 * v[2].invW);
        for (u32 i = 0; i < ds.s.numTexGens; ++i) {
          auto at = [&](f32 c0, f32 c1, f32 c2, f32 inv, f32 out[3]) {
            for (int k = 0; k < 3; ++k)
              out[k] = (c0 * v[0].tex[i][k] + c1 * v[1].tex[i][k] + c2 * v[2].tex[i][k]) * inv;
            f32 q = out[2] != 0 ? out[2] : 1e-20f;
            out[0] /= q;
            out[1] /= q;
          };
          f32 c[3], cx3[3], cy3[3];
          at(b0, b1, b2, ip, c);
          at(bx0, bx1, bx2, ipx, cx3);
          at(by0, by1, by2, ipy, cy3);
          in.tex[i][0] = c[0];
          in.tex[i][1] = c[1];
          in.tex[i][2] = 1.0f;
          // Level of detail in units of the texture each stage reads through this
          // coordinate; the stage scales it by its texture's size.
          f32 dsx = cx3[0] - c[0], dtx = cx3[1] - c[1];
          f32 dsy = cy3[0] - c[0], dty = cy3[1] - c[1];
          in.deriv[i][0] = dsx, in.deriv[i][1] = dtx, in.deriv[i][2] = dsy, in.deriv[i][3] = dty;
        }
      }
      ShadePixel(ds, in, efb, pc);
    }
  }
}

// Worker threads kept for the whole run (a frame flushes many times: every copy and every
// pixel-counter read), woken for each flush. Never destroyed: threads parked at exit are fine.
class TilePool {
 public:
  // Runs job(t) for t = 0 .. n - 1 on n workers and returns when all are done.
  void Run(int n, const std::function<void(int)>& job) {
    std::unique_lock<std::mutex> lk(m_mutex);
    while (static_cast<int>(m_workers.size()) < n) {
      int index = static_cast<int>(m_workers.size());
      m_workers.emplace_back([this, index] { Work(index); });
    }
    m_job = &job;
    m_count = n;
    m_pending = static_cast<int>(m_workers.size());
    ++m_generation;
    m_wake.notify_all();
    m_done.wait(lk, [this] { return m_pending == 0; });
    m_job = nullptr;
  }

 private:
  void Work(int index) {
    u64 seen = 0;
    std::unique_lock<std::mutex> lk(m_mutex);
    for (;;) {
      m_wake.wait(lk, [&] { return m_generation != seen; });
      seen = m_generation;
      const std::function<void(int)>* job = m_job;
      bool mine = index < m_count;
      lk.unlock();
      if (mine) (*job)(index);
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

void FlushTiled() {
  Raster& r = R();
  int n = r.threads;
  std::vector<PixCounters> counters(static_cast<size_t>(n));
  std::function<void(int)> job = [&](int t) {
    for (s32 row = t * kTileRows; row < static_cast<s32>(kEfbMaxHeight); row += n * kTileRows) {
      for (const Triangle& tri : r.queue) DrawRows(tri, row, row + kTileRows - 1, r.efb, counters[t]);
    }
  };
  Pool().Run(n, job);
  for (const PixCounters& c : counters) {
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
    r.current = ds;
    if (r.threads > 1) r.held.push_back(ds);
  }
  return r.current.get();
}

void RasterTriangle(const Triangle& tri) {
  Raster& r = R();
  if (r.threads <= 1) {
    DrawRows(tri, 0, static_cast<s32>(kEfbMaxHeight) - 1, r.efb, r.counters);
    return;
  }
  r.queue.push_back(tri);
  if (r.queue.size() >= kMaxQueued || r.held.size() >= kMaxHeld) RasterFlush();
}

void RasterFlush() {
  Raster& r = R();
  if (!r.queue.empty()) {
    // Little to draw: waking the workers costs more than drawing here (same pixels either way).
    u64 area = 0;
    for (const Triangle& t : r.queue) {
      area += static_cast<u64>(t.maxX - t.minX + 1) * static_cast<u64>(t.maxY - t.minY + 1);
    }
    if (area < kMinTiledArea) {
      for (const Triangle& t : r.queue) DrawRows(t, 0, static_cast<s32>(kEfbMaxHeight) - 1, r.efb, r.counters);
    } else {
      FlushTiled();
    }
  }
  r.queue.clear();
  r.held.clear();
  if (r.current != nullptr && r.threads > 1) r.held.push_back(r.current);
}

void RasterSetThreads(int n) {
  if (n <= 0) n = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  R().threads = std::clamp(n, 1, 64);
  R().held.clear();
  if (R().current != nullptr) R().held.push_back(R().current);
}

int RasterThreads() { return R().threads; }

void RasterSetFlatSpans(bool on) { g_flatSpans = on; }

Efb& GetEfb() { return R().efb; }
PixCounters& GetPixCounters() { return R().counters; }
GXTexCache& TexCache() { return R().cache; }

}  // namespace gxi
