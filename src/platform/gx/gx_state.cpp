// The state-setting calls: each logs itself and queues its change to the state model.

#include <cmath>
#include <cstring>

#include "platform/gx/gx_local.h"
#include "platform/os/os.h"

using namespace gxi;

namespace gxi {

// Turns the arguments of the GX calls into changes of one shared State. A setter logs itself,
// checks, clamps or masks its arguments, then hands SubmitState a closure that holds them by
// value, so nothing on the caller's stack is needed afterwards; getters read CpuState(). Texture,
// palette and light objects are first built in the caller's memory by GXInit functions that touch
// no State, and enter it only when a load call copies them. Compound calls such as GXSetTevOp go
// through the plain setters and so appear in the log as those. PosRow wraps row ids at 64, so id
// 65 reads row 1.
const f32* PosRow(const State& s, u32 id) { return &s.posMem[(id % 64) * 4]; }

}  // namespace gxi

namespace {

// Writes three rows of four floats, so the destination needs room for twelve floats from the row
// it points at.
void LoadIdentity(f32* rows) {
  const f32 id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::memcpy(rows, id, sizeof id);
}

// Keeps a stage number from being used as an index past State::tev. Callers log before they ask,
// so a refused call still shows in the call log, followed by the report under the name given in
// call.
bool ValidStage(u32 stage, const char* call) {
  if (stage < kNumTevStages) return true;
  OSReport("%s: stage %u out of range\n", call, stage);
  return false;
}

}  // namespace

void GXInitState() {
  // Only the fields named in this closure are set. The others, such as viewport, blend mode and
  // swap tables, keep what they hold, which in a fresh State is their member initializers.
  SubmitState([](State& s) {
    LoadIdentity(&s.posMem[GX_PNMTX0 * 4]);
    // The identity is ordinary matrix memory, not a special case: texture generators that name
    // GX_IDENTITY read these rows, and LoadRows accepts that id too, so a load there replaces it.
    LoadIdentity(&s.posMem[GX_IDENTITY * 4]);
    // Post-transform ids start at GX_PTTEXMTX0 while postMem starts at row 0, hence the
    // subtraction; LoadRows does the same.
    LoadIdentity(&s.postMem[(GX_PTIDENTITY - GX_PTTEXMTX0) * 4]);
    const f32 nid[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(&s.nrmMem[0], nid, sizeof nid);
    for (u32& t : s.texMtx) t = GX_IDENTITY;
    for (u32 i = 0; i < 16; ++i) {
      TevStage& t = s.tev[i];
      // A combiner yields d plus a blend of a and b by c. With a, b and c zero just d is left, so
      // stage 0 passes the rasterized colour and each later stage passes on the result before it.
      t.color.in[0] = t.color.in[1] = t.color.in[2] = GX_CC_ZERO;
      t.color.in[3] = i == 0 ? GX_CC_RASC : GX_CC_CPREV;
      t.alpha.in[0] = t.alpha.in[1] = t.alpha.in[2] = GX_CA_ZERO;
      t.alpha.in[3] = i == 0 ? GX_CA_RASA : GX_CA_APREV;
      t.chan = GX_COLOR0A0;
      // There are eight coordinates and eight maps but sixteen stages, so stages 8 to 15 start
      // with neither.
      t.coord = i < 8 ? i : GX_TEXCOORD_NULL;
      t.map = i < 8 ? i : GX_TEXMAP_NULL;
    }
    for (u32 i = 0; i < 8; ++i) {
      s.texGen[i].src = GX_TG_TEX0 + i;
    }
    // Entries 0 and 2 are the colour and alpha halves of the first channel; both take their
    // material from the vertex. The second channel's entries are left alone.
    s.chan[0].matSrc = s.chan[2].matSrc = GX_SRC_VTX;
    s.mat[0] = s.mat[1] = {255, 255, 255, 255};
    s.numChans = 0;
    s.numTexGens = 1;
    s.numTevStages = 1;
  });
}

// ---------------------------------------------------------------------------------------------
// Vertex description

void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
  GX_LOG("GXSetVtxDesc(%u, %u)", attr, type);
  // The attribute becomes an index into vcd inside the queued closure, so it has to be checked
  // before it is queued.
  if (attr >= kNumAttrs || type > GX_INDEX16) {
    OSReport("GXSetVtxDesc: bad attribute %u or type %u\n", attr, type);
    return;
  }
  SubmitState([attr, type](State& s) { s.vcd[attr] = type; });
}

void GXSetVtxDescv(const GXVtxDescList* list) {
  // A null list does nothing. Each entry goes through GXSetVtxDesc, so it is logged on its own,
  // and a bad entry is reported and skipped without stopping the rest.
  for (; list != nullptr && list->attr != GX_VA_NULL; ++list) GXSetVtxDesc(list->attr, list->type);
}

// The caller's array must hold 23 entries: 26 attributes less the four skipped ones, plus the
// terminator. Attributes that are off are listed as GX_NONE, so handing the list back to
// GXSetVtxDescv restores the whole description, switching off whatever was enabled in between.
void GXGetVtxDescv(GXVtxDescList* list) {
  u32 n = 0;
  for (u32 a = 0; a < kNumAttrs; ++a) {
    if (a >= 21 && a <= 24) continue;  // the matrix and light arrays are not vertex attributes
    list[n++] = {static_cast<GXAttr>(a), static_cast<GXAttrType>(CpuState().vcd[a])};
  }
  list[n] = {GX_VA_NULL, GX_NONE};
}

void GXClearVtxDesc() {
  GX_LOG("GXClearVtxDesc()");
  SubmitState([](State& s) { std::memset(s.vcd, 0, sizeof s.vcd); });
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac) {
  GX_LOG("GXSetVtxAttrFmt(%u, %u, %u, %u, %u)", fmt, attr, cnt, type, frac);
  if (fmt >= GX_MAX_VTXFMT || attr >= kNumAttrs) {
    OSReport("GXSetVtxAttrFmt: bad format %u or attribute %u\n", fmt, attr);
    return;
  }
  SubmitState([=](State& s) { s.vat[fmt][attr] = {cnt, type, frac}; });
}

