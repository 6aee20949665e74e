// Per-pixel work: the texture environment in the hardware's 8-bit integer arithmetic (with
// 11-bit signed registers), the indirect stage, then alpha compare, depth, fog, blending and
// the write into the frame buffer in its pixel format.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gx/gx_local.h"

using namespace gxi;

namespace {

using C4 = s32[4];

inline u8 ToByte(f32 v) { return static_cast<u8>(std::clamp(static_cast<s32>(v + 0.5f), 0, 255)); }

bool Compare(u32 func, u32 a, u32 b) {
  switch (func) {
    case GX_NEVER:
      return false;
    case GX_LESS:
      return a < b;
    case GX_EQUAL:
      return a == b;
    case GX_LEQUAL:
      return a <= b;
    case GX_GREATER:
      return a > b;
    case GX_NEQUAL:
      return a != b;
    case GX_GEQUAL:
      return a >= b;
    default:
      return true;
  }
}

}  // namespace

namespace gxi {

// The constant a stage selects: fractions of one, a whole constant colour, or one of its
// components.
s32 Konst(const State& s, u32 sel, int k) {
  if (sel < 8) return sel == 0 ? 255 : static_cast<s32>((8 - sel) * 32);
  if (sel >= 0x0C && sel < 0x10) {
    const GXColor& c = s.kcolor[sel - 0x0C];
    const u8 v[4] = {c.r, c.g, c.b, c.a};
    return v[k];
  }
  if (sel >= 0x10) {
    const GXColor& c = s.kcolor[(sel - 0x10) & 3];
    const u8 v[4] = {c.r, c.g, c.b, c.a};
    return v[(sel - 0x10) >> 2];
  }
  return 0;
}

f32 LodFromDerivatives(u32 width, u32 height, const f32* deriv) {
  f32 w = static_cast<f32>(width), h = static_cast<f32>(height);
  f32 dx = deriv[0] * deriv[0] * w * w + deriv[1] * deriv[1] * h * h;
  f32 dy = deriv[2] * deriv[2] * w * w + deriv[3] * deriv[3] * h * h;
  f32 m = std::max(dx, dy);
  return m > 0 ? 0.5f * std::log2(m) : -16.0f;
}

}  // namespace gxi

