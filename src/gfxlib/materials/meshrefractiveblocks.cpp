// The refractive mesh members' set-ups: the copy of the frame drawn so far looked up through the
// position projected by the member's projection, shrunk by its refractive index, and mixed with
// the member's base texture where it has one.
#include <cstring>

#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/meshblocks_local.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

using QelGL::TAR;
using QelGL::TARExtension;
using QelGL::TevStage;
using QelGL::TevStages;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

constexpr float kIndexShrink = 0.1f;

// The byte code's copy `k` of a field; the field itself when the byte code made no copy of it (a
// slot another primitive's upload left behind is not this one's).
const void* CopyOr(const MemberRow& member, const PCodeData& data, uint32_t k, std::string_view field) {
  const QelGL::GeoPrim::Field* own = FieldOf(member, data, field);
  if (own && k < data.mNumVolatiles && data.mVolatileData[k] && data.mLastVolatileSource[k] == own->data.get())
    return data.mVolatileData[k];
  return MeshField(member, data, field);
}

MATRIX4 MatrixAt(const void* floats) {
  MATRIX4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  if (floats) std::memcpy(&m.m[0][0], floats, sizeof m.m);
  return m;
}

// Hardware fog on for a nonzero first render flag, off for zero; it stays as the draw leaves it.
void FogByFirstFlag(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* flags = FieldOf(member, data, "RenderFlags");
  SetContextFog(FloatFlag(flags ? StoredFloat(*flags, 0) : 0.0f) != 0);
}

}  // namespace

MATRIX4 RefractionProjection(const MATRIX4& modelView, MATRIX4 projection, float ix, float iy) {
  projection.m[0][0] *= 1.0f - kIndexShrink * ix;
  projection.m[1][1] *= 1.0f - kIndexShrink * iy;
  return Multiply(modelView, projection);
}

namespace {

// The refraction coordinate `coordinate`: the position through the shrunk projection in
// GX_TEXMTX0, divided by its third component by the processor.
void LoadRefractionCoordinates(const MemberRow& member, const PCodeData& data, const MATRIX4& modelView,
                               int coordinate) {
  const QelGL::GeoPrim::Field* index = FieldOf(member, data, "RefractiveIndexParams");
  const float ix = index ? StoredFloat(*index, 0) : 0.0f, iy = index ? StoredFloat(*index, 1) : 0.0f;
  const MATRIX4 projection = EngineMatrixAt(data, MemberFieldSlot(member, "ProjTextureMatrix"));
  Mtx rows;
  ProcessorRows(RefractionProjection(modelView, projection, ix, iy), rows);
  GXLoadTexMtxImm(rows, GX_TEXMTX0, GX_MTX3x4);
  TARExtension::SetTexCoordGen(coordinate, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, false, GX_PTIDENTITY);
}

void StageInputs(TevStage& t, uint32_t map, GXTexCoordID coordinate, const GXTevColorArg (&colour)[4],
                 const GXTevAlphaArg (&alpha)[4], GXTevScale scale) {
  t.SetColourSource(GX_COLOR0A0);
  t.SetTextureMapAndUVs(map, coordinate);
  t.SetColourIn(colour[0], colour[1], colour[2], colour[3]);
  t.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, scale, true, GX_TEVPREV);
  t.SetAlphaIn(alpha[0], alpha[1], alpha[2], alpha[3]);
  t.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
}

// Texture times the rasterised colour and alpha, on map and coordinate `n`.
void TextureTimesVertex(TevStage& t, int n, GXTevScale scale) {
  StageInputs(t, uint32_t(GX_TEXMAP0 + n), GXTexCoordID(GX_TEXCOORD0 + n),
              {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO},
              scale);
}