void GXSetArray(GXAttr attr, const void* base, u8 stride) {
  GX_LOG("GXSetArray(%u, %u)", attr, stride);
  // Normals with binormals and tangents share the normals' array. The swap must come before the
  // range check, because GX_VA_NBT lies past kLastArray and would be refused.
  if (attr == GX_VA_NBT) attr = GX_VA_NRM;
  if (attr < GX_VA_POS || attr > kLastArray) {
    OSReport("GXSetArray: bad attribute %u\n", attr);
    return;
  }
  // Arrays are numbered from the position attribute: attribute 9 is entry 0 and attribute 24, the
  // last one allowed, is entry 15.
  u32 i = attr - GX_VA_POS;
  SubmitState([=](State& s) {
    // Just the address is kept, not the vertex data, so the array must outlive the draws that
    // index it.
    s.arrayBase[i] = static_cast<const u8*>(base);
    s.arrayStride[i] = stride;
  });
}

// State models no vertex cache, so there is nothing to change and the call is only logged.
void GXInvalidateVtxCache() { GX_LOG("GXInvalidateVtxCache()"); }

// ---------------------------------------------------------------------------------------------
// Transform unit

void GXSetProjection(const Mtx44 m, GXProjectionType type) {
  // Packs the matrix into the seven floats GXSetProjectionv takes: the type, then scale and offset
  // for x, y and z. The x and y offsets sit in the third column of a perspective matrix, where
  // they multiply z, and in the fourth column of an orthographic one, where they are plain
  // translations.
  f32 p[7] = {static_cast<f32>(type), m[0][0], 0, m[1][1], 0, m[2][2], m[2][3]};
  if (type == GX_PERSPECTIVE) {
    p[2] = m[0][2];
    p[4] = m[1][2];
  } else {
    p[2] = m[0][3];
    p[4] = m[1][3];
  }
  GXSetProjectionv(p);
}

void GXSetProjectionv(const f32* p) {
  GX_LOG("GXSetProjectionv(%u, %g, %g, %g, %g, %g, %g)", p[0] != 0 ? 1u : 0u, p[1], p[2], p[3], p[4], p[5], p[6]);
  // Any non-zero first value counts as orthographic, so the type survives its trip through a
  // float.
  u32 type = p[0] != 0 ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE;
  // A closure can hold an array by value but would hold p merely as a pointer, so the six values
  // are copied out before queueing.
  f32 v[6];
  std::memcpy(v, p + 1, sizeof v);
  SubmitState([type, v](State& s) {
    s.projType = type;
    std::memcpy(s.proj, v, sizeof v);
  });
}

// Fills seven floats in the layout that GXSetProjectionv accepts and GXProject expects as pm.
void GXGetProjectionv(f32* p) {
  const State& s = CpuState();
  p[0] = static_cast<f32>(s.projType);
  std::memcpy(p + 1, s.proj, sizeof s.proj);
}

namespace {

void LoadRows(u32 id, const f32* rows, u32 n, bool post, const char* call) {
  // Position and texture matrices and post-transform matrices have separate id ranges and separate
  // memories. An id outside the range of the chosen memory would index outside its array, so it is
  // refused here.
  if ((post && (id < GX_PTTEXMTX0 || id > GX_PTIDENTITY)) || (!post && id > GX_IDENTITY)) {
    OSReport("%s: bad matrix id %u\n", call, id);
    return;
  }
  // Room for the largest load, three rows; n must not exceed 3. With n of 2 only eight floats go
  // in and out, and the third row in matrix memory keeps its old contents.
  f32 v[12];
  std::memcpy(v, rows, n * 4 * sizeof(f32));
  SubmitState([=](State& s) {
    // An id is a row number, not a matrix number. Id 30 with three rows fills posMem[120] to
    // posMem[131], so matrices with ids closer together than their row count overlap.
    f32* dst = post ? &s.postMem[(id - GX_PTTEXMTX0) * 4] : &s.posMem[id * 4];
    std::memcpy(dst, v, n * 4 * sizeof(f32));
  });
}

}  // namespace

void GXLoadPosMtxImm(const Mtx m, u32 id) {
  GX_LOG("GXLoadPosMtxImm(%u)", id);
  LoadRows(id, &m[0][0], 3, false, "GXLoadPosMtxImm");
}

void GXLoadNrmMtxImm(const Mtx m, u32 id) {
  GX_LOG("GXLoadNrmMtxImm(%u)", id);
  // Tighter than the limit in LoadRows, because normal memory has just 32 rows: id 27 fills floats
  // 81 to 89 of 96.
  if (id > kLastPosNrmMtx) {
    OSReport("GXLoadNrmMtxImm: bad matrix id %u\n", id);
    return;
  }
  // The normal matrix is the upper-left 3 x 3 of the given one.
  f32 v[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v[r * 3 + c] = m[r][c];
  // Rows here have three floats, so the same id that a position matrix uses lands at id * 3
  // instead of id * 4. That lets one matrix index select both.
  SubmitState([=](State& s) { std::memcpy(&s.nrmMem[id * 3], v, sizeof v); });
}

void GXLoadTexMtxImm(const Mtx m, u32 id, GXTexMtxType type) {
  GX_LOG("GXLoadTexMtxImm(%u, %u)", id, type);
  // The id alone decides which memory is written; ids from GX_PTTEXMTX0 up go to post-transform
  // memory.
  bool post = id >= GX_PTTEXMTX0;
  LoadRows(id, &m[0][0], type == GX_MTX2x4 ? 2 : 3, post, "GXLoadTexMtxImm");
}

void GXSetCurrentMtx(u32 id) {
  GX_LOG("GXSetCurrentMtx(%u)", id);
  // Wraps the id to the 64 rows of posMem, the same rule PosRow applies.
  SubmitState([id](State& s) { s.curMtx = id % 64; });
}

void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz) {
  GX_LOG("GXSetViewport(%g, %g, %g, %g, %g, %g)", left, top, wd, ht, nearz, farz);
  SubmitState([=](State& s) {
    // GXGetViewportv returns this order and GXProject takes it as vp: left, top, width, height,
    // near, far.
    const f32 v[6] = {left, top, wd, ht, nearz, farz};
    std::memcpy(s.viewport, v, sizeof v);
  });
}

