// The vertex pipeline: position and normal transform, the two colour channels with their
// lights, texture-coordinate generation, projection, clipping, culling and the viewport, and
// primitive assembly into screen triangles for the rasteriser.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gx/gx_local.h"
#include "platform/os/os.h"

using namespace gxi;

namespace {

struct V3 {
  f32 x, y, z;
};

f32 Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

V3 MulRows(const f32* r, f32 x, f32 y, f32 z) {
  return {r[0] * x + r[1] * y + r[2] * z + r[3], r[4] * x + r[5] * y + r[6] * z + r[7],
          r[8] * x + r[9] * y + r[10] * z + r[11]};
}

// One channel's lit value for one component set (rgb when `alpha` is false).
void LightChannel(const State& s, const ChanCtrl& c, u32 reg, const Vertex& v, V3 pos, V3 nrm, bool alpha, f32 out[4]) {
  const u8* vc = v.hasClr[reg] ? v.clr[reg] : nullptr;
  auto pick = [&](u32 src, const GXColor& regc, int k) -> f32 {
    if (src == GX_SRC_VTX) return vc != nullptr ? vc[k] : 255.0f;
    const u8 rc[4] = {regc.r, regc.g, regc.b, regc.a};
    return rc[k];
  };
  int k0 = alpha ? 3 : 0, k1 = alpha ? 4 : 3;
  for (int k = k0; k < k1; ++k) {
    f32 mat = pick(c.matSrc, s.mat[reg], k);
    if (!c.enable) {
      out[k] = mat;
      continue;
    }
    f32 sum = pick(c.ambSrc, s.amb[reg], k);
    for (int l = 0; l < 8; ++l) {
      if (!(c.lightMask & (1u << l))) continue;
      const GXLightObj& lt = s.lights[l];
      V3 L{lt.pos[0] - pos.x, lt.pos[1] - pos.y, lt.pos[2] - pos.z};
      f32 dist = std::sqrt(Dot(L, L));
      V3 Ln = dist > 0 ? V3{L.x / dist, L.y / dist, L.z / dist} : V3{0, 0, 0};
      f32 ndotl = Dot(nrm, Ln);
      f32 diff = c.diffFn == GX_DF_NONE ? 1.0f : (c.diffFn == GX_DF_SIGN ? ndotl : std::fmax(0.0f, ndotl));
      f32 attn = 1.0f;
      if (c.attnFn == GX_AF_SPOT) {
        V3 d{lt.dir[0], lt.dir[1], lt.dir[2]};
        f32 cs = Dot(Ln, d);
        f32 aa = std::fmax(0.0f, lt.a[0] + lt.a[1] * cs + lt.a[2] * cs * cs);
        f32 da = lt.k[0] + lt.k[1] * dist + lt.k[2] * dist * dist;
        attn = da > 0 ? aa / da : 0.0f;
      } else if (c.attnFn == GX_AF_SPEC) {
        V3 h{lt.dir[0], lt.dir[1], lt.dir[2]};
        f32 hl = std::sqrt(Dot(h, h));
        f32 cs = ndotl > 0 && hl > 0 ? std::fmax(0.0f, Dot(nrm, h) / hl) : 0.0f;
        f32 aa = std::fmax(0.0f, lt.a[0] + lt.a[1] * cs + lt.a[2] * cs * cs);
        f32 da = lt.k[0] + lt.k[1] * cs + lt.k[2] * cs * cs;
        attn = da > 0 ? aa / da : 0.0f;
      }
      const u8 lc[4] = {lt.color.r, lt.color.g, lt.color.b, lt.color.a};
      sum += diff * attn * lc[k];
    }
    sum = std::fmin(255.0f, std::fmax(0.0f, sum));
    out[k] = mat * sum / 255.0f;
  }
}

void GenTexCoords(const State& s, const Vertex& v, XfVertex& o) {
  for (u32 i = 0; i < s.numTexGens; ++i) {
    const TexGen& g = s.texGen[i];
    f32 in[4] = {0, 0, 1, 1};
    if (g.src == GX_TG_POS) {
      in[0] = v.pos[0], in[1] = v.pos[1], in[2] = v.pos[2];
    } else if (g.src == GX_TG_NRM) {
      in[0] = v.nrm[0], in[1] = v.nrm[1], in[2] = v.nrm[2];
    } else if (g.src >= GX_TG_TEX0 && g.src <= GX_TG_TEX7) {
      in[0] = v.tex[g.src - GX_TG_TEX0][0], in[1] = v.tex[g.src - GX_TG_TEX0][1];
    } else if (g.src >= GX_TG_TEXCOORD0 && g.src <= GX_TG_TEXCOORD6) {
      const f32* t = o.tex[g.src - GX_TG_TEXCOORD0];
      in[0] = t[0], in[1] = t[1], in[2] = t[2];
    } else if (g.src == GX_TG_COLOR0 || g.src == GX_TG_COLOR1) {
      const f32* c = o.clr[g.src - GX_TG_COLOR0];
      in[0] = c[0] / 255.0f, in[1] = c[1] / 255.0f;
    }
    f32 st[3];
    if (g.func == GX_TG_MTX2x4 || g.func == GX_TG_MTX3x4) {
      const f32* m = PosRow(s, v.texmtx[i]);
      st[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3];
      st[1] = m[4] * in[0] + m[5] * in[1] + m[6] * in[2] + m[7] * in[3];
      st[2] = g.func == GX_TG_MTX3x4 ? m[8] * in[0] + m[9] * in[1] + m[10] * in[2] + m[11] * in[3] : 1.0f;
    } else {
      // Bump and special generators pass their source on.
      st[0] = in[0], st[1] = in[1], st[2] = 1.0f;
    }
    if (g.normalize) {
      f32 l = std::sqrt(st[0] * st[0] + st[1] * st[1] + st[2] * st[2]);
      if (l > 0) st[0] /= l, st[1] /= l, st[2] /= l;
    }
    if (g.postMtx >= GX_PTTEXMTX0 && g.postMtx <= GX_PTIDENTITY) {
      const f32* m = &s.postMem[(g.postMtx - GX_PTTEXMTX0) * 4];
      V3 r = MulRows(m, st[0], st[1], st[2]);
      st[0] = r.x, st[1] = r.y, st[2] = r.z;
    }
    std::memcpy(o.tex[i], st, sizeof st);
  }
}

XfVertex Transform(const State& s, const Vertex& v) {
  XfVertex o{};
  const f32* m = PosRow(s, v.pnmtx);
  V3 pos = MulRows(m, v.pos[0], v.pos[1], v.pos[2]);
  const f32* n = &s.nrmMem[(v.pnmtx % 32) * 3];
  V3 nrm{n[0] * v.nrm[0] + n[1] * v.nrm[1] + n[2] * v.nrm[2], n[3] * v.nrm[0] + n[4] * v.nrm[1] + n[5] * v.nrm[2],
         n[6] * v.nrm[0] + n[7] * v.nrm[1] + n[8] * v.nrm[2]};
  const f32* p = s.proj;
  if (s.projType == GX_PERSPECTIVE) {
    o.clip[0] = pos.x * p[0] + pos.z * p[1];
    o.clip[1] = pos.y * p[2] + pos.z * p[3];
    o.clip[2] = pos.z * p[4] + p[5];
    o.clip[3] = -pos.z;
  } else {
    o.clip[0] = pos.x * p[0] + p[1];
    o.clip[1] = pos.y * p[2] + p[3];
    o.clip[2] = pos.z * p[4] + p[5];
    o.clip[3] = 1.0f;
  }
  for (u32 c = 0; c < 2; ++c) {
    if (c < s.numChans) {
      LightChannel(s, s.chan[c], c, v, pos, nrm, false, o.clr[c]);
      LightChannel(s, s.chan[2 + c], c, v, pos, nrm, true, o.clr[c]);
    }
  }
  GenTexCoords(s, v, o);
  return o;
}

// ---------------------------------------------------------------------------------------------
// Clipping in clip space: near and far depth, and a wide guard band in x and y so that the
// screen coordinates stay in range.

constexpr f32 kGuard = 8.0f;

f32 PlaneDist(const XfVertex& v, int plane) {
  const f32* c = v.clip;
  switch (plane) {
    case 0:
      return c[2] + c[3];  // near: z >= -w
    case 1:
      return -c[2];  // far: z <= 0
    case 2:
      return kGuard * c[3] - c[0];
    case 3:
      return kGuard * c[3] + c[0];
    case 4:
      return kGuard * c[3] - c[1];
    default:
      return kGuard * c[3] + c[1];
  }
}

XfVertex Lerp(const XfVertex& a, const XfVertex& b, f32 t) {
  XfVertex o;
  const f32* pa = &a.clip[0];
  const f32* pb = &b.clip[0];
  f32* po = &o.clip[0];
  constexpr int kFloats = sizeof(XfVertex) / sizeof(f32);
  for (int i = 0; i < kFloats; ++i) po[i] = pa[i] + (pb[i] - pa[i]) * t;
  return o;
}

// One bit for each plane the vertex lies outside of, by the distances the clipper uses (a NaN
// distance counts as outside, as it does there).
u32 Outcode(const XfVertex& v) {
  u32 code = 0;
  for (int plane = 0; plane < 6; ++plane) code |= static_cast<u32>(!(PlaneDist(v, plane) >= 0)) << plane;
  return code;
}

// True when every vertex lies inside every plane: clipping would give the polygon back as it is.
bool WhollyInside(const XfVertex* poly, int n) {
  u32 any = 0;
  for (int i = 0; i < n; ++i) any |= Outcode(poly[i]);
  return any == 0;
}

int ClipPolygon(XfVertex* poly, int n, XfVertex* tmp) {
  if (n >= 3 && WhollyInside(poly, n)) return n;
  for (int plane = 0; plane < 6; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const XfVertex& a = poly[i];
      const XfVertex& b = poly[(i + 1) % n];
      f32 da = PlaneDist(a, plane), db = PlaneDist(b, plane);
      if (da >= 0) tmp[m++] = a;
      if ((da >= 0) != (db >= 0)) tmp[m++] = Lerp(a, b, da / (da - db));
    }
    std::memcpy(poly, tmp, sizeof(XfVertex) * m);
    n = m;
    if (n < 3) return 0;
  }
  return n;
}