namespace {

// a*(1-c) + b*c in 8 bits, times 256: c is widened so that 255 means all of b.
[[gnu::always_inline]] inline s32 Lerp256(s32 a, s32 b, s32 c) {
  a &= 255, b &= 255, c &= 255;
  c += c >> 7;
  return a * (256 - c) + b * c;
}

[[gnu::always_inline]] inline s32 Finish(const TevCombiner& op, s32 d, s32 lerp) {
  static const s32 kBias[4] = {0, 128, -128, 0};
  s32 v = d * 256 + (op.op == GX_TEV_SUB ? -lerp : lerp) + kBias[op.bias & 3] * 256;
  switch (op.scale) {
    case GX_CS_SCALE_2:
      v *= 2;
      break;
    case GX_CS_SCALE_4:
      v *= 4;
      break;
    case GX_CS_DIVIDE_2:
      v /= 2;
      break;
    default:
      break;
  }
  v = (v + 128) >> 8;
  return op.clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
}

bool CompareOp(u32 op, const s32* a, const s32* b, int k) {
  auto pack = [](const s32* c, int n) {
    u32 v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<u32>(c[i] & 255);
    return v;
  };
  switch (op) {
    case GX_TEV_COMP_R8_GT:
      return (a[0] & 255) > (b[0] & 255);
    case GX_TEV_COMP_R8_EQ:
      return (a[0] & 255) == (b[0] & 255);
    case GX_TEV_COMP_GR16_GT:
      return pack(a, 2) > pack(b, 2);
    case GX_TEV_COMP_GR16_EQ:
      return pack(a, 2) == pack(b, 2);
    case GX_TEV_COMP_BGR24_GT:
      return pack(a, 3) > pack(b, 3);
    case GX_TEV_COMP_BGR24_EQ:
      return pack(a, 3) == pack(b, 3);
    case GX_TEV_COMP_RGB8_GT:
      return (a[k] & 255) > (b[k] & 255);
    default:
      return (a[k] & 255) == (b[k] & 255);
  }
}

void SampleMap(const DrawState& ds, u32 map, f32 s, f32 t, const f32* deriv, u8 out[4]) {
  const GXTexture* tex = ds.tex[map].get();
  if (tex == nullptr) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  if (!ds.needLod[map]) {
    GXTexSample(*tex, ds.sampler[map], s, t, 0.0f, out);
    return;
  }
  GXTexSample(*tex, ds.sampler[map], s, t, LodFromDerivatives(ds.texW[map], ds.texH[map], deriv), out);
}

struct IndState {
  f32 prevOffset[2] = {0, 0};
};

// Coordinates of a stage in texels after its indirect offset.
void StageCoords(const DrawState& ds, const TevStage& st, const PixelIn& in, IndState& ind, f32* s, f32* t) {
  const State& S = ds.s;
  u32 coord = st.coord < 8 ? st.coord : 0;
  *s = in.tex[coord][0];
  *t = in.tex[coord][1];
  const TevIndirect& ti = st.ind;
  bool active = ti.indStage < S.numIndStages &&
                (ti.mtx != GX_ITM_OFF || ti.wrapS != GX_ITW_OFF || ti.wrapT != GX_ITW_OFF || ti.addPrev);
  if (!active) return;
  u32 map = st.map & 7;
  f32 w = ds.texW[map] ? static_cast<f32>(ds.texW[map]) : 1.0f;
  f32 h = ds.texH[map] ? static_cast<f32>(ds.texH[map]) : 1.0f;
  f32 ts = *s * w, tt = *t * h;
  // Wrapping of the direct coordinate (texels), before the offset is added.
  auto wrap = [](f32 v, u32 mode) {
    if (mode == GX_ITW_OFF) return v;
    if (mode == GX_ITW_0) return 0.0f;
    f32 m = static_cast<f32>(256 >> (mode - 1));
    return v - std::floor(v / m) * m;
  };
  ts = wrap(ts, ti.wrapS);
  tt = wrap(tt, ti.wrapT);
  f32 off[2] = {0, 0};
  u32 is = ti.indStage;
  u32 icoord = S.indCoord[is] < 8 ? S.indCoord[is] : 0;
  u32 imap = S.indMap[is] & 7;
  f32 scaleS = 1.0f / static_cast<f32>(1u << (S.indScaleS[is] & 15));
  f32 scaleT = 1.0f / static_cast<f32>(1u << (S.indScaleT[is] & 15));
  u8 texel[4];
  const f32 noDeriv[4] = {0, 0, 0, 0};
  SampleMap(ds, imap, in.tex[icoord][0] * scaleS, in.tex[icoord][1] * scaleT, noDeriv, texel);
  // The offsets are read from alpha, blue and green, biased when asked.
  f32 stu[3] = {static_cast<f32>(texel[3]), static_cast<f32>(texel[2]), static_cast<f32>(texel[1])};
  static const u32 kBits[4] = {8, 5, 4, 3};
  u32 bits = kBits[ti.format & 3];
  for (int k = 0; k < 3; ++k) {
    stu[k] = static_cast<f32>(static_cast<u32>(stu[k]) >> (8 - bits));
    if (ti.bias & (1u << k)) stu[k] -= bits == 8 ? 128.0f : 1.0f;
  }
  if (ti.mtx >= GX_ITM_0 && ti.mtx <= GX_ITM_2) {
    const f32(*m)[3] = S.indMtx[ti.mtx - GX_ITM_0];
    f32 scale = std::ldexp(1.0f, S.indMtxExp[ti.mtx - GX_ITM_0]);
    for (int r = 0; r < 2; ++r) off[r] = (m[r][0] * stu[0] + m[r][1] * stu[1] + m[r][2] * stu[2]) * scale;
  } else if (ti.mtx >= GX_ITM_S0 && ti.mtx <= GX_ITM_S2) {
    off[0] = *s * stu[0] * std::ldexp(1.0f, S.indMtxExp[ti.mtx - GX_ITM_S0]);
  } else if (ti.mtx >= GX_ITM_T0 && ti.mtx <= GX_ITM_T2) {
    off[1] = *t * stu[1] * std::ldexp(1.0f, S.indMtxExp[ti.mtx - GX_ITM_T0]);
  }
  if (ti.addPrev) off[0] += ind.prevOffset[0], off[1] += ind.prevOffset[1];
  ind.prevOffset[0] = off[0];
  ind.prevOffset[1] = off[1];
  // The processor's texel coordinates are fixed point, so a whole-texel sum names exactly that
  // texel; for point sampling a nudge far below its 1/128-texel step keeps the division by the
  // size and the sampler's scaling back from landing on the texel before.
  const f32 nudge = ds.sampler[map].magFilter == GX_NEAR ? 1.0f / 1024.0f : 0.0f;
  *s = (ts + off[0] + nudge) / w;
  *t = (tt + off[1] + nudge) / h;
}

// The inputs a stage can select, laid out by colour-argument number (GX_CC_*): each row holds
// r g b a; the alpha rows (APREV, A0 ...) hold their alpha in all four.
enum : int { kBankTexc = 8, kBankRasc = 10, kBankKonst = 14 };

// Row of the bank an alpha argument (GX_CA_*) reads its alpha from.
constexpr int kAlphaRow[8] = {1, 3, 5, 7, 9, 11, kBankKonst, 15};

inline void SetRegRows(s32 (*bank)[4], int r, const s32* v) {
  bank[2 * r][0] = v[0], bank[2 * r][1] = v[1], bank[2 * r][2] = v[2], bank[2 * r][3] = v[3];
  bank[2 * r + 1][0] = bank[2 * r + 1][1] = bank[2 * r + 1][2] = bank[2 * r + 1][3] = v[3];
}

inline void SetColourRows(s32 (*bank)[4], int row, const s32* v) {
  bank[row][0] = v[0], bank[row][1] = v[1], bank[row][2] = v[2], bank[row][3] = v[3];
  bank[row + 1][0] = bank[row + 1][1] = bank[row + 1][2] = bank[row + 1][3] = v[3];
}

// Runs the active stages; out gets the last value of the previous register, lastTex the texel
// the last stage read (as sampled, before its swap; 0 when it reads none).
void RunTev(const DrawState& ds, const PixelIn& in, s32 out[4], u8 lastTex[4]) {
  const State& S = ds.s;
  s32 bank[16][4];
  s32 reg[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) reg[r][k] = S.tevReg[r][k];
    SetRegRows(bank, r, reg[r]);
  }
  const s32 zero[4] = {0, 0, 0, 0};
  SetColourRows(bank, kBankTexc, zero);
  for (int k = 0; k < 4; ++k) bank[12][k] = 255, bank[13][k] = 128, bank[15][k] = 0;
  IndState ind;
  for (u32 i = 0; i < S.numTevStages; ++i) {
    const TevStage& st = S.tev[i];
    // Rasterised colour, swapped.
    s32 ras[4] = {0, 0, 0, 0};
    u32 ch = st.chan;
    if (ch == GX_COLOR0A0 || ch == GX_COLOR1A1 || ch <= GX_ALPHA1) {
      u32 c = (ch == GX_COLOR1A1 || ch == GX_COLOR1 || ch == GX_ALPHA1) ? 1 : 0;
      if (c < S.numChans) {
        for (int k = 0; k < 4; ++k) ras[k] = ToByte(in.clr[c][k]);
      }
    }
    const u8* rs = S.swapTable[st.rasSwap];
    const s32 rasc[4] = {ras[rs[0]], ras[rs[1]], ras[rs[2]], ras[rs[3]]};
    SetColourRows(bank, kBankRasc, rasc);
    // Texture colour, swapped.
    if (st.map != GX_TEXMAP_NULL && !(st.map & GX_TEX_DISABLE)) {
      f32 s, t;
      StageCoords(ds, st, in, ind, &s, &t);
      u8 tx[4];
      SampleMap(ds, st.map & 7, s, t, in.deriv[st.coord < 8 ? st.coord : 0], tx);
      if (i + 1 == S.numTevStages) std::memcpy(lastTex, tx, 4);
      const u8* ts = S.swapTable[st.texSwap];
      const s32 texc[4] = {tx[ts[0]], tx[ts[1]], tx[ts[2]], tx[ts[3]]};
      SetColourRows(bank, kBankTexc, texc);
    } else {
      SetColourRows(bank, kBankTexc, zero);
    }
    const s32* kc = ds.konst[i];
    for (int k = 0; k < 4; ++k) bank[kBankKonst][k] = kc[k];

    s32 res[4];
    const TevCombiner& cc = st.color;
    const s32* A = bank[cc.in[0]];
    const s32* B = bank[cc.in[1]];
    const s32* C = bank[cc.in[2]];
    const s32* D = bank[cc.in[3]];
    for (int k = 0; k < 3; ++k) {
      if (cc.op <= GX_TEV_SUB) {
        res[k] = Finish(cc, D[k], Lerp256(A[k], B[k], C[k]));
      } else {
        s32 v = D[k] + (CompareOp(cc.op, A, B, k) ? (C[k] & 255) : 0);
        res[k] = cc.clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
      }
    }
    const TevCombiner& ac = st.alpha;
    s32 aa = bank[kAlphaRow[ac.in[0]]][3], ab = bank[kAlphaRow[ac.in[1]]][3];
    s32 acv = bank[kAlphaRow[ac.in[2]]][3], ad = bank[kAlphaRow[ac.in[3]]][3];
    if (ac.op <= GX_TEV_SUB) {
      res[3] = Finish(ac, ad, Lerp256(aa, ab, acv));
    } else {
      bool cond;
      if (ac.op >= GX_TEV_COMP_A8_GT) {
        cond = ac.op == GX_TEV_COMP_A8_GT ? (aa & 255) > (ab & 255) : (aa & 255) == (ab & 255);
      } else {
        cond = CompareOp(ac.op, A, B, 0);
      }
      s32 v = ad + (cond ? (acv & 255) : 0);
      res[3] = ac.clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
    }
    // Whole rows are written at once (the next stage reads them whole).
    if (cc.out == ac.out) {
      std::memcpy(reg[cc.out], res, sizeof res);
      SetRegRows(bank, static_cast<int>(cc.out), res);
    } else {
      const s32 vc[4] = {res[0], res[1], res[2], reg[cc.out][3]};
      const s32 va[4] = {reg[ac.out][0], reg[ac.out][1], reg[ac.out][2], res[3]};
      std::memcpy(reg[cc.out], vc, sizeof vc);
      std::memcpy(reg[ac.out], va, sizeof va);
      SetRegRows(bank, static_cast<int>(cc.out), vc);
      SetRegRows(bank, static_cast<int>(ac.out), va);
    }
  }
  for (int k = 0; k < 4; ++k) out[k] = std::clamp(reg[0][k], 0, 255);
}