// The log shows just the GXSetViewport call this ends in, with the top already shifted: field 0
// and a top of 0 are logged as -0.5.
void GXSetViewportJitter(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz, u32 field) {
  // Field rendering moves the viewport half a line on the lower field.
  if (field == 0) top -= 0.5f;
  GXSetViewport(left, top, wd, ht, nearz, farz);
}

void GXGetViewportv(f32* vp) { std::memcpy(vp, CpuState().viewport, 6 * sizeof(f32)); }

void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht) {
  GX_LOG("GXSetScissor(%u, %u, %u, %u)", left, top, wd, ht);
  SubmitState([=](State& s) {
    s.scissor[0] = left;
    s.scissor[1] = top;
    s.scissor[2] = wd;
    s.scissor[3] = ht;
  });
}

void GXSetCullMode(GXCullMode mode) {
  GX_LOG("GXSetCullMode(%u)", mode);
  SubmitState([mode](State& s) { s.cull = mode; });
}

void GXGetCullMode(GXCullMode* mode) { *mode = static_cast<GXCullMode>(CpuState().cull); }

void GXSetCoPlanar(GXBool enable) {
  GX_LOG("GXSetCoPlanar(%u)", enable);
  SubmitState([enable](State& s) { s.coplanar = enable != 0; });
}

// Works from its arguments alone and reads no State: m takes the point to eye space, pm is in the
// layout of GXGetProjectionv and vp in that of GXGetViewportv.
void GXProject(f32 x, f32 y, f32 z, const Mtx m, const f32* pm, const f32* vp, f32* sx, f32* sy, f32* sz) {
  f32 ex = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
  f32 ey = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
  f32 ez = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
  f32 cx, cy, cz, w;
  // In perspective the eye looks down negative z, so w is -ez and the x and y offsets scale with
  // ez. Otherwise the offsets are added as they are and w stays 1.
  if (pm[0] == 0) {
    cx = ex * pm[1] + ez * pm[2];
    cy = ey * pm[3] + ez * pm[4];
    cz = ez * pm[5] + pm[6];
    w = -ez;
  } else {
    cx = ex * pm[1] + pm[2];
    cy = ey * pm[3] + pm[4];
    cz = ez * pm[5] + pm[6];
    w = 1.0f;
  }
  f32 iw = 1.0f / w;
  *sx = vp[2] * 0.5f * (cx * iw) + vp[0] + vp[2] * 0.5f;
  *sy = -vp[3] * 0.5f * (cy * iw) + vp[1] + vp[3] * 0.5f;
  *sz = vp[5] + (cz * iw) * (vp[5] - vp[4]);
}

// ---------------------------------------------------------------------------------------------
// Colour channels and lights

void GXSetNumChans(u8 n) {
  GX_LOG("GXSetNumChans(%u)", n);
  // Two channels exist, so larger counts are held at 2.
  SubmitState([n](State& s) { s.numChans = n > 2 ? 2 : n; });
}

void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
  GX_LOG("GXSetChanCtrl(%u, %u, %u, %u, 0x%02X, %u, %u)", chan, enable, ambSrc, matSrc, lightMask, diffFn, attnFn);
  // Eight lights exist, one mask bit each, so higher bits are dropped.
  ChanCtrl c{enable != 0, ambSrc, matSrc, lightMask & 0xFF, diffFn, attnFn};
  SubmitState([chan, c](State& s) {
    // Colour entries are 0 and 1 and alpha entries 2 and 3. The single ids index chan directly,
    // while the combined ids write both halves; any other id changes nothing, though it has been
    // logged.
    switch (chan) {
      case GX_COLOR0:
      case GX_COLOR1:
      case GX_ALPHA0:
      case GX_ALPHA1:
        s.chan[chan] = c;
        break;
      case GX_COLOR0A0:
        s.chan[0] = s.chan[2] = c;
        break;
      case GX_COLOR1A1:
        s.chan[1] = s.chan[3] = c;
        break;
      default:
        break;
    }
  });
}

namespace {

// Which of the two channel colour registers, and which parts of it, a channel id names.
void SetChanColor(GXChannelID chan, GXColor c, bool amb) {
  SubmitState([=](State& s) {
    GXColor* reg = amb ? s.amb : s.mat;
    // Colour ids leave the register's alpha alone and alpha ids leave its r, g and b, so setting
    // GX_COLOR1 and then GX_ALPHA1 fills register 1 from two calls. The combined ids replace the
    // whole register.
    switch (chan) {
      case GX_COLOR0A0:
      case GX_COLOR1A1:
        reg[chan - GX_COLOR0A0] = c;
        break;
      case GX_COLOR0:
      case GX_COLOR1:
        reg[chan].r = c.r, reg[chan].g = c.g, reg[chan].b = c.b;
        break;
      case GX_ALPHA0:
      case GX_ALPHA1:
        reg[chan - GX_ALPHA0].a = c.a;
        break;
      default:
        break;
    }
  });
}

}  // namespace

void GXSetChanAmbColor(GXChannelID chan, GXColor c) {
  GX_LOG("GXSetChanAmbColor(%u, %u, %u, %u, %u)", chan, c.r, c.g, c.b, c.a);
  SetChanColor(chan, c, true);
}

void GXSetChanMatColor(GXChannelID chan, GXColor c) {
  GX_LOG("GXSetChanMatColor(%u, %u, %u, %u, %u)", chan, c.r, c.g, c.b, c.a);
  SetChanColor(chan, c, false);
}

void GXInitLightPos(GXLightObj* lt, f32 x, f32 y, f32 z) { lt->pos[0] = x, lt->pos[1] = y, lt->pos[2] = z; }

