/*
 * Supplies the set-up hooks that SkeletonBlock calls for the colour, glow, one-texture and
 * two-texture mesh members, after it has set statics.mState and before it uses that state. The
 * colour and plain texture hooks build a new MeshProgramme each draw: layer stages first, then the
 * closing stages, whose result decides the number of texture coordinates, then SetActiveStages.
 * The lightmap hooks write the global stage table directly, and Glow does its work only when the
 * state has changed.
 */
#include "gfxlib/materials/meshblocks_local.h"

#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

using QelGL::GeoPrimState;
using QelGL::TevStage;
using QelGL::TevStages;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

// When the texture matrices are loaded: only on a draw that finds the state changed, or on each
// draw. An animated matrix needs kEveryDraw, or it would stand still between state changes.
enum class MatrixTime : bool { kStateReset, kEveryDraw };

void SetTexCoordCount(int n) { QelGL::TARExtension::SetNumTexGens(n); }

// ---- one texture ----------------------------------------------------------------------------

void Texture1SetUp(const MemberRow& member, PCodeData& data, StaticData& statics, MatrixTime matrix) {
  if (data.mStateChanged) {
    if (matrix == MatrixTime::kStateReset) LoadLayerMatrix(member, data, 0);
    ResetMeshFog(member, data);
  }
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  MeshProgramme p;
  AppendLayerStage(p, 0, draw.flags.f[1], GX_TEVPREV);
  if (draw.flags.HasFixedAlpha(0)) AppendFixedAlphaStage(p, draw.flags.fixedAlpha[0], GX_TEVPREV);
  // The last argument is the number of texture layers. Fog adds one coordinate after them, so this
  // member uses 1 or 2, Color 0 or 1, and Texture2 2 or 3.
  const bool fog = AppendClosingStages(p, draw, 1);
  SetTexCoordCount(fog ? 2 : 1);
  p.SetActiveStages();
  if (matrix == MatrixTime::kEveryDraw) LoadLayerMatrix(member, data, 0);
}

void Texture1(const MemberRow& member, PCodeData& data, StaticData& statics) {
  Texture1SetUp(member, data, statics, MatrixTime::kStateReset);
}
void Texture1AnimUV(const MemberRow& member, PCodeData& data, StaticData& statics) {
  Texture1SetUp(member, data, statics, MatrixTime::kEveryDraw);
}

// Stage 0 keeps the library's default (texture 0 times the rasterised colour); the hardware fog
// follows F0 in the lighting's step.
void Texture1Lightmap(const MemberRow& member, PCodeData& data, StaticData&) {
  SetTexCoordCount(2);
  TevStage::SetNumActiveStages(3);
  TevStage& lightmap = TevStages::gTevStages[1];
  // A stage yields d + (1 - c) * a + c * b, so zero in a and d leaves the product b * c, here
  // texture times rasterised colour. It goes to register 0 so that stage 0's result survives in
  // GX_TEVPREV for the next stage.
  lightmap.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  lightmap.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVREG0);
  lightmap.SetAlphaIn(GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
  lightmap.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVREG0);
  TevStage& over = TevStages::gTevStages[2];
  over.SetColourSource(GX_COLOR_NULL);
  over.SetTextureMapAndUVs(GX_TEX_DISABLE, GX_TEXCOORD_NULL);
  // Blends from stage 0's colour to register 0 by register 0's alpha: with 0.2, 0.6 and an alpha
  // of 0.25 the result is 0.15 + 0.15 = 0.3.
  over.SetColourIn(GX_CC_CPREV, GX_CC_C0, GX_CC_A0, GX_CC_ZERO);
  over.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
  // Passes stage 0's alpha on unchanged; the lightmap's alpha serves only as the blend weight.
  over.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  over.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
  LoadLayerMatrix(member, data, 0);
  LoadLayerMatrix(member, data, 1);
}

// ---- colour and glow --------------------------------------------------------------------------