ScreenVertex ToScreen(const State& s, const XfVertex& v) {
  ScreenVertex o;
  f32 w = v.clip[3];
  f32 iw = w != 0 ? 1.0f / w : 0.0f;
  const f32* vp = s.viewport;
  f32 xs = vp[0] + vp[2] * 0.5f * (1.0f + v.clip[0] * iw);
  f32 ys = vp[1] + vp[3] * 0.5f * (1.0f - v.clip[1] * iw);
  f32 zs = vp[5] + v.clip[2] * iw * (vp[5] - vp[4]);
  o.x = static_cast<s32>(std::lround(xs * 16.0f));
  o.y = static_cast<s32>(std::lround(ys * 16.0f));
  o.z = std::fmin(1.0f, std::fmax(0.0f, zs));
  o.invW = iw;
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 4; ++k) o.clr[c][k] = v.clr[c][k] * iw;
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 3; ++k) o.tex[t][k] = v.tex[t][k] * iw;
  return o;
}

// The depth plane of a triangle in screen space: z = a x + b y + c over pixel centres.
void DepthPlane(const ScreenVertex (&v)[3], f32 (&plane)[3]) {
  f32 x0 = (v[0].x - 8) / 16.0f, y0 = (v[0].y - 8) / 16.0f;
  f32 x1 = (v[1].x - 8) / 16.0f, y1 = (v[1].y - 8) / 16.0f;
  f32 x2 = (v[2].x - 8) / 16.0f, y2 = (v[2].y - 8) / 16.0f;
  f32 det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  f32 dz1 = v[1].z - v[0].z, dz2 = v[2].z - v[0].z;
  f32 a = (dz1 * (y2 - y0) - dz2 * (y1 - y0)) / det;
  f32 b = (dz2 * (x1 - x0) - dz1 * (x2 - x0)) / det;
  plane[0] = a;
  plane[1] = b;
  plane[2] = v[0].z - a * x0 - b * y0;
}