void GXInitLightDir(GXLightObj* lt, f32 nx, f32 ny, f32 nz) {
  // The light's direction is kept pointing from the light, as the spot test wants it.
  lt->dir[0] = -nx, lt->dir[1] = -ny, lt->dir[2] = -nz;
}

void GXInitLightColor(GXLightObj* lt, GXColor c) { lt->color = c; }

void GXInitLightSpot(GXLightObj* lt, f32 cutoff, GXSpotFn fn) {
  // Off leaves the constant 1. It also keeps a cutoff of 0 away from the formulas below, where the
  // cosine would be 1 and 1 - cr would divide by zero.
  if (cutoff <= 0.0f || cutoff > 90.0f) fn = GX_SP_OFF;
  f32 cr = std::cos(cutoff * 3.14159265f / 180.0f);
  f32 a0 = 1, a1 = 0, a2 = 0;
  switch (fn) {
    case GX_SP_FLAT:
      // The factor is a0 + a1 * cos + a2 * cos * cos of the angle off the light's axis. This one
      // is 1000 * (cos - cr), so it crosses zero at the cone's edge and climbs past 1 almost at
      // once inside it, which makes a hard edge.
      a0 = -1000.0f * cr, a1 = 1000.0f, a2 = 0;
      break;
    case GX_SP_COS:
      // A straight ramp in the cosine, from 0 at the edge to 1 on the axis. A cutoff of 60 degrees
      // has cr of 0.5, giving a0 of -1 and a1 of 2.
      a0 = -cr / (1 - cr), a1 = 1 / (1 - cr), a2 = 0;
      break;
    default:
      break;
  }
  lt->a[0] = a0, lt->a[1] = a1, lt->a[2] = a2;
}

void GXInitLightDistAttn(GXLightObj* lt, f32 refDist, f32 refBright, GXDistAttnFn fn) {
  // A brightness of 0 or less has no finite coefficient, and 1 or more would mean no falloff or a
  // light that grows with distance. These, like a negative distance, leave 1, 0, 0: no
  // attenuation.
  if (refDist < 0.0f || refBright <= 0.0f || refBright >= 1.0f) fn = GX_DA_OFF;
  f32 k0 = 1, k1 = 0, k2 = 0;
  switch (fn) {
    case GX_DA_GENTLE:
      // Attenuation is 1 / (k0 + k1 * d + k2 * d * d), and k1 is solved so that it equals
      // refBright at refDist. For distance 100 and brightness 0.5, k1 is 0.5 / 50 = 0.01, and 1 /
      // (1 + 1) gives 0.5 back.
      k1 = (1 - refBright) / (refBright * refDist);
      break;
    case GX_DA_STEEP:
      // The same condition solved for the squared term: distance 100 and brightness 0.5 give k2 of
      // 0.0001.
      k2 = (1 - refBright) / (refBright * refDist * refDist);
      break;
    default:
      break;
  }
  lt->k[0] = k0, lt->k[1] = k1, lt->k[2] = k2;
}

void GXLoadLightObjImm(const GXLightObj* lt, GXLightID light) {
  GX_LOG("GXLoadLightObjImm(0x%02X)", light);
  // Light ids are single bits, so the lowest set bit gives the index: 0x04 becomes 2. The extra
  // bit 8 makes an id of 0 come out as 8, which is refused below, since counting the trailing
  // zeros of 0 is undefined.
  int idx = __builtin_ctz(light | 0x100);
  if (idx > 7) {
    OSReport("GXLoadLightObjImm: bad light id 0x%X\n", light);
    return;
  }
  // The closure holds the whole light, so the caller may change or reuse its object at once.
  GXLightObj copy = *lt;
  SubmitState([idx, copy](State& s) { s.lights[idx] = copy; });
}

// ---------------------------------------------------------------------------------------------
// Texture coordinate generation

void GXSetNumTexGens(u8 n) {
  GX_LOG("GXSetNumTexGens(%u)", n);
  SubmitState([n](State& s) { s.numTexGens = n > 8 ? 8 : n; });
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx, GXBool normalize, u32 postMtx) {
  GX_LOG("GXSetTexCoordGen2(%u, %u, %u, %u, %u, %u)", dst, func, src, mtx, normalize, postMtx);
  if (dst >= kNumTexCoords) {
    OSReport("GXSetTexCoordGen2: bad coordinate %u\n", dst);
    return;
  }
  TexGen g{func, src, mtx, normalize != 0, postMtx};
  // The generator's matrix is the coordinate's matrix index, which vertices may override.
  SubmitState([dst, g](State& s) {
    s.texGen[dst] = g;
    s.texMtx[dst] = g.mtx;
  });
}

void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx) {
  // Without normalizing and with the identity as post matrix, the second transform leaves the
  // coordinate as the first one made it. This relies on the identity GXInitState puts in
  // post-transform memory.
  GXSetTexCoordGen2(dst, func, src, mtx, GX_FALSE, GX_PTIDENTITY);
}

// ---------------------------------------------------------------------------------------------
// Textures

namespace gxi {

// GXTexObj is opaque storage, so its bytes are copied into a TexObj rather than read through a
// cast pointer, which would break the aliasing rules. The size check beside TexObj keeps the copy
// inside the object.
TexObj ReadTexObj(const GXTexObj& obj) {
  TexObj o{};
  std::memcpy(&o, &obj, sizeof o);
  return o;
}

TlutObj ReadTlutObj(const GXTlutObj& obj) {
  TlutObj t{};
  std::memcpy(&t, &obj, sizeof t);
  return t;
}

}  // namespace gxi

namespace {

// Clears the storage first, so bytes beyond the TexObj part are zero and not left from earlier
// use.
void WriteTexObj(GXTexObj* obj, const TexObj& o) {
  *obj = GXTexObj{};
  std::memcpy(obj, &o, sizeof o);
}

// The 32-bit address an object keeps for `p`; 0 (debug print) when p lies at or above 4 GiB.
u32 Address32(const char* call, const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a > 0xFFFFFFFFu) {
    OSReport("%s: address %p lies above 4 GiB; refused\n", call, p);
    return 0;
  }
  return static_cast<u32>(a);
}

