/*
 * Draws one world primitive per block call: NormalPass serves blocks 003 and 004, WorldBlock005
 * lays a projected texture over the frame. Each pass records its call, fetches the primitive's
 * state, appends texture stages to a programme, then loads matrices, binds textures and submits
 * the geometry. Fixed-alpha, lightmap, falloff, fade and fog stages follow the layer stages, each
 * working on what the stage before left in GX_TEVPREV. Stage building may change the state's blend
 * and alpha test, so it must come before the state is used. Set-ups shared by a run of primitives
 * are done only when the state has changed.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/drawsubmit_local.h"
#include "gfxlib/materials/memberframe_local.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/materials/renderframe_local.h"
#include "gfxlib/materials/worldblocks_local.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_mtx.h"
#include "platform/os/os.h"

namespace QelGLMaterials {

namespace {

// File-wide and unguarded: the pointer and its context are set as a pair by SetWorldBlockObserver
// and read at the start of every block call.
WorldBlockObserver s_worldBlockObserver = nullptr;
void* s_worldBlockObserverContext = nullptr;

using QelGL::GeoPrim;
using QelGL::GeoPrimState;
using QelGL::TAR;
using QelGL::TARExtension;
using QelGL::TevStage;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

constexpr GXColor kWhite = {255, 255, 255, 255};

// The call is filled by position, so the values must keep the field order of WorldBlockCall. The
// record is a temporary that dies when the observer returns; an observer that wants it later must
// copy it.
void Record(int block, const WorldMember& member, const PCodeData& data) {
  if (!s_worldBlockObserver) return;
  s_worldBlockObserver({&member, block, data.mComputationIndex, data.mNewMaterial, data.mStateChanged, data.mUnchanged,
                        data.mUsesDefaultPCode},
                       s_worldBlockObserverContext);
}

// ---- fields -------------------------------------------------------------------------------

// Word i of a model-data field; 0 when the member lacks it or it has no data.
uint32_t ModelWord(const PCodeData& data, int slot, uint32_t i) {
  const GeoPrim::Field* f = MemberFieldAt(data, slot);
  return f ? StoredWord(*f, i) : 0;
}
// A missing field reads as 0, so a member without an Offset gets a zero translation and needs no
// case of its own in the matrix code.
float ModelFloat(const PCodeData& data, int slot, uint32_t i) {
  const GeoPrim::Field* f = MemberFieldAt(data, slot);
  return f ? StoredFloat(*f, i) : 0.0f;
}

// An engine variable of four floats; `fallback` when unbound.
struct Vec4 {
  float v[4];
};
// The fallback decides what an unbound variable means to the caller: NormalPass passes w = 1 for
// the fade and w = 0 for the fog, and both values switch the effect off.
Vec4 EngineVec4(const PCodeData& data, int slot, Vec4 fallback) {
  const float* p = static_cast<const float*>(MemberFieldData(data, slot));
  return p ? Vec4{{p[0], p[1], p[2], p[3]}} : fallback;
}

TAR* TextureOf(const PCodeData& data, int slot) {
  return static_cast<TAR*>(const_cast<void*>(MemberFieldData(data, slot)));
}

GeoPrimState* StateOf(const PCodeData& data, const WorldSlots& slots) {
  return static_cast<GeoPrimState*>(const_cast<void*>(MemberFieldData(data, slots.state)));
}

// Records the block's call and hands the primitive's state to the statics; null, with a
// message, for a primitive without one, which is not drawn.
GeoPrimState* BlockState(int block, const WorldMember& member, const PCodeData& data, StaticData& statics) {
  // Recorded before the state is checked, so the observer also sees the calls that end up drawing
  // nothing.
  Record(block, member, data);
  GeoPrimState* state = StateOf(data, member.slots);
  statics.mState = state;
  if (!state) QelGL::PrintMessage(0, "%s: a primitive without a state is not drawn\n", member.name);
  return state;
}

// ---- matrices (row-vector 4 x 4, translation in the last row) ---------------------------

constexpr MATRIX4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

MATRIX4 Translation(float x, float y, float z) {
  MATRIX4 t = kIdentity;
  t.m[3][0] = x, t.m[3][1] = y, t.m[3][2] = z;
  return t;
}

MATRIX4 OffsetTranslation(const PCodeData& data, const WorldSlots& slots) {
  return Translation(ModelFloat(data, slots.offset, 0), ModelFloat(data, slots.offset, 1),
                     ModelFloat(data, slots.offset, 2));
}

// With row vectors the left factor acts first: a vertex (1, 2, 3) with Offset (10, 0, 0) becomes
// (11, 2, 3) and only then goes through the view matrix. Swapping the factors would shift the
// vertex along the view axes instead.
void LoadPositionMatrix(const PCodeData& data, const WorldSlots& slots) {
  Mtx m;
  ProcessorRows(Multiply(OffsetTranslation(data, slots), EngineMatrixAt(data, slots.viewMatrix)), m);
  GXLoadPosMtxImm(m, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

// The offset is left out because normals have a direction only: the normal matrix takes just the 3
// x 3 part, so a translation would have no effect.
void LoadWorldNormalMatrix(const PCodeData& data, const WorldSlots& slots) {
  Mtx m;
  ProcessorRows(EngineMatrixAt(data, slots.mvMatrix), m);
  GXLoadNrmMtxImm(m, GX_PNMTX0);
}

// The ramp lookups of the fade and fog stages, by the view-space depth of the offset position.
void LoadDepthMatrix(const PCodeData& data, const WorldSlots& slots, const Vec4& params, GXTexMtx id, int coordinate) {
  const float offset[3] = {ModelFloat(data, slots.offset, 0), ModelFloat(data, slots.offset, 1),
                           ModelFloat(data, slots.offset, 2)};
  LoadDepthRamp(EngineMatrixAt(data, slots.viewMatrix), offset, params.v, id, coordinate);
}

// The layer number k picks both the generated coordinate and the vertex coordinate set it is made
// from, so layer 1 turns GX_TG_TEX1 into GX_TEXCOORD1 through its own matrix register.
void LoadLayerMatrix(const PCodeData& data, const WorldLayer& layer, int k) {
  Mtx m;
  ProcessorRows(StoredMatrixAt(data, layer.matrix), m);
  GXLoadTexMtxImm(m, layer.matrixRegister, GX_MTX3x4);
  TARExtension::SetTexCoordGen(GX_TEXCOORD0 + k, GX_TG_MTX3x4, GX_TG_TEX0 + k, layer.matrixRegister, false,
                               GX_PTIDENTITY);
}

// Called once for each moment a matrix can be due. Layers marked kEveryDrawAtBinding are not asked
// for here; BindWorldTextures loads those. A negative coordinate or matrix slot means there is
// nothing to load.
void LoadLayerMatrices(const WorldMember& member, const PCodeData& data, MatrixLoad when) {
  for (int k = 0; k < member.numLayers; ++k) {
    const WorldLayer& layer = member.layers[k];
    if (layer.load == when && layer.coordinates >= 0 && layer.matrix >= 0) LoadLayerMatrix(data, layer, k);
  }
}

// ---- the stage programme --------------------------------------------------------------------

GXColor WhiteWithAlpha(uint8_t a) { return {255, 255, 255, a}; }

// The stages and constant registers as every member's programme hands them out, and the
// texture coordinates the world's stages generate after the layers' own.
struct Programme : MeshProgramme {
  // The next free texture coordinate, and at the end also the number of generators to enable. A
  // two-layer member that both fades and fogs starts at 2, gives 2 to the fade and 3 to the fog,
  // and ends at 4.
  int coordinate = 0;
};

// The hardware computes d + (1 - c) x a + c x b, or d minus that blend for GX_TEV_SUB, then
// applies bias and scale. The clamped result goes to GX_TEVPREV, where the following stage picks
// it up.
void ColourStage(TevStage& t, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
                 GXTevOp op = GX_TEV_ADD, GXTevBias bias = GX_TB_ZERO, GXTevScale scale = GX_CS_SCALE_1) {
  t.SetColourIn(a, b, c, d);
  t.SetColourOp(op, bias, scale, true, GX_TEVPREV);
}
// Same formula as the colour half. With GX_TEV_COMP_A8_GT it becomes d + (a > b ? c : 0), which
// the alpha cuts below rely on.
void AlphaStage(TevStage& t, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d,
                GXTevOp op = GX_TEV_ADD) {
  t.SetAlphaIn(a, b, c, d);
  t.SetAlphaOp(op, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
}
void PassColour(TevStage& t) { ColourStage(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV); }
void PassAlpha(TevStage& t) { AlphaStage(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV); }
void Source(TevStage& t, uint32_t map, GXTexCoordID coordinate) {
  t.SetTextureMapAndUVs(map, coordinate);
  t.SetColourSource(GX_COLOR0A0);
}

constexpr int kMaxLayers = 3;

using Flags = MeshFlags;

Flags ReadFlags(const PCodeData& data, const WorldSlots& slots) {
  return MeshFlagsOf(MemberFieldAt(data, slots.renderFlags), MemberFieldAt(data, slots.fixedAlphaBlend));
}

// Layer k's stage; answers its number.
int LayerStage(Programme& p, int k, int mode, GXTevRegID out) {
  AppendLayerStage(p, k, mode, out);
  return p.Stages() - 1;
}

void TextureLayerStage(Programme& p, const Flags& flags) { AppendLayerStage(p, 0, flags.f[1], GX_TEVPREV); }

// The vertex colour passes unchanged, since 1 x RASC is all that is left of the formula. The fixed
// alpha is folded into this one stage through the constant, which is why NormalPass adds no
// separate fixed-alpha stage for the colour programme.
void ColourLayerStage(Programme& p, const Flags& flags) {
  TevStage& t = p.Next();
  Source(t, GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  ColourStage(t, GX_CC_ZERO, GX_CC_ONE, GX_CC_RASC, GX_CC_ZERO);
  if (flags.f[1] == 0)
    AlphaStage(t, GX_CA_ZERO, GX_CA_KONST, GX_CA_KONST, GX_CA_ZERO);
  else if (flags.HasFixedAlpha(0))
    AlphaStage(t, GX_CA_ZERO, GX_CA_RASA, GX_CA_KONST, GX_CA_ZERO);
  else
    AlphaStage(t, GX_CA_ZERO, GX_CA_KONST, GX_CA_RASA, GX_CA_ZERO);
  if (flags.HasFixedAlpha(0)) p.SelectConstant(t, WhiteWithAlpha(flags.fixedAlpha[0]));
}

constexpr uint8_t kOneBitAlphaCut = 240;

// Alpha above the cut stays, the rest becomes 0 and the state's test (greater than 0) drops it.
void OneBitAlphaLayerStages(Programme& p, const Flags& flags, GeoPrimState& state) {
  // Mode 0 needs no cut, so it takes the ordinary texture stage and leaves the state's alpha test
  // alone.
  if (flags.f[1] == 0) {
    TextureLayerStage(p, flags);
    return;
  }
  TevStage& cut = p.Next();
  Source(cut, GX_TEXMAP0, GX_TEXCOORD0);
  ColourStage(cut, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  // Compares the texture alpha with the constant 240: a texel of 240 becomes 0, one of 241 keeps
  // 241.
  AlphaStage(cut, GX_CA_TEXA, GX_CA_KONST, GX_CA_TEXA, GX_CA_ZERO, GX_TEV_COMP_A8_GT);
  p.SelectConstant(cut, WhiteWithAlpha(kOneBitAlphaCut));
  // The compare takes up the whole alpha half of the stage before, so the vertex alpha has to be
  // multiplied in by a stage of its own. The cut therefore judges the texture alone: a texel of
  // 255 under a vertex alpha of 100 survives with about 100.
  TevStage& vertexAlpha = p.Next();
  vertexAlpha.SetColourSource(GX_COLOR0A0);
  PassColour(vertexAlpha);
  AlphaStage(vertexAlpha, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
  state.SetAlphaCompareValue(0);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
}

// One colour combination for the lightmap stage; the four inputs stand in the hardware's order a,
// b, c, d.
struct CombineMode {
  GXTevColorArg in[4];
  GXTevOp op;
  GXTevScale scale;
};

// Moves from the lower colour towards the texture by the texture's alpha: 100 below a texel of 200
// gives 100 at alpha 0, about 150 at alpha 128 and 200 at alpha 255.
constexpr CombineMode kBlendByTexture = {{GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_1};
constexpr CombineMode kAddByTexture = {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_CPREV}, GX_TEV_ADD, GX_CS_SCALE_1};
constexpr CombineMode kAddByPrevious = {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_APREV, GX_CC_CPREV}, GX_TEV_ADD, GX_CS_SCALE_1};
// The scale of 2 makes half intensity neutral: an alpha of about 128 leaves the lower colour as it
// is, less darkens it and more brightens it up to the clamp.
constexpr CombineMode kDoubleByAlpha = {{GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXA, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_2};
constexpr CombineMode kDoubleProduct = {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_2};
constexpr CombineMode kPass = {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, GX_TEV_ADD, GX_CS_SCALE_1};

// The layer-1 stage's colour by RenderFlags word 2; any mode beyond the table blends as 1.
constexpr CombineMode kCombineModes[] = {
    {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC}, GX_TEV_ADD, GX_CS_SCALE_1},    // 0 texture
    kBlendByTexture,                                                                  // 1
    kAddByTexture,                                                                    // 2
    {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_CPREV}, GX_TEV_SUB, GX_CS_SCALE_1},   // 3
    kDoubleByAlpha,                                                                   // 4
    {{GX_CC_TEXC, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_1},  // 5
    kPass,                                                                            // 6, alpha from the texture
    kDoubleProduct,                                                                   // 7
    kDoubleByAlpha,                                                                   // 8
    kAddByTexture,                                                                    // 9
    kAddByPrevious,                                                                   // 10
    kAddByTexture,                                                                    // 11
    kAddByPrevious,                                                                   // 12
    kDoubleProduct,                                                                   // 13
    kDoubleProduct,                                                                   // 14
    kAddByPrevious,                                                                   // 15
    {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_APREV, GX_CC_CPREV}, GX_TEV_SUB, GX_CS_SCALE_1},  // 16
};
// Taken from the table itself, so the range check in LightmapLayerStage follows when a row is
// added. Rows are found by position, so new ones belong at the end.
constexpr int kNumCombineModes = int(sizeof kCombineModes / sizeof kCombineModes[0]);
constexpr int kAlphaFromTexture = 6;

void LightmapLayerStage(Programme& p, const Flags& flags) {
  const int f2 = flags.f[2];
  // Checks both ends because the mode is a signed word out of model data; -1 or 17 gets the plain
  // blend instead of a read outside the table.
  const CombineMode& mode = f2 >= 0 && f2 < kNumCombineModes ? kCombineModes[f2] : kBlendByTexture;
  TevStage& t = p.Next();
  Source(t, GX_TEXMAP1, GX_TEXCOORD1);
  ColourStage(t, mode.in[0], mode.in[1], mode.in[2], mode.in[3], mode.op, GX_TB_ZERO, mode.scale);
  // Mode 6 leaves the colour alone and replaces the alpha with the lightmap's. Every other mode
  // keeps the alpha that the layers below produced.
  if (f2 == kAlphaFromTexture)
    AlphaStage(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  else
    PassAlpha(t);
}

void FixedAlphaStage(Programme& p, const Flags& flags) { AppendFixedAlphaStage(p, flags.fixedAlpha[0], GX_TEVPREV); }

// Multiplies the alpha by a ramp texture looked up by depth. It edits the primitive's state, so
// NormalPass saves the state beforehand and restores it after the draw whenever it fades.
void FadeStages(Programme& p, const PCodeData& data, const WorldSlots& slots, const Flags& flags, GeoPrimState& state,
                const KeptState& kept, const Vec4& fade) {
  // Mode 0 is drawn without blending, where a lowered alpha would not show; blending is switched
  // on for the length of the fade.
  if (flags.f[1] == 0) {
    state.SetAlphaBlendMode(QelGL::ABM_BLEND);
    state.SetTransparencyMethod(QelGL::TM_ALPHA);
  }
  int compare = 0;
  // Reads the value as it stands now, not the kept one. After the one-bit alpha stages it is
  // already 0, so no second cut is added.
  state.GetAlphaCompareValue(compare);
  if (kept.alphaTest && compare >= 1) {
    // The hardware test must pass every faded texel; the texels the state's test would drop
    // are zeroed here instead.
    TevStage& t = p.Next();
    p.SelectConstant(t, WhiteWithAlpha(uint8_t(compare)));
    PassColour(t);
    // With a compare value of 128, an alpha of 128 becomes 0 and 129 stays. Without this step a
    // texel of alpha 200 faded to 100 would fail the original test and vanish at once instead of
    // fading out.
    AlphaStage(t, GX_CA_APREV, GX_CA_KONST, GX_CA_APREV, GX_CA_ZERO, GX_TEV_COMP_A8_GT);
    state.SetAlphaCompareValue(0);
    state.SetAlphaTestMethod(QelGL::ATM_GREATER);
  }
  // The matrix and the stage below must name the same coordinate, so the counter moves on only
  // when the stage takes it.
  LoadDepthMatrix(data, slots, fade, GX_TEXMTX7, p.coordinate);
  TevStage& t = p.Next();
  Source(t, GX_TEXMAP7, GXTexCoordID(p.coordinate++));
  PassColour(t);
  // In mode 0 the alpha built so far is not used as opacity, so the ramp replaces it; in the other
  // modes the ramp scales it.
  if (flags.f[1] == 0)
    AlphaStage(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  else
    AlphaStage(t, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
}

// Takes the coordinate after the fade's, if there was one, so the two ramps never share a
// generator.
void FogStage(Programme& p, const PCodeData& data, const WorldSlots& slots, const Flags& flags, const Vec4& fog) {
  LoadDepthMatrix(data, slots, fog, GX_TEXMTX6, p.coordinate);
  AppendFogRampStage(p, flags.f[1], p.coordinate++);
}

// ---- the multi-layer programme ---------------------------------------------------------------

bool IsEnvironmentMapLayer(const WorldLayer& layer) { return layer.load == MatrixLoad::kNone; }

// Finds the first environment-map layer, or -1 for a member without one.
int EnvironmentMapLayer(const WorldMember& member) {
  for (int k = 0; k < member.numLayers; ++k)
    if (IsEnvironmentMapLayer(member.layers[k])) return k;
  return -1;
}

// ---- the environment-map layer ---------------------------------------------------------------

bool UsesEyeVector(const PCodeData& data, const WorldSlots& slots) {
  return UsesDirectionPath(MemberFieldAt(data, slots.envMapType));
}

// The 3 x 4 column form of Offset x `slot`'s matrix.
void OffsetMatrix(const PCodeData& data, const WorldSlots& slots, int slot, Mtx out) {
  ProcessorRows(Multiply(OffsetTranslation(data, slots), EngineMatrixAt(data, slot)), out);
}

// A member warns of a singular position matrix once.
void WarnSingularOnce(const WorldMember& member) {
  // Filled from the front and never emptied, so the first null ends the search. Members are told
  // apart by address. Once all 16 places are taken, further members are not reported.
  static const WorldMember* warned[16] = {};
  for (const WorldMember*& w : warned) {
    if (w == &member) return;
    if (!w) {
      w = &member;
      QelGL::PrintMessage(0, "%s: the position matrix has no inverse; reflecting from the model origin\n", member.name);
      return;
    }
  }
}

// The block flag for the layer decides whether the texture is bound anew. A layer number beyond
// the flags counts as not enabled and must not index the array.
void BindLayerEnvironmentMap(const PCodeData& data, const WorldLayer& layer, int e, bool mirror) {
  const bool bind = e < QelGLInternal::kNumBlocks && data.mBlockEnable[e];
  BindEnvironmentMap(TextureOf(data, layer.texture), GXTexMapID(layer.map), e, bind, mirror);
}

void EyeVectorMapping(const WorldMember& member, const PCodeData& data, const WorldLayer& layer, int e) {
  BindLayerEnvironmentMap(data, layer, e, false);
  Mtx position;
  OffsetMatrix(data, member.slots, member.slots.viewMatrix, position);
  // World positions are the camera's own frame less the offset: the model part is the identity.
  Mtx identity;
  PSMTXScale(identity, 1, 1, 1);
  if (!DirectionCoordinates(identity, position, e)) WarnSingularOnce(member);
}

// Needs the number of the layer's own stage, because the sphere coordinates are attached to that
// stage. That is why LayerStage answers it and MultiLayerStages passes it down.
void NormalMapping(const WorldMember& member, const PCodeData& data, const WorldLayer& layer, int e, int stage) {
  BindLayerEnvironmentMap(data, layer, e, true);
  Mtx modelView;
  OffsetMatrix(data, member.slots, member.slots.mvMatrix, modelView);
  SphereCoordinates(modelView, TextureOf(data, layer.texture), e, stage);
}

// Generates layer e's coordinates (and the screen coordinate of the normal mapping); the
// programme's next coordinate follows them.
EnvironmentMapDraw EnvironmentMapSetUp(const WorldMember& member, const PCodeData& data, Programme& p, int e,
                                       int stage) {
  const WorldLayer& layer = member.layers[e];
  EnvironmentMapDraw draw;
  draw.active = true;
  draw.stage = stage;
  // The direction path generates one coordinate and the normal path two. For layer 1 the next free
  // coordinate is 2 after the first and 3 after the second; a fade or fog ramp then starts there.
  if (UsesEyeVector(data, member.slots)) {
    EyeVectorMapping(member, data, layer, e);
    p.coordinate = e + 1;
  } else {
    NormalMapping(member, data, layer, e, stage);
    draw.indirect = true;
    p.coordinate = e + 2;
  }
  return draw;
}

void EnvironmentMapBlockChange(const WorldMember& member, const PCodeData& data) {
  ResetEnvironmentMap(TextureOf(data, member.slots.splayTexture));
}

// Layer 0 into GX_TEVREG0 (through its fixed-alpha stage when that is on); each further layer
// with its own fixed alpha, combined over the layers below into GX_TEVREG1 when another layer
// follows, else into GX_TEVPREV.
EnvironmentMapDraw MultiLayerStages(const WorldMember& member, const PCodeData& data, Programme& p,
                                    const Flags& flags) {
  EnvironmentMapDraw envDraw;
  const int layers = std::min(member.numLayers, kMaxLayers);
  const bool fixed0 = flags.HasFixedAlpha(0);
  // Layer 0 must end up in GX_TEVREG0, because the layers above use GX_TEVPREV as their working
  // register. With a fixed alpha it passes through GX_TEVPREV first, and the extra stage delivers
  // it.
  LayerStage(p, 0, flags.f[1], fixed0 ? GX_TEVPREV : GX_TEVREG0);
  if (fixed0) AppendFixedAlphaStage(p, flags.fixedAlpha[0], GX_TEVREG0);
  for (int k = 1; k < layers; ++k) {
    const int mode = flags.f[k + 1];
    const int stage = LayerStage(p, k, mode, GX_TEVPREV);
    // Each fixed alpha takes a constant register; when none is free the layer is combined without
    // it.
    if (flags.HasFixedAlpha(k) && p.ConstantFree()) AppendFixedAlphaStage(p, flags.fixedAlpha[k], GX_TEVPREV);
    if (IsEnvironmentMapLayer(member.layers[k])) envDraw = EnvironmentMapSetUp(member, data, p, k, stage);
    // The registers are counted up from GX_TEVREG0. With three layers, layer 1 combines with REG0
    // into REG1, and layer 2 combines with REG1 into GX_TEVPREV, where the later stages expect the
    // result.
    const auto lower = GXTevRegID(GX_TEVREG0 + k - 1);
    AppendCombineStage(p, mode, lower, k + 1 < layers ? GXTevRegID(GX_TEVREG0 + k) : GX_TEVPREV);
  }
  return envDraw;
}

// ---- the falloff ------------------------------------------------------------------------------

bool HasFalloff(const WorldMember& member) {
  // Slots are negative for fields a member does not have; the falloff needs both of its colours.
  return member.slots.startFalloffColour >= 0 && member.slots.endFalloffColour >= 0;
}

FalloffColours ReadFalloffColours(const PCodeData& data, const WorldSlots& slots) {
  return FalloffColoursOf(MemberFieldAt(data, slots.startFalloffColour), MemberFieldAt(data, slots.endFalloffColour));
}

// ---- block-change set-ups -------------------------------------------------------------------

// The light block's records in use; none when unbound.
int LightCount(const uint8_t* block) {
  // The count lies behind the 16 records, at byte 16 x 8 x 4 = 512. It is clamped to the block's
  // capacity, so a stored 20 reads as 16 and a negative number as 0.
  if (!block) return 0;
  int32_t count = 0;
  std::memcpy(&count, block + kLightCountOffset, sizeof count);
  return std::clamp(count, 0, kLightBlockCapacity);
}

// Lights the vertices with up to four records of the light block, chosen by the primitive's
// active-light list. The vertex colour serves as the ambient term and the material is white, so
// the lights add to the colours stored in the model.
void HardwareLights(const PCodeData& data, const WorldSlots& slots) {
  GXSetNumChans(1);
  GXSetChanMatColor(GX_COLOR0A0, kWhite);
  const auto* block = static_cast<const uint8_t*>(MemberFieldData(data, slots.lights));
  const int records = LightCount(block);
  const MATRIX4 v = EngineMatrixAt(data, slots.viewMatrix);
  uint32_t mask = 0;
  int n = 0;
  for (uint32_t entry = 0; entry < uint32_t(kMaxHardwareLights); ++entry) {
    const int32_t index = int32_t(ModelWord(data, slots.activeLights, entry));
    // The list ends at -1 or after four entries. A missing list reads as index 0 throughout, so
    // the field itself is checked too, or light 0 would be loaded four times.
    if (index == -1 || !MemberFieldData(data, slots.activeLights)) break;
    // An unbound light block has 0 records, so every index is turned away here and the copy below
    // never reads through a null pointer.
    if (index < 0 || index >= records) {
      QelGL::PrintMessage(0, "world blocks: light %d is not in the light block (%d lights)\n", int(index), records);
      continue;
    }
    float light[kLightRecordFloats];
    std::memcpy(light, block + uint32_t(index) * sizeof light, sizeof light);
    GXLightObj object;
    GXInitLightColor(&object, {ClampedByte(light[0]), ClampedByte(light[1]), ClampedByte(light[2]), 255});
    float view[3];
    // The position is a row vector with w = 1, so the matrix's last row is added as the
    // translation. The hardware expects lights in view space, the space the position matrix takes
    // the vertices to.
    for (int c = 0; c < 3; ++c)
      view[c] = light[4] * v.m[0][c] + light[5] * v.m[1][c] + light[6] * v.m[2][c] + v.m[3][c];
    GXInitLightPos(&object, view[0], view[1], view[2]);
    GXInitLightDir(&object, view[0], view[1], view[2]);
    GXInitLightSpot(&object, 360.0f, GX_SP_FLAT);
    // Half the radius is the reference distance at which a quarter of the brightness remains: a
    // light of radius 20 gives 1/4 at distance 10 and, falling with the square, 1/13 at 20.
    GXInitLightDistAttn(&object, light[3] * 0.5f, 0.25f, GX_DA_STEEP);
    // Counts the lights loaded, not the list entries, so a rejected entry leaves no gap. The list
    // 2, 40, 5, -1 with 6 records puts records 2 and 5 into GX_LIGHT0 and GX_LIGHT1.
    const uint32_t bit = uint32_t(GX_LIGHT0) << n++;
    GXLoadLightObjImm(&object, GXLightID(bit));
    mask |= bit;
  }
  GXSetChanCtrl(GX_COLOR0, true, GX_SRC_VTX, GX_SRC_REG, mask, GX_DF_CLAMP, GX_AF_SPOT);
  // Alpha stays unlit and comes straight from the vertex, so lighting cannot change a surface's
  // opacity.
  GXSetChanCtrl(GX_ALPHA0, false, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

// What stays valid across a run of primitives in the same block. The fade and fog ramps are put on
// maps 7 and 6 here, even if this primitive uses neither, because a later one in the run may. A
// member with falloff gets unlit channels even in block 004.
void BlockChangeSetUps(const WorldMember& member, const PCodeData& data, bool hardwareLights) {
  LoadLayerMatrices(member, data, MatrixLoad::kOnBlockChange);
  if (hardwareLights && !HasFalloff(member))
    HardwareLights(data, member.slots);
  else
    UnlitColourChannels(true);
  TevStage::SetPS2StyleOverBright(true, false);
  TARExtension::Use(TextureOf(data, member.slots.fadeTexture), GX_TEXMAP7, 7);
  TARExtension::Use(TextureOf(data, member.slots.fogTexture), GX_TEXMAP6, 6);
  // World geometry is fogged by its own fog stage only.
  SetContextFog(false);
  if (EnvironmentMapLayer(member) >= 0) EnvironmentMapBlockChange(member, data);
}

void BindTexture(const PCodeData& data, const WorldLayer& layer, int k) {
  TAR* texture = TextureOf(data, layer.texture);
  if (!texture) return;
  if (k == 0)
    texture->Use();
  else
    TARExtension::Use(texture, layer.map, uint32_t(k));
}

// A layer loaded at its binding gets its matrix whether or not its block flag bound the
// texture: a primitive that binds nothing still has a matrix of its own.
void BindWorldTextures(const WorldMember& member, const PCodeData& data) {
  for (int k = 0; k < member.numLayers && k < QelGLInternal::kNumBlocks; ++k) {
    const WorldLayer& layer = member.layers[k];
    // Environment maps have been bound already, while MultiLayerStages built their stage.
    if (IsEnvironmentMapLayer(layer)) continue;
    if (data.mBlockEnable[k]) BindTexture(data, layer, k);
    if (layer.load == MatrixLoad::kEveryDrawAtBinding && layer.coordinates >= 0 && layer.matrix >= 0)
      LoadLayerMatrix(data, layer, k);
  }
}

void LayerStages(const WorldMember& member, Programme& p, const Flags& flags, GeoPrimState& state) {
  switch (member.programme) {
    case WorldProgramme::kColour:
      ColourLayerStage(p, flags);
      return;
    case WorldProgramme::kTexture:
    case WorldProgramme::kLightmap:
      TextureLayerStage(p, flags);
      return;
    case WorldProgramme::kOneBitAlpha:
      OneBitAlphaLayerStages(p, flags, state);
      return;
    case WorldProgramme::kMultiLayer:
      return;  // built with its fixed-alpha stages by MultiLayerStages
  }
}

// The whole of blocks 003 and 004. Stages are appended in the order their effects apply: layers,
// fixed alpha, lightmap, falloff, fade, fog, premultiply. A primitive without a state ends the
// pass before anything is loaded.
void NormalPass(int block, const WorldMember& member, PCodeData& data, StaticData& statics) {
  GeoPrimState* state = BlockState(block, member, data, statics);
  if (!state) return;
  const WorldSlots& slots = member.slots;

  const Vec4 fade = EngineVec4(data, slots.fadeParams, {{0, 0, 0, 1}});
  // A fade w of 1 or more means fully visible; the fade stages and the restoring of the state are
  // then both skipped.
  const bool fading = fade.v[3] < 1.0f;
  // Must be taken before any stage is built: the one-bit alpha and fade stages change the alpha
  // test, and FadeStages asks whether the test was on originally.
  const KeptState kept = Keep(*state);

  if (data.mStateChanged) BlockChangeSetUps(member, data, block == 4);
  const bool falloff = HasFalloff(member);
  const FalloffColours falloffColours = falloff ? ReadFalloffColours(data, slots) : FalloffColours{};
  if (falloff) LoadFalloffChannel(falloffColours);

  const Flags flags = ReadFlags(data, slots);
  Programme p;
  // The layers own the first coordinates; an environment map overwrites this value with the one
  // after its own.
  p.coordinate = member.attributes.numTexCoords;
  EnvironmentMapDraw envDraw;
  if (member.programme == WorldProgramme::kMultiLayer) {
    envDraw = MultiLayerStages(member, data, p, flags);
  } else {
    LayerStages(member, p, flags, *state);
    if (flags.HasFixedAlpha(0) && member.programme != WorldProgramme::kColour) FixedAlphaStage(p, flags);
  }
  if (member.programme == WorldProgramme::kLightmap) LightmapLayerStage(p, flags);
  if (falloff) AppendFalloffStages(p, falloffColours);
  if (fading) FadeStages(p, data, slots, flags, *state, kept, fade);
  const Vec4 fog = EngineVec4(data, slots.fogParams, {{0, 0, 0, 0}});
  // Fog needs both the primitive's flag in word 0 and a positive w in the fog parameters.
  if (flags.f[0] != 0 && fog.v[3] > 0.0f) FogStage(p, data, slots, flags, fog);
  if (flags.f[1] == 3 && member.premultiplyStage) AppendPremultiplyStage(p);

  // The falloff colours travel in a second colour channel beside the vertex colour.
  GXSetNumChans(falloff ? 2 : 1);
  TARExtension::SetNumTexGens(p.coordinate);
  p.SetActiveStages();
  // Comes after all stage building, so the hardware gets the blend and alpha test as the stages
  // left them.
  state->Use();

  LoadLayerMatrices(member, data, MatrixLoad::kEveryDraw);
  LoadPositionMatrix(data, slots);
  // Normals matter only to the hardware lights and the falloff; the other draws skip the load.
  if (block == 4 || falloff) LoadWorldNormalMatrix(data, slots);
  BindWorldTextures(member, data);
  // Comes last before the draw, once stages, textures and generators are all in place.
  TevStage::SetHardware();
  DrawWorldPrimitive(data, statics, slots);
  EnvironmentMapAfterDraw(envDraw);
  // The state belongs to the primitive and is used again in later draws, so the fade's blending
  // and alpha test must not stay in it.
  if (fading) Restore(*state, kept);
}

}  // namespace

void SetWorldBlockObserver(WorldBlockObserver observer, void* context) {
  s_worldBlockObserver = observer;
  s_worldBlockObserverContext = context;
}

// The submission is the material frame's: the same display-list call, batches of the lent index
// list and 16-bit indices padded to 32 bytes. Only the vertex count comes from the world
// primitive's Parameters.
void DrawWorldPrimitive(const PCodeData& data, const StaticData& statics, const WorldSlots& slots) {
  // A primitive with its own display list already holds its vertex count, so 0 is passed. Only the
  // default pcode needs the count from Parameters, and a count of 0 or less draws nothing.
  if (!data.mUsesDefaultPCode) {
    SubmitGeometry(data, statics, 0, true);
    return;
  }
  const int32_t count = int32_t(ModelWord(data, slots.parameters, 0));
  if (count <= 0) return;
  SubmitGeometry(data, statics, uint32_t(count), false);
}

// ---- the blocks -----------------------------------------------------------------------------

void WorldBlock003(const WorldMember& member, PCodeData& data, StaticData& statics) {
  NormalPass(3, member, data, statics);
}

void WorldBlock004(const WorldMember& member, PCodeData& data, StaticData& statics) {
  NormalPass(4, member, data, statics);
}

namespace {

constexpr float kOpaqueProjector = 255.0f;

// (p + Offset) x projection, in column form with the projective w row in place of the third,
// so the processor divides s and t by the depth.
void LoadProjectionMatrix(const PCodeData& data, const WorldSlots& slots) {
  const MATRIX4 m = Multiply(OffsetTranslation(data, slots), EngineMatrixAt(data, slots.projectionMatrix));
  Mtx rows;
  for (int c = 0; c < 4; ++c) {
    // The w column lands in the third row. A vertex that projects to x = 2, y = 1, w = 4 is thus
    // looked up at s = 0.5, t = 0.25.
    rows[0][c] = m.m[c][0];
    rows[1][c] = m.m[c][1];
    rows[2][c] = m.m[c][3];
  }
  GXLoadTexMtxImm(rows, GX_TEXMTX0, GX_MTX3x4);
  TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, false, GX_PTIDENTITY);
}

// Texture colour; texture alpha times the projector's opacity when it is below opaque. An
// opaque projector leaves the constant selection as it stands.
void ProjectorStage(const PCodeData& data, const WorldSlots& slots) {
  // Writes the first global stage directly instead of going through a Programme, since this pass
  // has exactly one stage.
  TevStage& t = QelGL::TevStages::gTevStages[0];
  Source(t, GX_TEXMAP0, GX_TEXCOORD0);
  ColourStage(t, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
  // An unbound ProjInfo counts as opaque. With an opacity of 128 a texel of alpha 200 comes out at
  // about 100.
  const float opacity = EngineVec4(data, slots.projInfo, {{0, 0, 0, kOpaqueProjector}}).v[3];
  if (opacity < kOpaqueProjector) {
    GXSetTevKColor(GX_KCOLOR0, WhiteWithAlpha(ClampedByte(opacity)));
    t.SetKAlphaSel(GX_TEV_KASEL_K0_A);
  }
  AlphaStage(t, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO);
}

// Blended over the frame; texels of alpha 0 write nothing.
void BlendProjection(GeoPrimState& state) {
  state.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaTestEnable(true);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
  state.SetAlphaCompareValue(0);
}

}  // namespace

// Draws the primitive's geometry once more with a single texture projected from its positions. The
// state is always changed here, so it is always kept and restored, unlike in NormalPass.
void WorldBlock005(const WorldMember& member, PCodeData& data, StaticData& statics) {
  GeoPrimState* state = BlockState(5, member, data, statics);
  if (!state) return;
  const WorldSlots& slots = member.slots;
  const KeptState kept = Keep(*state);
  BlendProjection(*state);
  GXSetNumChans(1);
  TARExtension::SetNumTexGens(1);
  TevStage::SetNumActiveStages(1);
  ProjectorStage(data, slots);
  if (data.mStateChanged) {
    SetContextFog(false);
    UnlitColourChannels(true);
    TevStage::SetPS2StyleOverBright(true, false);
  }
  state->Use();
  LoadPositionMatrix(data, slots);
  TAR* projector = TextureOf(data, slots.projectiveTexture);
  // With the flag clear, the texture bound by an earlier primitive stays in use; the projection
  // matrix is loaded either way because it contains this primitive's offset.
  if (data.mBlockEnable[0] && projector) projector->Use();
  LoadProjectionMatrix(data, slots);
  TevStage::SetHardware();
  DrawWorldPrimitive(data, statics, slots);
  Restore(*state, kept);
}

}  // namespace QelGLMaterials