// Range adjustment: a pixel's view ray is longer than the eye depth by a factor that grows with
// its distance from the centre column; the table holds it in 1/256 for each 32 columns.
f32 FogRangeFactor(const State& s, s32 x) {
  if (!s.fogRangeAdj) return 1.0f;
  u32 column = static_cast<u32>(std::abs(x - static_cast<s32>(s.fogRangeCenter)));
  return static_cast<f32>(s.fogRangeTable[std::min<u32>(9, column / 32)]) / 256.0f;
}

f32 FogFactor(const State& s, f32 z, s32 px) {
  f32 x;
  u32 type = s.fogType;
  f32 range = s.fogEnd - s.fogStart;
  if (range == 0) return 0;
  if (type >= GX_FOG_ORTHO_LIN) {
    f32 ze = s.fogNear + z * (s.fogFar - s.fogNear);
    x = (ze * FogRangeFactor(s, px) - s.fogStart) / range;
    type -= 8;
  } else {
    // Eye distance from the screen depth of a perspective projection.
    f32 denom = s.fogFar - z * (s.fogFar - s.fogNear);
    f32 ze = denom != 0 ? s.fogFar * s.fogNear / denom : s.fogFar;
    x = (ze * FogRangeFactor(s, px) - s.fogStart) / range;
  }
  x = std::clamp(x, 0.0f, 1.0f);
  switch (type) {
    case GX_FOG_PERSP_LIN:
      return x;
    case GX_FOG_PERSP_EXP:
      return 1.0f - std::exp2(-8.0f * x);
    case GX_FOG_PERSP_EXP2:
      return 1.0f - std::exp2(-8.0f * x * x);
    case GX_FOG_PERSP_REVEXP:
      return std::exp2(-8.0f * (1.0f - x));
    case GX_FOG_PERSP_REVEXP2:
      return std::exp2(-8.0f * (1.0f - x) * (1.0f - x));
    default:
      return 0;
  }
}