void Color(const MemberRow& member, PCodeData& data, StaticData& statics) {
  if (data.mStateChanged) ResetMeshFog(member, data);
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  MeshProgramme p;
  const bool fixedAlpha = draw.flags.HasFixedAlpha(0);
  const GXTevAlphaArg x = draw.flags.f[1] == 0 ? GX_CA_KONST : GX_CA_RASA;
  MeshStage s;
  s.map = GX_TEXMAP_NULL;
  // One times the rasterised colour passes the vertex colour through.
  s.colour[0] = GX_CC_ZERO, s.colour[1] = GX_CC_ONE, s.colour[2] = GX_CC_RASC, s.colour[3] = GX_CC_ZERO;
  // The alpha is the product of b and c, so both orders give the same value. With a fixed alpha of
  // 128 and f[1] not 0, a vertex alpha of 1 comes out as 128 / 255, about 0.5.
  s.alpha[0] = GX_CA_ZERO, s.alpha[1] = fixedAlpha ? x : GX_CA_KONST, s.alpha[2] = fixedAlpha ? GX_CA_KONST : x;
  s.alpha[3] = GX_CA_ZERO;
  TevStage& colour = p.Append(s);
  if (fixedAlpha) p.SelectConstant(colour, {255, 255, 255, draw.flags.fixedAlpha[0]});
  const bool fog = AppendClosingStages(p, draw, 0);
  SetTexCoordCount(fog ? 1 : 0);
  p.SetActiveStages();
}

void Glow(const MemberRow&, PCodeData& data, StaticData& statics) {
  // The stage and the state settings below are written only on a state change; later draws rely on
  // them still being in place.
  if (!data.mStateChanged) return;
  SetContextFog(false);
  SetTexCoordCount(0);
  TevStage grey;
  grey.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  // With a, b and c at zero the stage passes d through, and the swap table then spreads red over
  // all three channels: (0.8, 0.1, 0.3) becomes (0.8, 0.8, 0.8).
  grey.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  grey.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  grey.Use(0);
  // Swap table 1 reads (red, red, red, alpha).
  TevStages::gTevStages[0].SetSwapMode(GX_TEV_SWAP1, GX_TEV_SWAP1);
  GeoPrimState& state = *statics.mState;
  state.SetTransparencyMethod(QelGL::TM_OPAQUE);
  state.SetAlphaBlendMode(QelGL::ABM_OFF);
  state.SetAlphaTestEnable(false);
  state.SetCullEnable(false);
}

// ---- two textures -----------------------------------------------------------------------------

void Texture2SetUp(const MemberRow& member, PCodeData& data, StaticData& statics, MatrixTime matrix) {
  if (data.mStateChanged) {
    if (matrix == MatrixTime::kStateReset) {
      LoadLayerMatrix(member, data, 0);
      LoadLayerMatrix(member, data, 1);
    }
    ResetMeshFog(member, data);
  }
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  const MeshFlags& flags = draw.flags;
  MeshProgramme p;
  // Layer 0 waits in register 0 for the combine; with a fixed alpha its own stage puts it there.
  AppendLayerStage(p, 0, flags.f[1], flags.HasFixedAlpha(0) ? GX_TEVPREV : GX_TEVREG0);
  if (flags.HasFixedAlpha(0)) AppendFixedAlphaStage(p, flags.fixedAlpha[0], GX_TEVREG0);
  // Has to follow layer 0's stages, since it overwrites GX_TEVPREV, which layer 0's fixed-alpha
  // stage works on.
  AppendLayerStage(p, 1, flags.f[2], GX_TEVPREV);
  // The programme's constant may already be taken, and then layer 1 goes without its fixed alpha.
  if (flags.HasFixedAlpha(1) && p.ConstantFree()) AppendFixedAlphaStage(p, flags.fixedAlpha[1], GX_TEVPREV);
  AppendCombineStage(p, flags.f[2]);
  const bool fog = AppendClosingStages(p, draw, 2);
  SetTexCoordCount(fog ? 3 : 2);
  p.SetActiveStages();
  if (matrix == MatrixTime::kEveryDraw) {
    LoadLayerMatrix(member, data, 0);
    LoadLayerMatrix(member, data, 1);
  }
}

void Texture2(const MemberRow& member, PCodeData& data, StaticData& statics) {
  Texture2SetUp(member, data, statics, MatrixTime::kStateReset);
}
void Texture2AnimUV(const MemberRow& member, PCodeData& data, StaticData& statics) {
  Texture2SetUp(member, data, statics, MatrixTime::kEveryDraw);
}

// The value of mesh flag f[2] that picks MaskedProgramme in Texture2Lightmap; any other value
// takes StackedProgramme.
constexpr int32_t kMaskedProgramme = 6;

