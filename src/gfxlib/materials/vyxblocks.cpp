#include "corelib/byteorder.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/materials/splitpalette_local.h"
#include "gfxlib/materials/vyxblocks_local.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

using QelGL::GeoPrimStateExtension;
using QelGL::TevStage;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

enum Vyx : int { kTextured, kFlat, kNumVyx };

// Per member: the depth of the plane last set.
float s_lastDepth[kNumVyx] = {kNoPlaneDepth, kNoPlaneDepth};

constexpr GXColor kUnchanged = {255, 255, 255, 255};
constexpr GXColor kNoOffset = {0, 0, 0, 0};
// Positions carry three fraction bits.
constexpr float kPositionUnit = 0.125f;

const QelGL::TAR* ShapeTexture(const MemberRow& member, const PCodeData& data) {
  return static_cast<const QelGL::TAR*>(MeshField(member, data, "Texture"));
}

// A colour-transform vector (R, G, B, A on a 0 to 1 scale) as its register holds it: each
// component x 255 saturated, so a multiplier past 1 or an offset below 0 cannot wrap round.
GXColor ColourTransformRegister(const float* vector, GXColor unbound) {
  if (!vector) return unbound;
  return {SaturatingByte(vector[0]), SaturatingByte(vector[1]), SaturatingByte(vector[2]), SaturatingByte(vector[3])};
}

// C0 = the modulator, C2 = the offset; the offset's alpha is read by neither programme.
void LoadColourTransform(const MemberRow& member, const PCodeData& data) {
  const auto* modulator = static_cast<const float*>(MeshField(member, data, "ColourModulator"));
  const auto* translate = static_cast<const float*>(MeshField(member, data, "ColourTranslate"));
  GXSetTevColor(GX_TEVREG0, ColourTransformRegister(modulator, kUnchanged));
  GXSetTevColor(GX_TEVREG2, ColourTransformRegister(translate, kNoOffset));
}

// Texture coordinate 0 from the positions through GX_TEXMTX0.
void GenerateCoordinatesFromPositions() {
  QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0, false, GX_PTIDENTITY);
  QelGL::TARExtension::SetNumTexGens(1);
}

// One stage, no texture, no rasterised colour: C0 x C1 + C2, A0 x A1.
void UseFlatStage() {
  QelGL::TARExtension::SetNumTexGens(0);
  TevStage stage;
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.SetColourIn(GX_CC_ZERO, GX_CC_C0, GX_CC_C1, GX_CC_C2);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_A0, GX_CA_A1, GX_CA_ZERO);
  stage.Use(0);
  TevStage::SetNumActiveStages(1);
}

void ResetDraws(Vyx vyx, const MemberRow& member, const PCodeData& data) {
  s_lastDepth[vyx] = kNoPlaneDepth;
  // The next material change ends the mode this member's draws switch on.
  QelGL::RenderMethod::gCleanUpFunction = GeoPrimStateExtension::DisableCoPlanarZMode;
  LoadColourTransform(member, data);
  if (vyx == kTextured)
    GenerateCoordinatesFromPositions();
  else
    UseFlatStage();
  UnlitColourChannels(false);
}

// Vertex 0's z moved by the model view's z translation; false when the shape has no vertex.
bool ShapeDepth(const MemberRow& member, const PCodeData& data, float& depth) {
  const QelGL::GeoPrim::Field* coordinates = MemberFieldAt(data, MemberFieldSlot(member, "Coordinates"));
  if (!coordinates || !coordinates->data || coordinates->count < 1) return false;
  const auto* vertex0 = static_cast<const uint8_t*>(coordinates->data.get());
  const auto z = int16_t(corelib::LoadBE<uint16_t>(vertex0 + 4));
  depth = float(z) * kPositionUnit + EngineMatrixAt(data, member.slots.mvMatrix).m[3][2];
  return true;
}

// A new depth gets a plane of its own: the reference triangle goes out culled under the
// identity position matrix and every following primitive takes its plane.
void PlaceDepthPlane(Vyx vyx, const MemberRow& member, const PCodeData& data) {
  float depth = 0.0f;
  if (!ShapeDepth(member, data, depth) || depth == s_lastDepth[vyx]) return;
  s_lastDepth[vyx] = depth;
  GXSetCurrentMtx(GX_IDENTITY);
  const float triangle[3][3] = {{10, 10, depth}, {100, 10, depth}, {100, 100, depth}};
  GeoPrimStateExtension::EnableCoPlanarZMode(triangle);
}