s32 Factor(u32 f, const s32* src, const s32* dst, int k, bool isSrc) {
  switch (f) {
    case GX_BL_ZERO:
      return 0;
    case GX_BL_ONE:
      return 255;
    case GX_BL_SRCCLR:
      return isSrc ? dst[k] : src[k];
    case GX_BL_INVSRCCLR:
      return 255 - (isSrc ? dst[k] : src[k]);
    case GX_BL_SRCALPHA:
      return src[3];
    case GX_BL_INVSRCALPHA:
      return 255 - src[3];
    case GX_BL_DSTALPHA:
      return dst[3];
    default:
      return 255 - dst[3];
  }
}

s32 Logic(u32 op, s32 s, s32 d) {
  switch (op) {
    case GX_LO_CLEAR:
      return 0;
    case GX_LO_AND:
      return s & d;
    case GX_LO_REVAND:
      return s & ~d;
    case GX_LO_COPY:
      return s;
    case GX_LO_INVAND:
      return ~s & d;
    case GX_LO_NOOP:
      return d;
    case GX_LO_XOR:
      return s ^ d;
    case GX_LO_OR:
      return s | d;
    case GX_LO_NOR:
      return ~(s | d);
    case GX_LO_EQUIV:
      return ~(s ^ d);
    case GX_LO_INV:
      return ~d;
    case GX_LO_REVOR:
      return s | ~d;
    case GX_LO_INVCOPY:
      return ~s;
    case GX_LO_INVOR:
      return ~s | d;
    case GX_LO_NAND:
      return ~(s & d);
    default:
      return 255;
  }
}