// Edits the fields of an object in place.
template <typename Fn>
void EditTexObj(GXTexObj* obj, Fn fn) {
  // Fields that fn does not touch are carried over, so the object must already have been set up by
  // GXInitTexObj.
  TexObj o = ReadTexObj(*obj);
  fn(o);
  WriteTexObj(obj, o);
}

}  // namespace

void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, GXBool mipmap) {
  // Starts from zero, which discards any earlier LOD settings, palette slot and colour-index mark.
  // GXInitTexObjLOD and GXInitTexObjTlut therefore have to come after this call.
  TexObj o{};
  // The object refers to the texels by address and never owns them; a refused address is stored as
  // 0, meaning no image.
  o.image = Address32("GXInitTexObj", image);
  o.width = width;
  o.height = height;
  o.format = static_cast<u8>(format);
  o.wrapS = static_cast<u8>(wrapS);
  o.wrapT = static_cast<u8>(wrapT);
  o.mipmap = mipmap;
  o.minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  o.magFilter = GX_LINEAR;
  o.maxLod = mipmap ? 10.0f : 0.0f;
  WriteTexObj(obj, o);
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, GXCITexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, GXBool mipmap, u32 tlut) {
  // Must come first, because it rebuilds the object and would wipe the palette slot and the ci
  // mark set below.
  GXInitTexObj(obj, image, width, height, static_cast<GXTexFmt>(static_cast<u32>(format)), wrapS, wrapT, mipmap);
  GXInitTexObjTlut(obj, tlut);
  // The format byte may hold a GXTexFmt or a GXCITexFmt value; this mark tells which.
  EditTexObj(obj, [](TexObj& o) { o.ci = GX_TRUE; });
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso) {
  EditTexObj(obj, [=](TexObj& o) {
    o.minFilter = static_cast<u8>(minFilter);
    o.magFilter = static_cast<u8>(magFilter);
    o.minLod = minLod;
    o.maxLod = maxLod;
    o.lodBias = lodBias;
    o.biasClamp = biasClamp;
    o.edgeLod = edgeLod;
    o.maxAniso = static_cast<u8>(maxAniso);
  });
}

void GXInitTexObjTlut(GXTexObj* obj, u32 tlut) {
  // An object must name some slot, so a bad one falls back to GX_TLUT0, whereas GXLoadTlut refuses
  // a bad slot outright.
  if (tlut > GX_BIGTLUT3) {
    OSReport("GXInitTexObjTlut: bad palette slot %u\n", tlut);
    tlut = GX_TLUT0;
  }
  EditTexObj(obj, [=](TexObj& o) { o.tlut = static_cast<u8>(tlut); });
}

u16 GXGetTexObjWidth(const GXTexObj* obj) { return gxi::ReadTexObj(*obj).width; }
u16 GXGetTexObjHeight(const GXTexObj* obj) { return gxi::ReadTexObj(*obj).height; }
u32 GXGetTexObjFmt(const GXTexObj* obj) { return gxi::ReadTexObj(*obj).format; }

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode s, GXTexWrapMode t) {
  EditTexObj(obj, [=](TexObj& o) {
    o.wrapS = static_cast<u8>(s);
    o.wrapT = static_cast<u8>(t);
  });
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
  TexObj o = ReadTexObj(*obj);
  GX_LOG("GXLoadTexObj(%u, %ux%u, fmt %u)", map, o.width, o.height, o.format);
  if (map >= kNumTexMaps) {
    OSReport("GXLoadTexObj: bad map %u\n", map);
    return;
  }
  // The map gets its own copy of the description, so later edits to the caller's object have no
  // effect until it is loaded again. The texels are still reached through the stored address.
  SubmitState([map, o](State& s) {
    s.texMap[map] = o;
    s.texLoaded[map] = true;
  });
}

void GXInitTlutObj(GXTlutObj* obj, const void* lut, GXTlutFmt format, u16 entries) {
  TlutObj t{};
  t.lut = Address32("GXInitTlutObj", lut);
  t.format = static_cast<u8>(format);
  t.entries = entries;
  *obj = GXTlutObj{};
  std::memcpy(obj, &t, sizeof t);
}

void GXLoadTlut(const GXTlutObj* obj, u32 tlut) {
  TlutObj t = ReadTlutObj(*obj);
  GX_LOG("GXLoadTlut(%u, fmt %u, %u entries)", tlut, t.format, t.entries);
  if (tlut > GX_BIGTLUT3) {
    OSReport("GXLoadTlut: bad palette slot %u\n", tlut);
    return;
  }
  // Stores the format, entry count and address; the palette's colours stay where lut points.
  SubmitState([tlut, t](State& s) { s.tlut[tlut] = t; });
}

// ---------------------------------------------------------------------------------------------
// Texture environment

void GXSetNumTevStages(u8 n) {
  GX_LOG("GXSetNumTevStages(%u)", n);
  // At least one stage always runs, so 0 becomes 1; more than 16 is held at 16.
  SubmitState([n](State& s) { s.numTevStages = n < 1 ? 1 : (n > 16 ? 16 : n); });
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, GXChannelID chan) {
  GX_LOG("GXSetTevOrder(%u, %u, %u, %u)", stage, coord, map, chan);
  if (!ValidStage(stage, "GXSetTevOrder")) return;
  SubmitState([=](State& s) {
    s.tev[stage].coord = coord;
    s.tev[stage].map = map;
    s.tev[stage].chan = chan;
  });
}