void LoadTextureMatrix(const MemberRow& member, const PCodeData& data) {
  Mtx rows;
  ProcessorRows(StoredMatrixAt(data, MemberFieldSlot(member, "GeomName_TextureMatrix")), rows);
  GXLoadTexMtxImm(rows, GX_TEXMTX0, GX_MTX3x4);
}

// The four bytes as stored; white when the field is unbound.
GXColor MaterialColour(const MemberRow& member, const PCodeData& data) {
  const auto* c = static_cast<const uint8_t*>(MeshField(member, data, "MatDiffuseColour"));
  return c ? GXColor{c[0], c[1], c[2], c[3]} : kUnchanged;
}

// Texture x modulator (clamped), then x material colour + offset; alpha texture x modulator x
// material. A split palette's two halves are joined first.
void BuildTextureProgramme(bool split) {
  MeshProgramme p;
  MeshStage modulate;
  modulate.colour[0] = GX_CC_ZERO, modulate.colour[1] = GX_CC_CPREV, modulate.colour[2] = GX_CC_C0;
  modulate.colour[3] = GX_CC_ZERO;
  modulate.alpha[0] = GX_CA_ZERO, modulate.alpha[1] = GX_CA_APREV, modulate.alpha[2] = GX_CA_A0;
  modulate.alpha[3] = GX_CA_ZERO;
  if (split) {
    AppendTextureColourStages(p, true);
    // The stage's own map and coordinate as the reset left them; its inputs read neither.
    modulate.map = GX_TEXMAP2;
    modulate.coordinate = GX_TEXCOORD2;
  } else {
    modulate.map = GX_TEXMAP0;
    modulate.coordinate = GX_TEXCOORD0;
    modulate.colour[1] = GX_CC_TEXC;
    modulate.alpha[1] = GX_CA_TEXA;
  }
  AppendSwapped(p, modulate);
  MeshStage material;
  material.map = GX_TEXMAP_NULL;
  material.coordinate = GX_TEXCOORD_NULL;
  material.colour[0] = GX_CC_ZERO, material.colour[1] = GX_CC_CPREV, material.colour[2] = GX_CC_C1;
  material.colour[3] = GX_CC_C2;
  material.alpha[0] = GX_CA_ZERO, material.alpha[1] = GX_CA_APREV, material.alpha[2] = GX_CA_A1;
  material.alpha[3] = GX_CA_ZERO;
  AppendSwapped(p, material);
  p.SetActiveStages();
}

void VyxSetUp(Vyx vyx, const MemberRow& member, const PCodeData& data) {
  const bool split = vyx == kTextured && HasSplitPalette(ShapeTexture(member, data));
  if (split) SetSplitSwapTables();
  if (data.mStateChanged) ResetDraws(vyx, member, data);
  PlaceDepthPlane(vyx, member, data);
  LoadMemberPositionMatrix(member, data);
  if (vyx == kTextured) LoadTextureMatrix(member, data);
  GXSetTevColor(GX_TEVREG1, MaterialColour(member, data));
  if (vyx == kTextured) BuildTextureProgramme(split);
}

void TexturedSetUp(const MemberRow& member, PCodeData& data, StaticData&) { VyxSetUp(kTextured, member, data); }
void FlatSetUp(const MemberRow& member, PCodeData& data, StaticData&) { VyxSetUp(kFlat, member, data); }

void TexturedAfterDraw(const MemberRow& member, PCodeData& data, StaticData&) {
  if (HasSplitPalette(ShapeTexture(member, data))) RestoreSwapTables();
}

}  // namespace

GXColor ColourTransformRegister(const float* vector, GXColor unbound) {
  if (!vector) return unbound;
  return {SaturatingByte(vector[0]), SaturatingByte(vector[1]), SaturatingByte(vector[2]), SaturatingByte(vector[3])};
}

// The set-ups load the position matrix themselves, after the reference triangle's identity.
const BlockHooks kTextureVyxBlocks = {TexturedSetUp, TexturedAfterDraw, false, true};
const BlockHooks kGouraudVyxBlocks = {FlatSetUp, nullptr, false, true};

}  // namespace QelGLMaterials