void EmitTriangle(const DrawState* ds, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, bool cull) {
  const State& s = ds->s;
  s64 area = static_cast<s64>(b.x - a.x) * (c.y - a.y) - static_cast<s64>(c.x - a.x) * (b.y - a.y);
  if (area == 0) return;
  Triangle t;
  t.ds = ds;
  t.v[0] = a;
  t.v[1] = area > 0 ? b : c;
  t.v[2] = area > 0 ? c : b;
  // The depth plane; in co-planar mode the plane of the last triangle set up without it, so
  // decals meet their surface exactly. Set-up comes before culling and the scissor: a triangle
  // culled whole or off the frame still hands its plane on (how a co-planar reference plane is
  // given without drawing anything).
  static f32 s_lastPlane[3] = {0, 0, 1};
  if (s.coplanar) {
    std::memcpy(t.zPlane, s_lastPlane, sizeof t.zPlane);
  } else {
    DepthPlane(t.v, t.zPlane);
    std::memcpy(s_lastPlane, t.zPlane, sizeof t.zPlane);
  }
  if (cull) {
    // Clockwise on screen is the front face.
    if (s.cull == GX_CULL_ALL) return;
    if (s.cull == GX_CULL_BACK && area < 0) return;
    if (s.cull == GX_CULL_FRONT && area > 0) return;
  }
  s32 minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  s32 minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  // Pixels whose centres can be covered, clipped to the scissor and the frame buffer.
  s32 sx0 = static_cast<s32>(s.scissor[0]), sy0 = static_cast<s32>(s.scissor[1]);
  s32 sx1 = sx0 + static_cast<s32>(s.scissor[2]) - 1, sy1 = sy0 + static_cast<s32>(s.scissor[3]) - 1;
  t.minX = std::max({(minX - 8 + 15) >> 4, sx0, 0});
  t.minY = std::max({(minY - 8 + 15) >> 4, sy0, 0});
  t.maxX = std::min({(maxX - 8) >> 4, sx1, static_cast<s32>(kEfbMaxWidth) - 1});
  t.maxY = std::min({(maxY - 8) >> 4, sy1, static_cast<s32>(kEfbMaxHeight) - 1});
  if (t.minX > t.maxX || t.minY > t.maxY) return;
  RasterTriangle(t);
}