u32 DepthValue(const State& s, f32 z) {
  u32 z24 = static_cast<u32>(std::clamp(z, 0.0f, 1.0f) * 16777215.0f + 0.5f);
  return s.pixelFmt == GX_PF_RGB565_Z16 ? z24 & 0xFFFF00 : z24;
}

// The pixel's depth with the depth texture applied: the texel holds the depth bits its format
// names (decoded most significant byte first in r g b).
u32 TexturedDepth(const State& s, u32 z, const u8 tex[4]) {
  u32 t = static_cast<u32>(tex[0]) << 16;
  if (s.zTexFormat != GX_TF_Z8) t |= static_cast<u32>(tex[1]) << 8;
  if (s.zTexFormat == GX_TF_Z24X8) t |= tex[2];
  u32 v = t + s.zTexBias + (s.zTexOp == GX_ZT_ADD ? z : 0);
  v = std::min<u32>(v, 0xFFFFFF);
  return s.pixelFmt == GX_PF_RGB565_Z16 ? v & 0xFFFF00 : v;
}

// Depth test and update at one stage of the pipeline; false when the pixel dies.
bool DepthStage(const State& s, u32 z, u32& dst, u32& in, u32& out) {
  ++in;
  if (s.zCompare && !Compare(s.zFunc, z, dst)) return false;
  ++out;
  if (s.zCompare && s.zUpdate) dst = z;
  return true;
}

// Depth from a texture is known only after texturing, so the test waits for it.
bool DepthBeforeTexturing(const State& s) { return s.zBeforeTex && s.zTexOp == GX_ZT_DISABLE; }

// Whether the pixel operations after the texture environment treat every pixel alike: no
// depth texture or fog, a colour that replaces the frame's, and a depth test that cannot fail.
bool PixelOpsAlike(const State& s) {
  const bool blends = s.blendMode == GX_BM_BLEND || s.blendMode == GX_BM_SUBTRACT || s.blendMode == GX_BM_LOGIC;
  return s.zTexOp == GX_ZT_DISABLE && s.fogType == GX_FOG_NONE && !blends && (!s.zCompare || s.zFunc == GX_ALWAYS);
}