// The first three alpha inputs are zero, so alphaD is the stage's alpha output as it stands.
void WriteInputs(TevStage& t, GXChannelID channel, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
                 GXTevAlphaArg alphaD) {
  t.SetColourSource(channel);
  t.SetColourIn(a, b, c, d);
  t.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, alphaD);
}

void WriteOperations(TevStage& t, GXTevRegID out) {
  t.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, out);
  t.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, out);
}

// Texture 2 (premultiplied) laid over texture 0 by texture 1's alpha.
void MaskedProgramme(TevStage* t) {
  // Stage 1 writes to register 0 to keep stage 0's result in GX_TEVPREV, because stage 2 needs
  // both. With texture 0 at 0.8 and alpha 0.5, texture 2 at 0.6 and alpha 1, and texture 1's alpha
  // at 0.25, stage 2 gives 0.75 * 0.4 + 0.25 * 0.6 = 0.45, which stage 3 multiplies by the vertex
  // colour.
  t[0].SetTextureMapAndUVs(GX_TEXMAP0, GX_TEXCOORD0);
  WriteInputs(t[0], GX_COLOR_NULL, GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_KONST);
  WriteOperations(t[0], GX_TEVPREV);
  t[1].SetTextureMapAndUVs(GX_TEXMAP2, GX_TEXCOORD2);
  WriteInputs(t[1], GX_COLOR_NULL, GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_KONST);
  WriteOperations(t[1], GX_TEVREG0);
  t[2].SetTextureMapAndUVs(GX_TEXMAP1, GX_TEXCOORD1);
  WriteInputs(t[2], GX_COLOR_NULL, GX_CC_CPREV, GX_CC_C0, GX_CC_TEXA, GX_CC_ZERO, GX_CA_KONST);
  WriteOperations(t[2], GX_TEVPREV);
  t[3].SetTextureMapAndUVs(GX_TEX_DISABLE, GX_TEXCOORD_NULL);
  WriteInputs(t[3], GX_COLOR0A0, GX_CC_ZERO, GX_CC_RASC, GX_CC_CPREV, GX_CC_ZERO, GX_CA_APREV);
  WriteOperations(t[3], GX_TEVPREV);
}

// Texture 1 over texture 0, texture 2 over that, each by its own alpha; inputs and channels only.
void StackedProgramme(TevStage* t) {
  WriteInputs(t[0], GX_COLOR_NULL, GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_KONST);
  // Blends from the result so far to the texture by the texture's alpha: 0.4 under a texel of 1.0
  // with alpha 0.5 gives 0.7.
  WriteInputs(t[1], GX_COLOR_NULL, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_APREV);
  WriteInputs(t[2], GX_COLOR_NULL, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_APREV);
  t[3].SetTextureMapAndUVs(GX_TEX_DISABLE, GX_TEXCOORD_NULL);
  // The vertex colour is applied once, to the finished stack, so it lights all three layers alike.
  WriteInputs(t[3], GX_COLOR0A0, GX_CC_ZERO, GX_CC_RASC, GX_CC_CPREV, GX_CC_ZERO, GX_CA_APREV);
}

void Texture2Lightmap(const MemberRow& member, PCodeData& data, StaticData&) {
  SetTexCoordCount(3);
  TevStage::SetNumActiveStages(4);
  if (ReadMeshFlags(member, data).f[2] == kMaskedProgramme)
    MaskedProgramme(TevStages::gTevStages);
  else
    StackedProgramme(TevStages::gTevStages);
  // Loaded on each draw, whether or not the state changed.
  for (int layer = 0; layer < 3; ++layer) LoadLayerMatrix(member, data, layer);
}

}  // namespace

// None of these tables has a step after the draw, and all leave the position matrix and the
// texture binding to the skeleton.
const BlockHooks kTexture1Blocks = {Texture1, nullptr};
const BlockHooks kTexture1AnimUVBlocks = {Texture1AnimUV, nullptr};
const BlockHooks kTexture1LightmapBlocks = {Texture1Lightmap, nullptr};
// The third value is keepsFadeChanges: after a fading draw the skeleton does not restore the state
// for this member.
const BlockHooks kColorBlocks = {Color, nullptr, true};
const BlockHooks kGlowBlocks = {Glow, nullptr};
const BlockHooks kTexture2Blocks = {Texture2, nullptr};
const BlockHooks kTexture2AnimUVBlocks = {Texture2AnimUV, nullptr};
const BlockHooks kTexture2LightmapBlocks = {Texture2Lightmap, nullptr};

}  // namespace QelGLMaterials