void GXSetTevOp(GXTevStageID stage, GXTevMode mode) {
  GX_LOG("GXSetTevOp(%u, %u)", stage, mode);
  // Stage 0 has no earlier stage to read, so the rasterized colour and alpha stand in for the
  // previous result. The stage is not checked here: the setters below each check it and report a
  // bad one.
  GXTevColorArg cprev = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
  GXTevAlphaArg aprev = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
  switch (mode) {
    case GX_MODULATE:
      // With a and d zero the blend reduces to b * c, texture times previous.
      GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, cprev, GX_CC_ZERO);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, aprev, GX_CA_ZERO);
      break;
    case GX_DECAL:
      // The texture's alpha blends from the previous colour to the texture's, prev * (1 - texA) +
      // tex * texA, and the previous alpha passes through unchanged.
      GXSetTevColorIn(stage, cprev, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, aprev);
      break;
    case GX_BLEND:
      // Each channel of the texture blends the previous colour towards one, while alpha is
      // modulated.
      GXSetTevColorIn(stage, cprev, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, aprev, GX_CA_ZERO);
      break;
    case GX_REPLACE:
      GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
      break;
    case GX_PASSCLR:
      GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, cprev);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, aprev);
      break;
  }
  // Puts back a plain add without bias or scaling, so that an earlier operation set on this stage
  // cannot alter the mode. The output must be GX_TEVPREV, because that is what the next stage
  // reads as its previous result.
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
  GX_LOG("GXSetTevColorIn(%u, %u, %u, %u, %u)", stage, a, b, c, d);
  if (!ValidStage(stage, "GXSetTevColorIn")) return;
  SubmitState([=](State& s) {
    u32* in = s.tev[stage].color.in;
    // Colour inputs have sixteen choices and keep four bits; the alpha inputs below have eight and
    // keep three.
    in[0] = a & 15, in[1] = b & 15, in[2] = c & 15, in[3] = d & 15;
  });
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
  GX_LOG("GXSetTevAlphaIn(%u, %u, %u, %u, %u)", stage, a, b, c, d);
  if (!ValidStage(stage, "GXSetTevAlphaIn")) return;
  SubmitState([=](State& s) {
    u32* in = s.tev[stage].alpha.in;
    in[0] = a & 7, in[1] = b & 7, in[2] = c & 7, in[3] = d & 7;
  });
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
  GX_LOG("GXSetTevColorOp(%u, %u, %u, %u, %u, %u)", stage, op, bias, scale, clamp, out);
  if (!ValidStage(stage, "GXSetTevColorOp")) return;
  SubmitState([=](State& s) {
    TevCombiner& c = s.tev[stage].color;
    // The operation is stored whole, since the compare operations have numbers above the plain
    // ones. The output is cut to two bits because it selects one of the four registers in tevReg.
    c.op = op, c.bias = bias, c.scale = scale & 3, c.clamp = clamp != 0, c.out = out & 3;
  });
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
  GX_LOG("GXSetTevAlphaOp(%u, %u, %u, %u, %u, %u)", stage, op, bias, scale, clamp, out);
  if (!ValidStage(stage, "GXSetTevAlphaOp")) return;
  SubmitState([=](State& s) {
    TevCombiner& c = s.tev[stage].alpha;
    c.op = op, c.bias = bias, c.scale = scale & 3, c.clamp = clamp != 0, c.out = out & 3;
  });
}

void GXSetTevColor(GXTevRegID reg, GXColor c) {
  GX_LOG("GXSetTevColor(%u, %u, %u, %u, %u)", reg, c.r, c.g, c.b, c.a);
  SubmitState([=](State& s) {
    // The registers are signed and wider than a byte, but this call can put just 0 to 255 in them.
    s16* r = s.tevReg[reg & 3];
    r[0] = c.r, r[1] = c.g, r[2] = c.b, r[3] = c.a;
  });
}

void GXSetTevKColor(GXTevKColorID id, GXColor c) {
  GX_LOG("GXSetTevKColor(%u, %u, %u, %u, %u)", id, c.r, c.g, c.b, c.a);
  SubmitState([=](State& s) { s.kcolor[id & 3] = c; });
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
  GX_LOG("GXSetTevKColorSel(%u, %u)", stage, sel);
  if (!ValidStage(stage, "GXSetTevKColorSel")) return;
  SubmitState([=](State& s) { s.tev[stage].kcsel = sel & 31; });
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel) {
  GX_LOG("GXSetTevKAlphaSel(%u, %u)", stage, sel);
  if (!ValidStage(stage, "GXSetTevKAlphaSel")) return;
  SubmitState([=](State& s) { s.tev[stage].kasel = sel & 31; });
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel ras, GXTevSwapSel tex) {
  GX_LOG("GXSetTevSwapMode(%u, %u, %u)", stage, ras, tex);
  if (!ValidStage(stage, "GXSetTevSwapMode")) return;
  SubmitState([=](State& s) {
    s.tev[stage].rasSwap = ras & 3;
    s.tev[stage].texSwap = tex & 3;
  });
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan r, GXTevColorChan g, GXTevColorChan b, GXTevColorChan a) {
  GX_LOG("GXSetTevSwapModeTable(%u, %u, %u, %u, %u)", table, r, g, b, a);
  SubmitState([=](State& s) {
    // Entry i names the source channel that feeds output channel i: the row 0, 0, 0, 3 copies red
    // into r, g and b and keeps alpha.
    u8* t = s.swapTable[table & 3];
    t[0] = r & 3, t[1] = g & 3, t[2] = b & 3, t[3] = a & 3;
  });
}

void GXSetNumIndStages(u8 n) {
  GX_LOG("GXSetNumIndStages(%u)", n);
  SubmitState([n](State& s) { s.numIndStages = n > 4 ? 4 : n; });
}

void GXSetIndTexOrder(GXIndTexStageID stage, GXTexCoordID coord, GXTexMapID map) {
  GX_LOG("GXSetIndTexOrder(%u, %u, %u)", stage, coord, map);
  SubmitState([=](State& s) {
    s.indCoord[stage & 3] = coord;
    s.indMap[stage & 3] = map;
  });
}

void GXSetIndTexCoordScale(GXIndTexStageID stage, GXIndTexScale ss, GXIndTexScale ts) {
  GX_LOG("GXSetIndTexCoordScale(%u, %u, %u)", stage, ss, ts);
  SubmitState([=](State& s) {
    s.indScaleS[stage & 3] = ss;
    s.indScaleT[stage & 3] = ts;
  });
}