// The refraction times the vertex colour, from the byte code's copies of "MVMatrix" (0) and
// "RefractiveTexture" (2).
void Refractive(const MemberRow& member, PCodeData& data, StaticData&) {
  FogByFirstFlag(member, data);
  const MATRIX4 modelView = MatrixAt(CopyOr(member, data, 0, "MVMatrix"));
  Mtx position;
  ProcessorRows(modelView, position);
  GXLoadPosMtxImm(position, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  if (auto* screen = static_cast<TAR*>(const_cast<void*>(CopyOr(member, data, 2, "RefractiveTexture"))))
    TARExtension::Use(screen, GX_TEXMAP0, 0);
  LoadRefractionCoordinates(member, data, modelView, 0);
  TARExtension::SetNumTexGens(1);
  TextureTimesVertex(TevStages::gTevStages[0], 0, GX_CS_SCALE_1);
  TevStage::SetNumActiveStages(1);
}

// The refraction laid under the base texture by the base alpha or the fixed alpha; opaque.
void RefractiveTexture1(const MemberRow& member, PCodeData& data, StaticData&) {
  FogByFirstFlag(member, data);
  if (data.mStateChanged)
    if (TAR* screen = TextureField(member, data, "RefractiveTexture")) TARExtension::Use(screen, GX_TEXMAP1, 1);
  LoadRefractionCoordinates(member, data, EngineMatrixAt(data, member.slots.mvMatrix), 1);
  TARExtension::SetNumTexGens(2);
  const MeshFlags flags = ReadMeshFlags(member, data);
  const bool fixed = flags.HasFixedAlpha(0);
  if (fixed) GXSetTevColor(GX_TEVREG0, {255, 255, 255, flags.fixedAlpha[0]});
  TextureTimesVertex(TevStages::gTevStages[0], 0, GX_CS_SCALE_1);
  TevStage& mix = TevStages::gTevStages[1];
  StageInputs(mix, GX_TEXMAP1, GX_TEXCOORD1, {GX_CC_TEXC, GX_CC_CPREV, fixed ? GX_CC_A0 : GX_CC_APREV, GX_CC_ZERO},
              {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST}, GX_CS_DIVIDE_2);
  mix.SetKAlphaSel(GX_TEV_KASEL_1);
  TevStage::SetNumActiveStages(2);
  LoadLayerMatrixInto(member, data, 0, GX_TEXMTX1);
}

// Twice the base texture, the refraction added by its alpha and halved, all under the mask's
// alpha.
void RefractiveTexture1Lightmap(const MemberRow& member, PCodeData& data, StaticData&) {
  FogByFirstFlag(member, data);
  if (data.mBlockEnable[0])
    if (TAR* base = TextureField(member, data, "Texture")) base->Use();
  if (data.mStateChanged)
    if (auto* screen = static_cast<TAR*>(const_cast<void*>(CopyOr(member, data, 0, "RefractiveTexture"))))
      TARExtension::Use(screen, GX_TEXMAP1, 1);
  if (data.mBlockEnable[1])
    if (TAR* mask = TextureField(member, data, "Texture1")) TARExtension::Use(mask, GX_TEXMAP2, 2);
  // Coordinate 0 stays the frame's: the first texture array through the identity.
  LoadRefractionCoordinates(member, data, EngineMatrixAt(data, member.slots.mvMatrix), 1);
  TARExtension::SetTexCoordGen(GX_TEXCOORD2, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, false, GX_PTIDENTITY);
  TARExtension::SetNumTexGens(3);
  TextureTimesVertex(TevStages::gTevStages[0], 0, GX_CS_SCALE_2);
  TevStage& refraction = TevStages::gTevStages[1];
  StageInputs(refraction, GX_TEXMAP1, GX_TEXCOORD1, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_APREV, GX_CC_CPREV},
              {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST}, GX_CS_DIVIDE_2);
  refraction.SetKAlphaSel(GX_TEV_KASEL_1);
  StageInputs(TevStages::gTevStages[2], GX_TEXMAP2, GX_TEXCOORD2, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXA, GX_CC_ZERO},
              {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, GX_CS_SCALE_1);
  TevStage::SetNumActiveStages(3);
}

}  // namespace

const BlockHooks kRefractiveBlocks = {Refractive, nullptr, false, true};
const BlockHooks kRefractiveTexture1Blocks = {RefractiveTexture1, nullptr};
const BlockHooks kRefractiveTexture1LightmapBlocks = {RefractiveTexture1Lightmap, nullptr, false, false, nullptr, true};

}  // namespace QelGLMaterials