void DrawPolygon(const DrawState* ds, const XfVertex* in, int n, bool cull) {
  XfVertex poly[16], tmp[16];
  // A polygon wholly inside is drawn from its own vertices, without copies.
  const XfVertex* clipped = in;
  if (!(n >= 3 && WhollyInside(in, n))) {
    std::memcpy(poly, in, sizeof(XfVertex) * n);
    n = ClipPolygon(poly, n, tmp);
    clipped = poly;
  }
  if (n < 3) return;
  ScreenVertex sv[16];
  for (int i = 0; i < n; ++i) sv[i] = ToScreen(ds->s, clipped[i]);
  for (int i = 1; i + 1 < n; ++i) EmitTriangle(ds, sv[0], sv[i], sv[i + 1], cull);
}

// Lines and points are drawn as screen-aligned quads one pixel wide.
void DrawQuadAround(const DrawState* ds, const XfVertex& a, const XfVertex& b) {
  if (a.clip[3] <= 0 || b.clip[3] <= 0) return;
  if (PlaneDist(a, 0) < 0 || PlaneDist(a, 1) < 0 || PlaneDist(b, 0) < 0 || PlaneDist(b, 1) < 0) return;
  ScreenVertex sa = ToScreen(ds->s, a), sb = ToScreen(ds->s, b);
  s32 dx = sb.x - sa.x, dy = sb.y - sa.y;
  ScreenVertex q[4] = {sa, sa, sb, sb};
  if (dx == 0 && dy == 0) {
    q[0].x -= 8, q[0].y -= 8;
    q[1].x += 8, q[1].y -= 8;
    q[2].x += 8, q[2].y += 8;
    q[3].x -= 8, q[3].y += 8;
  } else if (std::abs(dx) >= std::abs(dy)) {
    q[0].y -= 8, q[1].y += 8, q[2].y += 8, q[3].y -= 8;
  } else {
    q[0].x -= 8, q[1].x += 8, q[2].x += 8, q[3].x -= 8;
  }
  EmitTriangle(ds, q[0], q[1], q[2], false);
  EmitTriangle(ds, q[0], q[2], q[3], false);
}

}  // namespace