void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp) {
  // Checked before logging, unlike in most calls here, because the log line reads the matrix
  // through offset. A refused call thus leaves a report but no log entry.
  if (id < GX_ITM_0 || id > GX_ITM_2 || offset == nullptr) {
    OSReport("GXSetIndTexMtx: matrix %u is not one of the three loadable matrices\n", id);
    return;
  }
  GX_LOG("GXSetIndTexMtx(%u, %g %g %g / %g %g %g, %d)", id, offset[0][0], offset[0][1], offset[0][2], offset[1][0],
         offset[1][1], offset[1][2], scaleExp);
  f32 m[2][3];
  std::memcpy(m, offset, sizeof m);
  SubmitState([=](State& s) {
    // GX_ITM_0 is the first loadable id, so the three ids map to entries 0 to 2. The exponent is
    // kept beside the matrix and not multiplied in.
    std::memcpy(s.indMtx[id - GX_ITM_0], m, sizeof m);
    s.indMtxExp[id - GX_ITM_0] = scaleExp;
  });
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel bias,
                      GXIndTexMtxID mtx, GXIndTexWrap wrapS, GXIndTexWrap wrapT, GXBool addPrev, GXBool utcLod,
                      GXIndTexAlphaSel alphaSel) {
  GX_LOG("GXSetTevIndirect(%u, %u, %u, %u, %u, %u, %u, %u, %u, %u)", stage, indStage, format, bias, mtx, wrapS, wrapT,
         addPrev, utcLod, alphaSel);
  if (!ValidStage(stage, "GXSetTevIndirect")) return;
  // Filled by position, so the order must follow the fields of TevIndirect exactly; a field added
  // there in the middle would shift the values here.
  TevIndirect t{indStage & 3u, format, bias, mtx, wrapS, wrapT, addPrev != 0, utcLod != 0, alphaSel};
  SubmitState([=](State& s) { s.tev[stage].ind = t; });
}

void GXSetTevDirect(GXTevStageID stage) {
  GX_LOG("GXSetTevDirect(%u)", stage);
  if (!ValidStage(stage, "GXSetTevDirect")) return;
  // The default TevIndirect has its matrix off, no wrapping and no carry from the previous stage,
  // which is what makes a stage direct.
  SubmitState([=](State& s) { s.tev[stage].ind = TevIndirect{}; });
}

// ---------------------------------------------------------------------------------------------
// Pixel engine

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1) {
  GX_LOG("GXSetAlphaCompare(%u, %u, %u, %u, %u)", comp0, ref0, op, comp1, ref1);
  SubmitState([=](State& s) {
    // Both tests run against the same alpha and alphaOp joins their results. To let everything
    // pass, both comparisons must be GX_ALWAYS when the operation is GX_AOP_AND.
    s.alphaComp[0] = comp0 & 7, s.alphaComp[1] = comp1 & 7;
    s.alphaRef[0] = ref0, s.alphaRef[1] = ref1;
    s.alphaOp = op & 3;
  });
}

void GXSetZMode(GXBool compare, GXCompare func, GXBool update) {
  GX_LOG("GXSetZMode(%u, %u, %u)", compare, func, update);
  SubmitState([=](State& s) {
    s.zCompare = compare != 0;
    s.zFunc = func & 7;
    s.zUpdate = update != 0;
  });
}

void GXSetZCompLoc(GXBool beforeTex) {
  GX_LOG("GXSetZCompLoc(%u)", beforeTex);
  SubmitState([=](State& s) { s.zBeforeTex = beforeTex != 0; });
}

void GXSetZTexture(GXZTexOp op, GXTexFmt format, u32 bias) {
  GX_LOG("GXSetZTexture(%u, %u, 0x%06X)", op, format, bias);
  // The format is checked even when the operation is GX_ZT_DISABLE. A bad argument switches depth
  // texturing off instead of leaving the previous setting active.
  if (op > GX_ZT_REPLACE || (format != GX_TF_Z8 && format != GX_TF_Z16 && format != GX_TF_Z24X8)) {
    OSReport("GXSetZTexture: bad operation %u or format %u; depth texturing off\n", op, format);
    op = GX_ZT_DISABLE;
  }
  SubmitState([=](State& s) {
    s.zTexOp = op;
    s.zTexFormat = format;
    s.zTexBias = bias & 0xFFFFFF;
  });
}

void GXSetBlendMode(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op) {
  GX_LOG("GXSetBlendMode(%u, %u, %u, %u)", mode, src, dst, op);
  SubmitState(
      [=](State& s) { s.blendMode = mode & 3, s.blendSrc = src & 7, s.blendDst = dst & 7, s.logicOp = op & 15; });
}

void GXSetColorUpdate(GXBool enable) {
  GX_LOG("GXSetColorUpdate(%u)", enable);
  SubmitState([=](State& s) { s.colorUpdate = enable != 0; });
}

void GXSetAlphaUpdate(GXBool enable) {
  GX_LOG("GXSetAlphaUpdate(%u)", enable);
  SubmitState([=](State& s) { s.alphaUpdate = enable != 0; });
}

void GXSetDither(GXBool enable) {
  GX_LOG("GXSetDither(%u)", enable);
  SubmitState([=](State& s) { s.dither = enable != 0; });
}

void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt) {
  GX_LOG("GXSetPixelFmt(%u, %u)", pixFmt, zFmt);
  // The call still takes effect with the substitute format, and zFmt is stored as given.
  if (pixFmt > GX_PF_RGB565_Z16) {
    OSReport("GXSetPixelFmt: format %u is not drawn here; keeping RGB8_Z24\n", pixFmt);
    pixFmt = GX_PF_RGB8_Z24;
  }
  SubmitState([=](State& s) {
    s.pixelFmt = pixFmt;
    s.zFmt = zFmt;
  });
}

void GXSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color) {
  GX_LOG("GXSetFog(%u, %g, %g, %g, %g, %u, %u, %u)", type, startz, endz, nearz, farz, color.r, color.g, color.b);
  SubmitState([=](State& s) {
    s.fogType = type;
    s.fogStart = startz, s.fogEnd = endz, s.fogNear = nearz, s.fogFar = farz;
    s.fogColor = color;
  });
}

