// Which states the span kernels cover, the program each such state gets, and the choice of
// instruction set.

#include "platform/gx/gx_span_local.h"

#include <atomic>

#include "platform/gx/gx_host.h"

using namespace gxi;

namespace {

// The path the host asked for; -1: the widest the processor has.
std::atomic<int> g_path{-1};

bool PathSupported(SpanPath path) {
  switch (path) {
    case kPathGeneral:
    case kPathBase:
      return true;
#if defined(__x86_64__)
    case kPathSse41:
      return __builtin_cpu_supports("sse4.1");
    case kPathAvx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

SpanPath WidestPath() {
  static const SpanPath widest = PathSupported(kPathAvx2)    ? kPathAvx2
                                 : PathSupported(kPathSse41) ? kPathSse41
                                                             : kPathBase;
  return widest;
}

// The index of a constant in the program's table, added when new; -1 when the table is full.
int AddConst(SpanProgram& p, s32 v) {
  for (int i = 0; i < p.numConsts; ++i) {
    if (p.consts[i][0] == v) return i;
  }
  if (p.numConsts == kMaxSpanConsts) return -1;
  for (s32& lane : p.consts[p.numConsts]) lane = v;
  return p.numConsts++;
}

// The stage's texture coordinates pass through an indirect offset.
bool IndirectActive(const State& s, const TevStage& st) {
  const TevIndirect& ti = st.ind;
  return ti.indStage < s.numIndStages &&
         (ti.mtx != GX_ITM_OFF || ti.wrapS != GX_ITW_OFF || ti.wrapT != GX_ITW_OFF || ti.addPrev);
}

// The colour channel a stage's rasterised colour comes from; -1: it reads zero.
int RasChannel(const State& s, const TevStage& st) {
  const u32 ch = st.chan;
  if (ch != GX_COLOR0A0 && ch != GX_COLOR1A1 && ch > GX_ALPHA1) return -1;
  const u32 c = (ch == GX_COLOR1A1 || ch == GX_COLOR1 || ch == GX_ALPHA1) ? 1 : 0;
  return c < s.numChans ? static_cast<int>(c) : -1;
}

struct StageInputs {
  bool textured;
  int ras;
  const u8* texSwap;
  const u8* rasSwap;
  const s32* konst;
};

// Where channel k of a colour (alpha: false) input reads from; false when the constant table
// is full.
bool ResolveInput(SpanProgram& p, const State& s, const StageInputs& in, u32 arg, bool alpha, int k, SpanOperand* out) {
  // Alpha inputs name the alpha rows: APREV, A0, A1, A2, TEXA, RASA, KONST, ZERO.
  static const u32 kAlphaAsColour[8] = {GX_CC_APREV, GX_CC_A0,   GX_CC_A1,    GX_CC_A2,
                                        GX_CC_TEXA,  GX_CC_RASA, GX_CC_KONST, GX_CC_ZERO};
  const u32 a = alpha ? kAlphaAsColour[arg & 7] : arg & 15;
  const int ch = (a & 1) && a < GX_CC_ONE ? 3 : k;  // the odd rows below ONE hold an alpha
  int c;
  switch (a) {
    case GX_CC_CPREV:
    case GX_CC_APREV:
      *out = {kSrcPrev, static_cast<u8>(ch)};
      return true;
    case GX_CC_TEXC:
    case GX_CC_TEXA:
      if (in.textured) {
        *out = {kSrcTex, in.texSwap[ch]};
        return true;
      }
      c = AddConst(p, 0);
      break;
    case GX_CC_RASC:
    case GX_CC_RASA:
      if (in.ras >= 0) {
        *out = {kSrcRas, static_cast<u8>(4 * in.ras + in.rasSwap[ch])};
        return true;
      }
      c = AddConst(p, 0);
      break;
    case GX_CC_ONE:
      c = AddConst(p, 255);
      break;
    case GX_CC_HALF:
      c = AddConst(p, 128);
      break;
    case GX_CC_KONST:
      c = AddConst(p, in.konst[alpha ? 3 : k]);
      break;
    case GX_CC_ZERO:
      c = AddConst(p, 0);
      break;
    default:  // C0 .. A2: registers no stage of a span program writes
      c = AddConst(p, s.tevReg[(a - GX_CC_C0) / 2 + 1][ch]);
      break;
  }
  if (c < 0) return false;
  *out = {kSrcConst, static_cast<u8>(c)};
  return true;
}

// The comparison a combiner's operation makes. Operations 2 to 7 compare as the general path
// does: the colour combiner channel by channel for equality, the alpha one channel 0 of the
// colour inputs. The alpha combiner's 8 to 13 compare the colour inputs too; 14 and up its own.
u8 CompareOf(u32 op, bool alpha) {
  static const u8 kByOp[8] = {kCmpR8Gt,    kCmpR8Eq,    kCmpGr16Gt, kCmpGr16Eq,
                              kCmpBgr24Gt, kCmpBgr24Eq, kCmpRgb8Gt, kCmpRgb8Eq};
  if (op <= GX_TEV_SUB) return kCmpNone;
  if (alpha && op >= GX_TEV_COMP_A8_GT) return op == GX_TEV_COMP_A8_GT ? kCmpA8Gt : kCmpA8Eq;
  if (op >= GX_TEV_COMP_R8_GT && op - GX_TEV_COMP_R8_GT < 8) return kByOp[op - GX_TEV_COMP_R8_GT];
  return alpha ? kCmpR8Eq : kCmpRgb8Eq;
}

SpanCombiner MakeCombiner(const TevCombiner& tc, bool alpha) {
  static const s32 kBias[4] = {0, 128, -128, 0};
  SpanCombiner op;
  op.compare = CompareOf(tc.op, alpha);
  op.sign = tc.op == GX_TEV_SUB ? -1 : 1;
  op.bias256 = kBias[tc.bias & 3] * 256;
  op.scale = tc.scale == GX_CS_SCALE_2 ? 2 : tc.scale == GX_CS_SCALE_4 ? 4 : 1;
  op.halve = tc.scale == GX_CS_DIVIDE_2;
  op.clamp = tc.clamp;
  return op;
}

bool IsPow2(s32 n) { return (n & (n - 1)) == 0; }

bool RepeatsByMask(const SpanTexture& t) {
  return t.wrapS == GX_REPEAT && t.wrapT == GX_REPEAT && IsPow2(t.width) && IsPow2(t.height);
}

bool LevelFits(const GXTexLevel& level) {
  if (level.width == 0 || level.height == 0 || level.width > 4096 || level.height > 4096) return false;
  return level.rgba.size() >= static_cast<size_t>(level.width) * level.height * 4;
}

// A texture read at each pixel's level of detail: every level, for the kernels to read
// without touching the texture's containers.
bool ResolveLevels(const GXTexture& tex, const GXTexSampler& smp, u32 width, u32 height, u32 coord, SpanStage& out) {
  if (tex.levels.size() > static_cast<size_t>(kMaxSpanLevels)) return false;
  SpanTexture& t = out.tex;
  for (size_t l = 0; l < tex.levels.size(); ++l) {
    const GXTexLevel& level = tex.levels[l];
    if (!LevelFits(level)) return false;
    t.levelRgba[l] = level.rgba.data();
    t.levelWidth[l] = static_cast<s32>(level.width);
    t.levelHeight[l] = static_cast<s32>(level.height);
  }
  out.coord = static_cast<s32>(coord);
  t.numLevels = static_cast<int>(tex.levels.size());
  t.rgba = t.levelRgba[0];
  t.width = static_cast<s32>(width);
  t.height = static_cast<s32>(height);
  t.wrapS = smp.wrapS;
  t.wrapT = smp.wrapT;
  t.lodTexture = &tex;
  t.sampler = smp;
  return true;
}

// The texture a stage reads, or false when its reading needs the general path.
bool ResolveTexture(const DrawState& ds, const TevStage& st, SpanStage& out) {
  const State& s = ds.s;
  const u32 map = st.map & 7;
  const GXTexture* tex = ds.tex[map].get();
  if (tex == nullptr || tex->levels.empty() || tex->levels[0].rgba.empty()) return true;  // reads black
  const GXTexSampler& smp = ds.sampler[map];
  const u32 coord = st.coord < 8 ? st.coord : 0;
  if (coord >= s.numTexGens) return false;
  if (ds.needLod[map]) return ResolveLevels(*tex, smp, ds.texW[map], ds.texH[map], coord, out);
  if (smp.minFilter != GX_NEAR && smp.minFilter != GX_LINEAR) return false;
  const GXTexLevel& level = tex->levels[0];
  if (!LevelFits(level)) return false;
  out.coord = static_cast<s32>(coord);
  out.tex.rgba = level.rgba.data();
  out.tex.width = static_cast<s32>(level.width);
  out.tex.height = static_cast<s32>(level.height);
  out.tex.wrapS = smp.wrapS;
  out.tex.wrapT = smp.wrapT;
  out.tex.linear = smp.minFilter == GX_LINEAR;
  out.tex.pow2Repeat = RepeatsByMask(out.tex);
  return true;
}

bool IsConst(const SpanProgram& p, SpanOperand o, s32 masked) {
  return o.source == kSrcConst && (p.consts[o.index][0] & 255) == masked;
}

// Whether an input always lies in 0..255, so that the combiner's masking changes nothing.
bool InByte(const SpanProgram& p, SpanOperand o, const bool (&prevInByte)[4]) {
  switch (o.source) {
    case kSrcConst:
      return p.consts[o.index][0] >= 0 && p.consts[o.index][0] <= 255;
    case kSrcPrev:
      return prevInByte[o.index];
    default:  // texels and rasterised colours are bytes
      return true;
  }
}

// Chooses the form of one combiner (colour: channels 0-2, alpha: channel 3) from its settings
// and the inputs every channel of it reads.
void ChooseForm(const SpanProgram& p, const SpanStage& st, SpanCombiner& op, int first, int last,
                const bool (&prevInByte)[4]) {
  bool aZero = true, bZero = true, cZero = true, cFull = true, dZero = true;
  op.maskInputs = false;
  for (int k = first; k <= last; ++k) {
    aZero &= IsConst(p, st.in[0][k], 0);
    bZero &= IsConst(p, st.in[1][k], 0);
    cZero &= IsConst(p, st.in[2][k], 0);
    cFull &= IsConst(p, st.in[2][k], 255);
    dZero &= st.in[3][k].source == kSrcConst && p.consts[st.in[3][k].index][0] == 0;
    for (int i = 0; i < 3; ++i) op.maskInputs |= !InByte(p, st.in[i][k], prevInByte);
  }
  if (op.compare != kCmpNone) {
    op.form = kFormCompare;
  } else if (op.sign != 1 || op.bias256 != 0 || op.scale != 1 || op.halve) {
    op.form = kFormGeneral;
  } else if (aZero && (bZero || cZero)) {
    op.form = kFormPass;
  } else if (aZero && dZero) {
    op.form = kFormMul;
  } else if (cZero || cFull) {
    op.form = kFormAdd;
    op.addend = cZero ? 0 : 1;
  } else {
    op.form = kFormLerp;
  }
}

// Whether a result of the combiner always lies in 0..255.
bool ResultInByte(const SpanCombiner& op) { return op.clamp || op.form == kFormMul; }

// The shape of kSpanShapes the stages have, or -1.
int ShapeOf(const SpanProgram& p) {
  for (int i = 0; i < kSpanShapeCount; ++i) {
    const SpanShape& shape = kSpanShapes[i];
    bool same = shape.stages == p.numStages;
    for (int st = 0; same && st < shape.stages; ++st) {
      for (int h = 0; h < 2; ++h) {
        const SpanCombiner& op = p.stage[st].op[h];
        same &= op.form == shape.form[st][h] && !op.maskInputs;
      }
    }
    if (same) return i;
  }
  return -1;
}

// Whether an alpha test passes for every alpha a pixel can reach it with.
bool AlphaAlwaysPasses(const State& s) {
  for (u32 alpha = 0; alpha < 256; ++alpha) {
    if (!AlphaTestPasses(s, static_cast<s32>(alpha))) return false;
  }
  return true;
}

bool StateFits(const State& s) {
  return s.numTevStages >= 1 && s.numTevStages <= kMaxSpanStages && s.blendMode != GX_BM_LOGIC && s.numTexGens <= 8;
}

// The fog curve a fog type names; none for the types whose factor is always zero (those leave
// every colour as it is).
u8 FogFormOf(u32 type) {
  if (type >= GX_FOG_ORTHO_LIN) type -= 8;
  switch (type) {
    case GX_FOG_PERSP_LIN:
      return kFogLin;
    case GX_FOG_PERSP_EXP:
      return kFogExp;
    case GX_FOG_PERSP_EXP2:
      return kFogExp2;
    case GX_FOG_PERSP_REVEXP:
      return kFogRevExp;
    case GX_FOG_PERSP_REVEXP2:
      return kFogRevExp2;
    default:
      return kFogNone;
  }
}

SpanFog MakeFog(const State& s) {
  SpanFog f;
  f.range = s.fogEnd - s.fogStart;
  if (s.fogType == GX_FOG_NONE || f.range == 0) return f;
  f.form = FogFormOf(s.fogType);
  f.ortho = s.fogType >= GX_FOG_ORTHO_LIN;
  f.rangeAdj = s.fogRangeAdj;
  f.nearZ = s.fogNear;
  f.farZ = s.fogFar;
  f.farMinusNear = s.fogFar - s.fogNear;
  f.farTimesNear = s.fogFar * s.fogNear;
  f.start = s.fogStart;
  f.rangeCenter = static_cast<s32>(s.fogRangeCenter);
  for (int i = 0; i < 10; ++i) f.rangeFactor[i] = static_cast<f32>(s.fogRangeTable[i]) / 256.0f;
  f.color[0] = s.fogColor.r;
  f.color[1] = s.fogColor.g;
  f.color[2] = s.fogColor.b;
  return f;
}

SpanDepthTexture MakeDepthTexture(const State& s, const SpanProgram& p) {
  SpanDepthTexture z;
  if (s.zTexOp == GX_ZT_DISABLE) return z;
  z.on = true;
  const int last = p.numStages - 1;
  z.lastStage = p.stage[last].coord >= 0 ? last : -1;
  z.greenMask = s.zTexFormat != GX_TF_Z8 ? 0xFF00 : 0;
  z.blueMask = s.zTexFormat == GX_TF_Z24X8 ? 0xFF : 0;
  z.depthMask = s.zTexOp == GX_ZT_ADD ? -1 : 0;
  z.bias = static_cast<s32>(s.zTexBias);
  return z;
}

}  // namespace

namespace gxi {

std::shared_ptr<const SpanProgram> MakeSpanProgram(const DrawState& ds) {
  const State& s = ds.s;
  if (!StateFits(s)) return nullptr;
  auto p = std::make_shared<SpanProgram>();
  p->numStages = static_cast<int>(s.numTevStages);
  bool prevInByte[4];
  for (int k = 0; k < 4; ++k) {
    const int c = AddConst(*p, s.tevReg[0][k]);
    if (c < 0) return nullptr;
    p->prevInit[k] = static_cast<u8>(c);
    prevInByte[k] = s.tevReg[0][k] >= 0 && s.tevReg[0][k] <= 255;
  }
  for (u32 i = 0; i < s.numTevStages; ++i) {
    const TevStage& st = s.tev[i];
    SpanStage& out = p->stage[i];
    if (st.color.out != GX_TEVPREV || st.alpha.out != GX_TEVPREV) return nullptr;
    const bool mapped = st.map != GX_TEXMAP_NULL && !(st.map & GX_TEX_DISABLE);
    if (mapped && (IndirectActive(s, st) || !ResolveTexture(ds, st, out))) return nullptr;
    StageInputs in{out.coord >= 0, RasChannel(s, st), s.swapTable[st.texSwap & 3], s.swapTable[st.rasSwap & 3],
                   ds.konst[i]};
    if (in.ras >= 0) p->chanUsed |= 1u << in.ras;
    for (int a = 0; a < 4; ++a) {
      for (int k = 0; k < 3; ++k) {
        if (!ResolveInput(*p, s, in, st.color.in[a], false, k, &out.in[a][k])) return nullptr;
      }
      if (!ResolveInput(*p, s, in, st.alpha.in[a], true, 3, &out.in[a][3])) return nullptr;
    }
    out.op[0] = MakeCombiner(st.color, false);
    out.op[1] = MakeCombiner(st.alpha, true);
    ChooseForm(*p, out, out.op[0], 0, 2, prevInByte);
    ChooseForm(*p, out, out.op[1], 3, 3, prevInByte);
    for (int k = 0; k < 4; ++k) prevInByte[k] = ResultInByte(out.op[k == 3]);
  }
  p->outInByte = prevInByte[0] && prevInByte[1] && prevInByte[2] && prevInByte[3];
  p->shape = ShapeOf(*p);
  // Depth from a texture is known only after texturing.
  p->early = s.zBeforeTex && s.zTexOp == GX_ZT_DISABLE;
  p->fog = MakeFog(s);
  p->zTex = MakeDepthTexture(s, *p);
  p->zCompare = s.zCompare;
  p->zUpdate = s.zUpdate;
  p->zFunc = s.zFunc;
  p->z16 = s.pixelFmt == GX_PF_RGB565_Z16;
  for (int i = 0; i < 2; ++i) {
    p->alphaComp[i] = s.alphaComp[i];
    p->alphaRef[i] = s.alphaRef[i];
  }
  p->alphaOp = s.alphaOp;
  p->alphaAlways = AlphaAlwaysPasses(s);
  p->blendMode = s.blendMode;
  p->blendSrc = s.blendSrc;
  p->blendDst = s.blendDst;
  p->colorUpdate = s.colorUpdate;
  p->alphaUpdate = s.alphaUpdate;
  p->pixelFmt = s.pixelFmt;
  span_base::Compile(*p);
#if defined(__x86_64__)
  if (PathSupported(kPathSse41)) span_sse41::Compile(*p);
  if (PathSupported(kPathAvx2)) span_avx2::Compile(*p);
#endif
  return p;
}

namespace {
std::atomic<u64> g_spanRects{0};
}

void CountSpanRect() { g_spanRects.fetch_add(1, std::memory_order_relaxed); }
u64 SpanRectsDrawn() { return g_spanRects.load(std::memory_order_relaxed); }

SpanPath ActiveSpanPath() {
  const int path = g_path.load(std::memory_order_relaxed);
  return path < 0 ? WidestPath() : static_cast<SpanPath>(path);
}

}  // namespace gxi

bool GXHostSetPixelPath(GXHostPixelPath path) {
  if (path == GXHostPixelPath::kWidest) {
    g_path = -1;
    return true;
  }
  static const SpanPath kPaths[] = {kPathGeneral, kPathBase, kPathSse41, kPathAvx2};
  const SpanPath p = kPaths[static_cast<int>(path) - 1];
  if (!PathSupported(p)) return false;
  g_path = p;
  return true;
}