namespace gxi {

void DrawPrimitive(u32 prim, const std::vector<Vertex>& verts) {
  size_t n = verts.size();
  if (n == 0) return;
  const DrawState* ds = CurrentDrawState();
  const State& s = ds->s;
  thread_local std::vector<XfVertex> xv;  // every element is written below; kept for its pages
  xv.resize(n);
  for (size_t i = 0; i < n; ++i) xv[i] = Transform(s, verts[i]);
  XfVertex tri[3];
  switch (prim) {
    case GX_TRIANGLES:
      for (size_t i = 0; i + 2 < n; i += 3) {
        tri[0] = xv[i], tri[1] = xv[i + 1], tri[2] = xv[i + 2];
        DrawPolygon(ds, tri, 3, true);
      }
      break;
    case GX_TRIANGLESTRIP:
      for (size_t i = 0; i + 2 < n; ++i) {
        // Every other triangle is turned round so that all keep the strip's winding.
        bool odd = i & 1;
        tri[0] = xv[i], tri[1] = xv[odd ? i + 2 : i + 1], tri[2] = xv[odd ? i + 1 : i + 2];
        DrawPolygon(ds, tri, 3, true);
      }
      break;
    case GX_TRIANGLEFAN:
      for (size_t i = 1; i + 1 < n; ++i) {
        tri[0] = xv[0], tri[1] = xv[i], tri[2] = xv[i + 1];
        DrawPolygon(ds, tri, 3, true);
      }
      break;
    case GX_QUADS:
      for (size_t i = 0; i + 3 < n; i += 4) {
        tri[0] = xv[i], tri[1] = xv[i + 1], tri[2] = xv[i + 2];
        DrawPolygon(ds, tri, 3, true);
        tri[0] = xv[i], tri[1] = xv[i + 2], tri[2] = xv[i + 3];
        DrawPolygon(ds, tri, 3, true);
      }
      break;
    case GX_LINES:
      for (size_t i = 0; i + 1 < n; i += 2) DrawQuadAround(ds, xv[i], xv[i + 1]);
      break;
    case GX_LINESTRIP:
      for (size_t i = 0; i + 1 < n; ++i) DrawQuadAround(ds, xv[i], xv[i + 1]);
      break;
    case GX_POINTS:
      for (size_t i = 0; i < n; ++i) DrawQuadAround(ds, xv[i], xv[i]);
      break;
    default:
      OSReport("GX: primitive 0x%02X is not drawn\n", prim);
      break;
  }
}

}  // namespace gxi