void GXSetFogRangeAdj(GXBool enable, u16 center, const GXFogAdjTable* table) {
  GX_LOG("GXSetFogRangeAdj(%u, %u)", enable, center);
  if (enable && table == nullptr) {
    OSReport("GXSetFogRangeAdj: no table; range adjustment stays off\n");
    enable = GX_FALSE;
  }
  // The table is read only when adjustment is on, so a null table is fine when switching it off.
  // In that case the zeros here replace the stored factors, and switching on again needs a table.
  GXFogAdjTable t{};
  if (enable) t = *table;
  SubmitState([=](State& s) {
    s.fogRangeAdj = enable != 0;
    s.fogRangeCenter = center;
    std::memcpy(s.fogRangeTable, t.r, sizeof t.r);
  });
}

void GXInitFogAdjTable(GXFogAdjTable* table, u16 width, const Mtx44 projmtx) {
  // Ten factors, one for each 32 columns away from the centre: the length of a pixel's view ray
  // relative to the centre ray, in 1/256 (the range-adjusted fog multiplies the eye depth by them).
  f32 xi = projmtx[3][3] == 0.0f ? projmtx[0][0] : 1.0f;
  for (int i = 0; i < 10; ++i) {
    // Samples the middle of each band of 32 columns: 16 for the first, 304 for the last.
    f32 rx = 32.0f * (static_cast<f32>(i) + 0.5f);
    // Screen distance over half the width, divided by the projection's x scale, gives the tangent
    // of the ray's angle. A scale of 0 is replaced by 1 so that it does not divide.
    f32 nx = rx / (static_cast<f32>(width) * 0.5f) / (xi != 0.0f ? xi : 1.0f);
    // With a width of 640 and a scale of 1, the last entry has nx of 304 / 320 = 0.95, and
    // sqrt(1.9025) * 256 is 353 after truncation; the first entry gives 256.
    table->r[i] = static_cast<u16>(std::sqrt(1.0f + nx * nx) * 256.0f) & 0xFFF;
  }
}

// ---------------------------------------------------------------------------------------------
// Copy settings

void GXSetCopyClear(GXColor color, u32 z) {
  GX_LOG("GXSetCopyClear(%u, %u, %u, %u, 0x%06X)", color.r, color.g, color.b, color.a, z);
  SubmitState([=](State& s) {
    s.copyClearColor = color;
    s.copyClearZ = z & 0xFFFFFF;
  });
}

void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool vf, const u8 vfilter[7]) {
  (void)samplePattern;
  GX_LOG("GXSetCopyFilter(%u, %u)", aa, vf);
  // The weights used when the filter is off or no table is given, the same as State starts with.
  // They sum to 64.
  u8 f[7] = {0, 0, 21, 22, 21, 0, 0};
  if (vf && vfilter != nullptr) std::memcpy(f, vfilter, 7);
  SubmitState([=](State& s) {
    s.copyVf = vf != 0;
    std::memcpy(s.copyVfilter, f, 7);
  });
}

void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht) {
  GX_LOG("GXSetDispCopySrc(%u, %u, %u, %u)", left, top, wd, ht);
  SubmitState([=](State& s) { s.dispSrc[0] = left, s.dispSrc[1] = top, s.dispSrc[2] = wd, s.dispSrc[3] = ht; });
}

void GXSetDispCopyDst(u16 wd, u16 ht) {
  GX_LOG("GXSetDispCopyDst(%u, %u)", wd, ht);
  SubmitState([=](State& s) {
    s.dispDstWidth = wd;
    s.dispDstHeight = ht;
  });
}

u32 GXSetDispCopyYScale(f32 yscale) {
  GX_LOG("GXSetDispCopyYScale(%g)", yscale);
  // Written as a negated test so that NaN, which fails every comparison, also becomes 1.
  if (!(yscale >= 1.0f)) yscale = 1.0f;
  SubmitState([=](State& s) { s.dispYScale = yscale; });
  // Returns the number of output lines, rounded to nearest: 448 source lines at 1.2 give 538. The
  // height comes from the current copy source, so GXSetDispCopySrc has to be called first.
  return static_cast<u32>(CpuState().dispSrc[3] * yscale + 0.5f);
}

f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight) {
  // An empty source has no ratio, so it gets the neutral scale. Otherwise the result is the factor
  // to pass to GXSetDispCopyYScale.
  if (efbHeight == 0) return 1.0f;
  return static_cast<f32>(xfbHeight) / static_cast<f32>(efbHeight);
}

// State has no gamma field, so the call leaves a log entry and nothing else.
void GXSetDispCopyGamma(GXGamma gamma) { GX_LOG("GXSetDispCopyGamma(%u)", gamma); }

void GXSetFieldMode(GXBool fieldMode, GXBool halfAspectRatio) {
  GX_LOG("GXSetFieldMode(%u, %u)", fieldMode, halfAspectRatio);
  SubmitState([=](State& s) {
    s.fieldMode = fieldMode != 0;
    s.halfAspectRatio = halfAspectRatio != 0;
  });
}

void GXSetTexCopySrc(u16 left, u16 top, u16 wd, u16 ht) {
  GX_LOG("GXSetTexCopySrc(%u, %u, %u, %u)", left, top, wd, ht);
  SubmitState([=](State& s) { s.texSrc[0] = left, s.texSrc[1] = top, s.texSrc[2] = wd, s.texSrc[3] = ht; });
}

void GXSetTexCopyDst(u16 wd, u16 ht, u32 format, GXBool mipmap) {
  GX_LOG("GXSetTexCopyDst(%u, %u, %u, %u)", wd, ht, format, mipmap);
  // The mipmap argument is kept as texDstHalf, a flag for the copy itself; it says nothing about
  // the levels of a texture object made from the result.
  SubmitState([=](State& s) {
    s.texDstWidth = wd, s.texDstHeight = ht, s.texDstFormat = format;
    s.texDstHalf = mipmap != 0;
  });
}