// Whether every value within a relative 1e-4 of a rasterised colour gives the same byte (far
// beyond the few last-bit errors of interpolating one colour across a triangle).
bool ByteIsStable(f32 v) {
  if (!(std::fabs(v) < 65536.0f)) return false;
  return ToByte(v * (1.0f - 1e-4f)) == ToByte(v * (1.0f + 1e-4f));
}

}  // namespace

namespace gxi {

bool ShadeFlat(const DrawState& ds, const f32 (&clr)[2][4], FlatShade* out) {
  if (!PixelOpsAlike(ds.s)) return false;
  PixelIn in{};
  const u32 numChans = std::min<u32>(ds.s.numChans, 2);
  for (u32 c = 0; c < numChans; ++c) {
    for (int k = 0; k < 4; ++k) {
      if (!ByteIsStable(clr[c][k])) return false;
      in.clr[c][k] = clr[c][k];
    }
  }
  u8 lastTex[4] = {0, 0, 0, 0};
  RunTev(ds, in, out->c, lastTex);
  out->pass = AlphaTestPasses(ds.s, out->c[3]);
  return true;
}

void WriteFlatSpan(const DrawState& ds, const FlatShade& f, const Triangle& t, s32 y, s32 x0, s32 x1, Efb& efb,
                   PixCounters& pc) {
  const State& s = ds.s;
  const u32 n = static_cast<u32>(x1 - x0 + 1);
  const size_t first = static_cast<size_t>(y) * kEfbMaxWidth + static_cast<size_t>(x0);
  // The depth test passes everywhere; only its counters and the depth writes remain.
  auto depthStage = [&](u32& in, u32& passed) {
    in += n;
    passed += n;
    if (!(s.zCompare && s.zUpdate)) return;
    u32* dz = &efb.depth[first];
    if (t.zPlane[0] == 0.0f) {
      // Level along the row: x adds a zero of one sign or the other, which no sum of finite
      // terms and no depth conversion tells apart.
      std::fill(dz, dz + n, DepthValue(s, PlaneDepth(t, x0, y)));
      return;
    }
    for (s32 x = x0; x <= x1; ++x) *dz++ = DepthValue(s, PlaneDepth(t, x, y));
  };
  const bool early = DepthBeforeTexturing(s);
  if (early) depthStage(pc.topIn, pc.topOut);
  if (!f.pass) return;
  if (!early) depthStage(pc.bottomIn, pc.bottomOut);

  s32 out[4] = {f.c[0], f.c[1], f.c[2], f.c[3]};
  const u8 rgba[4] = {Quantise(s.pixelFmt, 0, out[0]), Quantise(s.pixelFmt, 1, out[1]), Quantise(s.pixelFmt, 2, out[2]),
                      s.pixelFmt == GX_PF_RGBA6_Z24 ? Quantise(s.pixelFmt, 3, out[3]) : u8{255}};
  const bool alphaWrite = s.pixelFmt != GX_PF_RGBA6_Z24 || s.alphaUpdate;
  u8* px = &efb.color[first * 4];
  if (s.colorUpdate && alphaWrite) {
    for (u32 i = 0; i < n; ++i) std::memcpy(px + 4 * i, rgba, 4);
  } else if (s.colorUpdate) {
    for (u32 i = 0; i < n; ++i) std::memcpy(px + 4 * i, rgba, 3);
  } else if (alphaWrite) {
    for (u32 i = 0; i < n; ++i) px[4 * i + 3] = rgba[3];
  }
}

bool AlphaTestPasses(const State& s, s32 alpha) {
  const bool a0 = Compare(s.alphaComp[0], static_cast<u32>(alpha), s.alphaRef[0]);
  const bool a1 = Compare(s.alphaComp[1], static_cast<u32>(alpha), s.alphaRef[1]);
  switch (s.alphaOp) {
    case GX_AOP_AND:
      return a0 && a1;
    case GX_AOP_OR:
      return a0 || a1;
    case GX_AOP_XOR:
      return a0 != a1;
    default:
      return a0 == a1;
  }
}

u8 Quantise(u32 fmt, int k, s32 v) {
  u8 b = static_cast<u8>(std::clamp(v, 0, 255));
  if (fmt == GX_PF_RGBA6_Z24) return static_cast<u8>((b & 0xFC) | (b >> 6));
  if (fmt == GX_PF_RGB565_Z16) {
    if (k == 1) return static_cast<u8>((b & 0xFC) | (b >> 6));
    if (k < 3) return static_cast<u8>((b & 0xF8) | (b >> 5));
  }
  return b;
}

bool EarlyDepth(const DrawState& ds, s32 x, s32 y, f32 z, Efb& efb, PixCounters& pc) {
  const State& s = ds.s;
  if (!DepthBeforeTexturing(s)) return true;
  size_t idx = static_cast<size_t>(y) * kEfbMaxWidth + static_cast<size_t>(x);
  return DepthStage(s, DepthValue(s, z), efb.depth[idx], pc.topIn, pc.topOut);
}

void ShadePixel(const DrawState& ds, const PixelIn& in, Efb& efb, PixCounters& pc) {
  const State& s = ds.s;
  size_t idx = static_cast<size_t>(in.y) * kEfbMaxWidth + static_cast<size_t>(in.x);
  u32 z = DepthValue(s, in.z);
  u32& dz = efb.depth[idx];
  const bool early = DepthBeforeTexturing(s);
  s32 c[4];
  u8 lastTex[4] = {0, 0, 0, 0};
  RunTev(ds, in, c, lastTex);
  if (s.zTexOp != GX_ZT_DISABLE) z = TexturedDepth(s, z, lastTex);
  bool a0 = Compare(s.alphaComp[0], static_cast<u32>(c[3]), s.alphaRef[0]);
  bool a1 = Compare(s.alphaComp[1], static_cast<u32>(c[3]), s.alphaRef[1]);
  bool pass;
  switch (s.alphaOp) {
    case GX_AOP_AND:
      pass = a0 && a1;
      break;
    case GX_AOP_OR:
      pass = a0 || a1;
      break;
    case GX_AOP_XOR:
      pass = a0 != a1;
      break;
    default:
      pass = a0 == a1;
      break;
  }
  if (!pass) return;
  if (!early && !DepthStage(s, z, dz, pc.bottomIn, pc.bottomOut)) return;
  if (s.fogType != GX_FOG_NONE) {
    f32 f = FogFactor(s, in.z, in.x);
    s32 fi = static_cast<s32>(f * 256.0f + 0.5f);
    const u8 fc[3] = {s.fogColor.r, s.fogColor.g, s.fogColor.b};
    for (int k = 0; k < 3; ++k) c[k] = (c[k] * (256 - fi) + fc[k] * fi + 128) >> 8;
  }
  u8* px = &efb.color[idx * 4];
  s32 dst[4] = {px[0], px[1], px[2], s.pixelFmt == GX_PF_RGBA6_Z24 ? px[3] : 255};
  s32 out[4];
  switch (s.blendMode) {
    case GX_BM_BLEND:
      for (int k = 0; k < 4; ++k) {
        s32 sf = Factor(s.blendSrc, c, dst, k, true);
        s32 df = Factor(s.blendDst, c, dst, k, false);
        sf += sf >> 7;
        df += df >> 7;
        out[k] = std::min(255, (c[k] * sf + dst[k] * df + 128) >> 8);
      }
      break;
    case GX_BM_SUBTRACT:
      for (int k = 0; k < 4; ++k) out[k] = std::max(0, dst[k] - c[k]);
      break;
    case GX_BM_LOGIC:
      for (int k = 0; k < 4; ++k) out[k] = Logic(s.logicOp, c[k], dst[k]) & 255;
      break;
    default:
      std::memcpy(out, c, sizeof out);
      break;
  }
  if (s.colorUpdate) {
    for (int k = 0; k < 3; ++k) px[k] = Quantise(s.pixelFmt, k, out[k]);
  }
  if (s.pixelFmt == GX_PF_RGBA6_Z24) {
    if (s.alphaUpdate) px[3] = Quantise(s.pixelFmt, 3, out[3]);
  } else {
    px[3] = 255;
  }
}

}  // namespace gxi
