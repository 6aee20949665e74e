/*
 * Builds the texture-stage programme of a mesh draw one stage at a time and loads the matrices,
 * channels and constants its stages read. A MeshProgramme counts the stages and constant registers
 * given out, and the append functions take from it in call order, so a stage can read what an
 * earlier one left in the previous register or in registers 0 to 2. Callers append the layers and
 * their combines, then any falloff, then the closing stages, and set the active stage count last.
 * The stage table and the GX registers outlive the draw, so an indirect stage switched on for an
 * environment map has to be cleared afterwards.
 */
#include "gfxlib/materials/meshprogramme_local.h"

#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"
#include "platform/gx/gx_mtx.h"

namespace QelGLMaterials {

using QelGL::GeoPrimState;
using QelGL::TevStage;
using QelGLInternal::PCodeData;

namespace {

// The index of the last of the four constant colour registers.
constexpr int kMaxConstant = 3;
constexpr int32_t kPremultiplyMode = 3;

bool AddsHalf(int32_t mode) { return mode == 13 || mode == 14; }
// Modes 2 and 3 add their colour onto what lies below, so fog may only darken them.
bool FogsTowardsBlack(int32_t mode) { return mode == 2 || mode == 3; }

const QelGL::GeoPrim::Field* FieldNamed(const MemberRow& member, const PCodeData& data, std::string_view name) {
  return MemberFieldAt(data, MemberFieldSlot(member, name));
}

// How layer 1 (CPREV, APREV) is laid onto layer 0 (C0, A0).
struct LayerCombine {
  // The inputs a, b, c, d in order: a stage gives d + lerp(a, b, c), or d - lerp(a, b, c) for
  // GX_TEV_SUB, and then scales it. The lerp is a x (1 - c) + b x c.
  GXTevColorArg in[4];
  GXTevOp op;
  GXTevScale scale;
};

// Ordinary blending by the upper alpha: an upper colour 0.4 with alpha 0.25 over a lower 0.8 gives
// 0.8 x 0.75 + 0.4 x 0.25 = 0.7.
constexpr LayerCombine kUpperOverLower = {{GX_CC_C0, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_1};
constexpr LayerCombine kAddUpperByItsAlpha = {
    {GX_CC_ZERO, GX_CC_CPREV, GX_CC_APREV, GX_CC_C0}, GX_TEV_ADD, GX_CS_SCALE_1};
constexpr LayerCombine kAddUpperByLowerAlpha = {
    {GX_CC_ZERO, GX_CC_CPREV, GX_CC_A0, GX_CC_C0}, GX_TEV_ADD, GX_CS_SCALE_1};
// An upper alpha of one half leaves the lower colour as it is; smaller values darken it and larger
// ones brighten it.
constexpr LayerCombine kDoubleLowerByUpperAlpha = {
    {GX_CC_ZERO, GX_CC_C0, GX_CC_APREV, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_2};
// Twice the product of the two colours, so one half in either layer leaves the other unchanged.
constexpr LayerCombine kDoubleLayerProduct = {
    {GX_CC_ZERO, GX_CC_CPREV, GX_CC_C0, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_2};

// Indexed directly by the combine mode, so the order of the rows is the meaning of the modes and a
// new mode can only go at the end.
constexpr LayerCombine kLayerCombines[] = {
    {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, GX_TEV_ADD, GX_CS_SCALE_1},  // 0 upper alone
    kUpperOverLower,                                                                 // 1
    kAddUpperByItsAlpha,                                                             // 2
    {{GX_CC_ZERO, GX_CC_CPREV, GX_CC_APREV, GX_CC_C0}, GX_TEV_SUB, GX_CS_SCALE_1},   // 3
    kDoubleLowerByUpperAlpha,                                                        // 4
    {{GX_CC_CPREV, GX_CC_C0, GX_CC_A0, GX_CC_ZERO}, GX_TEV_ADD, GX_CS_SCALE_1},      // 5
    {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0}, GX_TEV_ADD, GX_CS_SCALE_1},     // 6 lower, upper alpha
    kDoubleLayerProduct,                                                             // 7
    kDoubleLowerByUpperAlpha,                                                        // 8
    kAddUpperByItsAlpha,                                                             // 9
    kAddUpperByLowerAlpha,                                                           // 10
    kAddUpperByItsAlpha,                                                             // 11
    kAddUpperByLowerAlpha,                                                           // 12
    kDoubleLayerProduct,                                                             // 13
    kDoubleLayerProduct,                                                             // 14
    kAddUpperByLowerAlpha,                                                           // 15
    {{GX_CC_ZERO, GX_CC_CPREV, GX_CC_A0, GX_CC_C0}, GX_TEV_SUB, GX_CS_SCALE_1},      // 16
};
constexpr int32_t kNumLayerCombines = int32_t(sizeof kLayerCombines / sizeof kLayerCombines[0]);
// The mode whose combined alpha comes from the upper layer; the others keep A0.
constexpr int32_t kUpperAlphaMode = 6;

// C0 and A0 of the table name the register `lower` holds the layers below in.
GXTevColorArg InRegister(GXTevColorArg arg, GXTevRegID lower) {
  // The colour and alpha arguments of the registers alternate, C0, A0, C1, A1, so each register is
  // two steps on: for GX_TEVREG1 the shift is 2 and C0 becomes C1.
  const int shift = 2 * (int(lower) - int(GX_TEVREG0));
  return arg == GX_CC_C0 || arg == GX_CC_A0 ? GXTevColorArg(int(arg) + shift) : arg;
}

// The fade constant into the next register, selected on `t`, and the fade state: only when a
// register is free.
void SelectFade(MeshProgramme& p, TevStage& t, MeshDraw& draw) {
  // The blend and alpha-test changes are tied to the constant: without the fade alpha in a
  // register, the draw keeps the state it had.
  if (p.SelectConstant(t, FadeConstant(draw.fadeAlpha))) ApplyFadeState(draw.state, draw.flags.f[1]);
}

// Multiplies the colour by channel 1, which carries the irradiance. A fade shares this stage
// through its alpha input, so a lit draw needs no separate fade stage.
void AppendLitStage(MeshProgramme& p, MeshDraw& draw) {
  MeshStage s;
  s.channel = GX_COLOR1A1;
  s.colour[0] = GX_CC_ZERO, s.colour[1] = GX_CC_CPREV, s.colour[2] = GX_CC_RASC, s.colour[3] = GX_CC_ZERO;
  s.alpha[0] = GX_CA_ZERO, s.alpha[1] = GX_CA_APREV, s.alpha[2] = GX_CA_KONST, s.alpha[3] = GX_CA_ZERO;
  TevStage& t = p.Append(s);
  if (draw.fading && p.ConstantFree()) SelectFade(p, t, draw);
}

void AppendFadeStage(MeshProgramme& p, MeshDraw& draw) {
  // Tested before appending, so that a draw without a fade, or without a free register, spends no
  // stage on it.
  if (!draw.fading || !p.ConstantFree()) return;
  MeshStage s;
  s.alpha[0] = GX_CA_ZERO, s.alpha[1] = GX_CA_APREV, s.alpha[2] = GX_CA_KONST, s.alpha[3] = GX_CA_ZERO;
  SelectFade(p, p.Append(s), draw);
}

// "FogParams" (x, y, z, w) through MVMatrix and Offset.
void LoadFogCoordinates(const MemberRow& member, const PCodeData& data, const float* fog, int coordinate) {
  const MATRIX4 mv = EngineMatrixAt(data, member.slots.mvMatrix);
  // A member without an offset field, or with no data behind it, is taken as not displaced.
  float o[3] = {};
  if (const QelGL::GeoPrim::Field* offset = MemberFieldAt(data, member.slots.offset); offset && offset->data)
    for (uint32_t i = 0; i < 3; ++i) o[i] = StoredFloat(*offset, i);
  LoadDepthRamp(mv, o, fog, GX_TEXMTX6, coordinate);
}

bool AppendFogStage(MeshProgramme& p, const MeshDraw& draw, int coordinate) {
  // The first render flag switches the fog on. The false answer tells the caller that the fog
  // coordinate is not in use.
  if (draw.flags.f[0] == 0) return false;
  return AppendFogFromParams(p, draw.member, draw.data, coordinate, draw.flags.f[1]);
}

}  // namespace

// Hands out the stages of the global table in order. Once they are used up, every caller gets the
// same spare stage, so the returned reference can still be written through and m_stages stays at
// the limit.
TevStage& MeshProgramme::Next() {
  static TevStage overflow;
  if (m_stages < int(QelGL::TevStages::kNumStages)) return QelGL::TevStages::gTevStages[m_stages++];
  QelGL::PrintMessage(0, "stage programme: more than %u stages\n", QelGL::TevStages::kNumStages);
  return overflow;
}

TevStage& MeshProgramme::Append(const MeshStage& stage) {
  TevStage* t = &Next();
  t->SetColourSource(stage.channel);
  t->SetTextureMapAndUVs(stage.map, stage.coordinate);
  t->SetColourIn(stage.colour[0], stage.colour[1], stage.colour[2], stage.colour[3]);
  // Operation, bias and scale apply to the colour only; the alpha is a plain clamped add. Both
  // results go to the same output register.
  t->SetColourOp(stage.op, stage.bias, stage.scale, true, stage.out);
  t->SetAlphaIn(stage.alpha[0], stage.alpha[1], stage.alpha[2], stage.alpha[3]);
  t->SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, stage.out);
  return *t;
}

// Hands out the constant registers in order and points both selectors of `t` at the one taken:
// with m_constants at 2, K2 is loaded and the count becomes 3. Once all four are gone it answers
// false and leaves `t` untouched.
bool MeshProgramme::SelectConstant(TevStage& t, GXColor colour) {
  if (m_constants > kMaxConstant) return false;
  const int k = m_constants++;
  GXSetTevKColor(GXTevKColorID(GX_KCOLOR0 + k), colour);
  t.SetKColourSel(GXTevKColorSel(GX_TEV_KCSEL_K0 + k));
  t.SetKAlphaSel(GXTevKAlphaSel(GX_TEV_KASEL_K0_A + k));
  return true;
}

// To be called after the last stage is appended, since a stage added later would not be counted.
void MeshProgramme::SetActiveStages() const { TevStage::SetNumActiveStages(uint8_t(m_stages)); }

const void* MeshField(const MemberRow& member, const PCodeData& data, std::string_view name) {
  return MemberFieldData(data, MemberFieldSlot(member, name));
}

bool AppendFogFromParams(MeshProgramme& p, const MemberRow& member, const PCodeData& data, int coordinate,
                         int32_t mode) {
  const auto* fog = static_cast<const float*>(MeshField(member, data, "FogParams"));
  // The fourth value is the fog's switch: at zero or below nothing is loaded or appended. The
  // negated test also turns away a NaN.
  if (!fog || !(fog[3] > 0.0f)) return false;
  LoadFogCoordinates(member, data, fog, coordinate);
  AppendFogRampStage(p, mode, coordinate);
  return true;
}

MeshFlags ReadMeshFlags(const MemberRow& member, const PCodeData& data) {
  return MeshFlagsOf(FieldNamed(member, data, "RenderFlags"), FieldNamed(member, data, "FixedAlphaBlend"));
}

MeshFlags MeshFlagsOf(const QelGL::GeoPrim::Field* renderFlags, const QelGL::GeoPrim::Field* fixedAlphaBlend) {
  MeshFlags flags;
  if (const QelGL::GeoPrim::Field* f = renderFlags)
    for (uint32_t i = 0; i < 4; ++i) flags.f[i] = FloatFlag(StoredFloat(*f, i));
  if (const QelGL::GeoPrim::Field* f = fixedAlphaBlend) {
    // Word 0 holds the bits and words 1 to 3 the alphas of layers 0 to 2. Only the low byte of an
    // alpha is kept, so 0x180 reads as 128.
    flags.fixedAlphaBits = StoredWord(*f, 0);
    for (uint32_t k = 0; k < 3; ++k) flags.fixedAlpha[k] = uint8_t(StoredWord(*f, k + 1));
  }
  return flags;
}

MeshDraw MeshDrawOf(const MemberRow& member, const PCodeData& data, GeoPrimState& state) {
  const auto* scale = static_cast<const float*>(MemberFieldData(data, member.slots.globalColorScale));
  // The fourth component of the colour scale is the fade. Without the field it is 1, and exactly 1
  // does not count as fading, so neither case spends a stage or a constant.
  const float w = scale ? scale[3] : 1.0f;
  return {member, data, state, ReadMeshFlags(member, data), data.mComputationIndex == 4, w < 1.0f, w};
}

GXColor FadeConstant(float w) { return {255, 255, 255, TruncatingByte(w)}; }

// Mode 0 is given alpha blending so that the fade shows; other modes keep their own blending. The
// alpha test then drops pixels that have faded to zero.
void ApplyFadeState(GeoPrimState& state, int32_t mode) {
  if (mode == 0) {
    state.SetAlphaBlendMode(QelGL::ABM_BLEND);
    state.SetTransparencyMethod(QelGL::TM_ALPHA);
  }
  state.SetAlphaCompareValue(0);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
}

// Texture times vertex colour, with the layer's number choosing both the map and the coordinate.
// Mode 0 takes its alpha factor from the constant input instead of the vertex alpha. Modes 13 and
// 14 add one half to the product: 0.2 becomes 0.7 before the stage's scale.
void AppendLayerStage(MeshProgramme& p, int layer, int32_t mode, GXTevRegID out) {
  MeshStage s;
  s.map = uint32_t(GX_TEXMAP0 + layer);
  s.coordinate = GXTexCoordID(GX_TEXCOORD0 + layer);
  s.colour[0] = GX_CC_ZERO, s.colour[1] = GX_CC_TEXC, s.colour[2] = GX_CC_RASC, s.colour[3] = GX_CC_ZERO;
  s.alpha[0] = GX_CA_ZERO, s.alpha[1] = GX_CA_TEXA, s.alpha[2] = mode == 0 ? GX_CA_KONST : GX_CA_RASA;
  s.alpha[3] = GX_CA_ZERO;
  s.bias = AddsHalf(mode) ? GX_TB_ADDHALF : GX_TB_ZERO;
  s.out = out;
  p.Append(s);
}

// Reads the alpha from the previous register, so the layer's own stage must have written there
// even when the final result belongs in `out`. The stage is appended whether or not a constant is
// left, so a caller that may have used them up checks ConstantFree first.
void AppendFixedAlphaStage(MeshProgramme& p, uint8_t alpha, GXTevRegID out) {
  MeshStage s;
  s.alpha[0] = GX_CA_ZERO, s.alpha[1] = GX_CA_APREV, s.alpha[2] = GX_CA_KONST, s.alpha[3] = GX_CA_ZERO;
  s.out = out;
  p.SelectConstant(p.Append(s), {255, 255, 255, alpha});
}

void AppendCombineStage(MeshProgramme& p, int32_t mode, GXTevRegID lower, GXTevRegID out) {
  // A mode outside the table, negative or above 16, falls back to plain blending by the upper
  // alpha.
  const LayerCombine& c = mode >= 0 && mode < kNumLayerCombines ? kLayerCombines[mode] : kUpperOverLower;
  MeshStage s;
  for (int i = 0; i < 4; ++i) s.colour[i] = InRegister(c.in[i], lower);
  s.op = c.op;
  s.scale = c.scale;
  s.out = out;
  s.alpha[3] = mode == kUpperAlphaMode ? GX_CA_APREV : GX_CA_A0;
  p.Append(s);
}

bool AppendClosingStages(MeshProgramme& p, MeshDraw& draw, int fogCoordinate) {
  // The order matters: the light or the fade comes first, fog then covers the lit colour, and the
  // premultiply comes last because it needs the final colour and the faded alpha.
  if (draw.lit)
    AppendLitStage(p, draw);
  else
    AppendFadeStage(p, draw);
  const bool fog = AppendFogStage(p, draw, fogCoordinate);
  if (draw.flags.f[1] == kPremultiplyMode) AppendPremultiplyStage(p);
  return fog;
}

void LoadDepthRamp(const MATRIX4& view, const float (&offset)[3], const float* ramp, GXTexMtx matrix, int coordinate) {
  // The view-space z of the offset point, under the row-vector order. Only the z column of the
  // view matrix is needed, because the ramp depends on depth alone.
  const float depth = offset[0] * view.m[0][2] + offset[1] * view.m[1][2] + offset[2] * view.m[2][2] + view.m[3][2];
  Mtx rows = {};
  rows[0][0] = ramp[0] * view.m[0][2];
  rows[0][1] = ramp[0] * view.m[1][2];
  rows[0][2] = ramp[0] * view.m[2][2];
  // s = ramp[0] x depth + ramp[1]. With an identity view, offset (0, 0, -10), ramp[0] = -0.01 and
  // ramp[1] = 0, this entry is 0.1, and a vertex at z = -50 gets 0.5 + 0.1 = 0.6.
  rows[0][3] = ramp[0] * depth + ramp[1];
  // t is the same for every vertex: the ramp texture is read along a single row.
  rows[1][3] = ramp[2];
  GXLoadTexMtxImm(rows, matrix, GX_MTX2x4);
  QelGL::TARExtension::SetTexCoordGen(coordinate, GX_TG_MTX2x4, GX_TG_POS, matrix, false, GX_PTIDENTITY);
}

void AppendFogRampStage(MeshProgramme& p, int32_t mode, int coordinate) {
  MeshStage s;
  s.map = GX_TEXMAP6;
  s.coordinate = GXTexCoordID(coordinate);
  // Moves the colour towards the ramp's colour by the ramp's alpha: at 0.25, three quarters of the
  // old colour remain. The ramp has to be bound to map 6, which ResetMeshFog does at a state
  // reset.
  s.colour[0] = GX_CC_CPREV, s.colour[1] = FogsTowardsBlack(mode) ? GX_CC_ZERO : GX_CC_TEXC;
  s.colour[2] = GX_CC_TEXA, s.colour[3] = GX_CC_ZERO;
  p.Append(s);
}

// The overbright step sends the last stage one scale higher, so a halving here keeps the product
// on the plain scale.
void AppendPremultiplyStage(MeshProgramme& p) {
  // The flags are read while the programme is being built, so the lighting step that sets them has
  // to run before it.
  bool colours = false, alpha = false;
  TevStage::GetPS2StyleOverBright(colours, alpha);
  MeshStage s;
  s.colour[0] = GX_CC_ZERO, s.colour[1] = GX_CC_CPREV, s.colour[2] = GX_CC_APREV, s.colour[3] = GX_CC_ZERO;
  s.scale = colours ? GX_CS_DIVIDE_2 : GX_CS_SCALE_1;
  p.Append(s);
}

void LoadLayerMatrix(const MemberRow& member, const PCodeData& data, int layer) {
  // A 3x4 matrix takes three rows of matrix memory, so layer 1 starts three after GX_TEXMTX0, at
  // GX_TEXMTX1.
  LoadLayerMatrixInto(member, data, layer, GXTexMtx(GX_TEXMTX0 + 3 * layer));
}

// `layer` must be 0 to 2, the length of the name table. The target is a parameter because the
// environment coordinates occupy GX_TEXMTX0 and GX_TEXMTX1, so a programme using them has to put
// its layer matrices elsewhere.
void LoadLayerMatrixInto(const MemberRow& member, const PCodeData& data, int layer, GXTexMtx texMtx) {
  static constexpr const char* kMatrixFields[] = {"GeomName_MatAnim0", "GeomName_MatAnim1", "GeomName_MatAnim2"};
  Mtx rows;
  ProcessorRows(StoredMatrixAt(data, MemberFieldSlot(member, kMatrixFields[layer])), rows);
  const auto matrix = uint32_t(texMtx);
  GXLoadTexMtxImm(rows, matrix, GX_MTX3x4);
  QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0 + layer, GX_TG_MTX3x4, uint32_t(GX_TG_TEX0 + layer), matrix, false,
                                      GX_PTIDENTITY);
}

void ResetMeshFog(const MemberRow& member, const PCodeData& data) {
  // Without a ramp texture, map 6 keeps whatever was bound before.
  if (auto* ramp = static_cast<QelGL::TAR*>(const_cast<void*>(MeshField(member, data, "FogTexture"))))
    QelGL::TARExtension::Use(ramp, GX_TEXMAP6, 6);
  // The fog is drawn by a stage of the programme, so the context's hardware fog would darken or
  // tint the pixels a second time.
  SetContextFog(false);
}

// ---- the environment-map layer ---------------------------------------------------------------

namespace {

// s = 0.875 x, t = 0.875 z of the normalised eye-to-vertex direction.
constexpr Mtx kEyeVectorPostMatrix = {{0.875f, 0, 0, 0}, {0, 0, 0.875f, 0}, {0, 0, 0, 1}};

// s = 0.5 - 0.866 x, t = 0.92 - 0.866 y of the normalised view-space normal.
void NormalPostMatrix(Mtx m) {
  PSMTXScale(m, -0.866f, -0.866f, 0.0f);
  // The third row is left as the constant 1, so the divide by q changes nothing. A normal (0, 0,
  // 1) lands on (0.5, 0.92), and (0, 1, 0) on (0.5, 0.054).
  PSMTXTransApply(m, m, 0.5f, 0.92f, 1.0f);
}

// The projected x, y and w to the screen position, once the processor divides by q: 0 to 1
// from left to right and from top to bottom.
constexpr Mtx kScreenFromClip = {{0.5f, 0, 0.5f, 0}, {0, -0.5f, 0.5f, 0}, {0, 0, 1, 0}};

// The entries of an indirect matrix are signed fractions and cannot hold 1.0.
constexpr float kMaxOffsetScale = 0.999f;

// Half the map's size in 255ths, each below one.
void OffsetScales(const QelGL::TAR* map, float& a, float& b) {
  const SHAPE* shape = map ? map->GetShape() : nullptr;
  a = b = 0.0f;
  if (!shape) return;
  // A width of 128 gives 0.251. From 510 upwards the value would reach 1 and is cut to 0.999.
  // Without a map or its shape both scales stay 0 and the lookup is not shifted.
  a = float(int16_t(shape->width)) / 255.0f * 0.5f;
  b = float(int16_t(shape->height)) / 255.0f * 0.5f;
  if (a >= 1.0f) a = kMaxOffsetScale;
  if (b >= 1.0f) b = kMaxOffsetScale;
}

}  // namespace

// Loads what does not change from draw to draw: the splay texture on map 5 and the two
// post-transform matrices. DirectionCoordinates uses the first matrix and SphereCoordinates the
// second, so this has to run before either.
void ResetEnvironmentMap(QelGL::TAR* splay) {
  QelGL::TARExtension::Use(splay, GX_TEXMAP5, 5);
  GXLoadTexMtxImm(kEyeVectorPostMatrix, GX_PTTEXMTX0, GX_MTX3x4);
  Mtx normal;
  NormalPostMatrix(normal);
  GXLoadTexMtxImm(normal, GX_PTTEXMTX1, GX_MTX3x4);
}

bool UsesDirectionPath(const QelGL::GeoPrim::Field* envMapType) {
  // A missing field chooses the sphere path.
  return envMapType && StoredWord(*envMapType, 0) != 0;
}

void BindEnvironmentMap(QelGL::TAR* texture, GXTexMapID map, int e, bool bind, bool mirror) {
  if (!bind || !texture) return;
  // The mirror mode is set on the texture object itself and is not put back here.
  if (mirror) texture->SetClampMode(GX_MIRROR);
  QelGL::TARExtension::Use(texture, map, uint32_t(e));
}

bool DirectionCoordinates(const Mtx model, const Mtx view, int e) {
  Mtx inverse;
  const bool invertible = PSMTXInverse(view, inverse) != 0;
  if (!invertible) PSMTXScale(inverse, 1, 1, 1);  // identity: the camera at the origin
  Mtx toEye;
  // The translation of the inverse view is the camera's world position, and subtracting it turns a
  // world position into the vector from the eye. With the camera at (0, 0, 10), the world origin
  // gives (0, 0, -10), normalised (0, 0, -1), and the post matrix makes that s = 0, t = -0.875.
  PSMTXTransApply(model, toEye, -inverse[0][3], -inverse[1][3], -inverse[2][3]);
  GXLoadTexMtxImm(toEye, GX_TEXMTX0, GX_MTX3x4);
  QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0 + e, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, true, GX_PTTEXMTX0);
  return invertible;
}

void SphereCoordinates(const Mtx modelView, const QelGL::TAR* texture, int e, int stage) {
  // The inverse transpose keeps normals perpendicular to the surface under uneven scaling, which
  // the model view itself would not.
  Mtx normal;
  // A singular model view has no normal matrix: the normals go through unchanged.
  if (!PSMTXInvXpose(modelView, normal)) PSMTXScale(normal, 1, 1, 1);
  GXLoadTexMtxImm(normal, GX_TEXMTX0, GX_MTX3x4);
  QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0 + e, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, true, GX_PTTEXMTX1);

  // The projection is taken as a perspective one whatever its type.
  float p[7];
  GXGetProjectionv(p);
  // Only x, y and w are needed, so the depth row is left out and the third row gives w = -z, the
  // divisor of a perspective projection.
  const Mtx projection = {{p[1], 0, p[2], 0}, {0, p[3], p[4], 0}, {0, 0, -1, 0}};
  Mtx screen;
  // Joined from the right: a vertex passes through the model view, then the projection, then the
  // mapping to the screen.
  PSMTXConcat(kScreenFromClip, projection, screen);
  PSMTXConcat(screen, modelView, screen);
  GXLoadTexMtxImm(screen, GX_TEXMTX1, GX_MTX3x4);
  // The sphere path uses a second coordinate, the one after the layer's own, so whatever follows
  // must start at e + 2.
  const auto screenCoordinate = GXTexCoordID(GX_TEXCOORD0 + e + 1);
  QelGL::TARExtension::SetTexCoordGen(screenCoordinate, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX1, false, GX_PTIDENTITY);

  // The splay texture is read at the pixel's screen position, and its sample shifts the
  // environment lookup. `stage` must be the stage that samples the environment layer, or another
  // texture is distorted instead.
  GXSetNumIndStages(1);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, screenCoordinate, GX_TEXMAP5);
  GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
  float a = 0.0f, b = 0.0f;
  OffsetScales(texture, a, b);
  // The third sample component shifts s and the second shifts t, both halved by the exponent -1.
  // Samples are biased by -128, so 128 means no shift. For a map 128 texels wide, 255 moves s by
  // 127 x 0.251 x 0.5, about 16 texels or an eighth of the map.
  const f32 offsets[2][3] = {{0, 0, a}, {0, b, 0}};
  GXSetIndTexMtx(GX_ITM_0, offsets, -1);
  GXSetTevIndirect(GXTevStageID(stage), GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, false,
                   false, GX_ITBA_OFF);
}

// Needed because the indirect set-up stays in the hardware: a later draw using the same stage
// would have its texture shifted as well. An inactive record leaves everything alone.
void EnvironmentMapAfterDraw(const EnvironmentMapDraw& draw) {
  if (!draw.active) return;
  GXSetNumIndStages(0);
  GXSetTevDirect(draw.indirect ? GXTevStageID(draw.stage) : GX_TEVSTAGE0);
}

// ---- the falloff ------------------------------------------------------------------------------

FalloffColours FalloffColoursOf(const QelGL::GeoPrim::Field* start, const QelGL::GeoPrim::Field* end) {
  FalloffColours c{};
  for (uint32_t i = 0; i < 4; ++i) {
    // A missing field reads as zeros, alpha included.
    c.start[i] = start ? StoredFloat(*start, i) : 0.0f;
    c.end[i] = end ? StoredFloat(*end, i) : 0.0f;
  }
  return c;
}

// Channel 1's colour is the start colour, unlit; its alpha is the blend factor
// f = end alpha + (start alpha - end alpha, at least 0) x clamped N.L towards light 7 at the
// eye. Set on every call: the colours are the primitive's own.
void LoadFalloffChannel(const FalloffColours& c) {
  GXSetNumChans(2);
  GXSetChanMatColor(GX_COLOR1A1,
                    {SaturatingByte(c.start[0]), SaturatingByte(c.start[1]), SaturatingByte(c.start[2]), 255});
  // Ambient alpha is the floor of the blend factor and the light's alpha is the range above it.
  // With start alpha 0.8, end alpha 0.2 and N.L = 0.5, f = 0.2 + 0.6 x 0.5 = 0.5.
  GXSetChanAmbColor(GX_COLOR1A1, {0, 0, 0, SaturatingByte(c.end[3])});
  GXLightObj eye{};
  GXInitLightColor(&eye, {255, 255, 255, SaturatingByte(c.start[3] - c.end[3])});
  // Lights are placed in view space, so the origin is the eye. Surfaces facing the viewer get the
  // start alpha and those seen edge-on get the end alpha.
  GXInitLightPos(&eye, 0.0f, 0.0f, 0.0f);
  GXLoadLightObjImm(&eye, GX_LIGHT7);
  GXSetChanCtrl(GX_COLOR1, false, GX_SRC_REG, GX_SRC_REG, GX_LIGHT7, GX_DF_NONE, GX_AF_NONE);
  GXSetChanCtrl(GX_ALPHA1, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT7, GX_DF_CLAMP, GX_AF_NONE);
}

namespace {

// The alphas are left out of the comparison because they are already part of f in the channel.
bool ColoursDiffer(const FalloffColours& c) {
  return c.start[0] != c.end[0] || c.start[1] != c.end[1] || c.start[2] != c.end[2];
}

// Takes a bare stage, so the caller has to set both the colour and the alpha inputs. The texture
// is switched off explicitly because the table's stages are reused from draw to draw.
TevStage& FalloffStage(MeshProgramme& p) {
  TevStage& t = p.Next();
  t.SetTextureMapAndUVs(GX_TEX_DISABLE, GX_TEXCOORD_NULL);
  t.SetColourSource(GX_COLOR1A1);
  return t;
}

void FalloffColourIn(TevStage& t, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
                     GXTevRegID out = GX_TEVPREV) {
  t.SetColourIn(a, b, c, d);
  t.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, out);
}
void FalloffAlphaIn(TevStage& t, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d,
                    GXTevRegID out = GX_TEVPREV) {
  t.SetAlphaIn(a, b, c, d);
  t.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, out);
}

}  // namespace

// Colour x lerp(end, start, f), alpha x f. With a free constant register and colours that
// differ, the lerp is formed in GX_TEVREG2 from the end colour in that register; otherwise the
// rasterised start colour stands for it (the same when the colours are equal).
void AppendFalloffStages(MeshProgramme& p, const FalloffColours& c) {
  // One stage is enough here: colour x start colour and alpha x f.
  if (!p.ConstantFree() || !ColoursDiffer(c)) {
    TevStage& t = FalloffStage(p);
    FalloffColourIn(t, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
    FalloffAlphaIn(t, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
    return;
  }
  TevStage& lerp = FalloffStage(p);
  p.SelectConstant(lerp, GXColor{SaturatingByte(c.end[0]), SaturatingByte(c.end[1]), SaturatingByte(c.end[2]),
                                 SaturatingByte(c.end[3])});
  // End colour x (1 - f) + start colour x f: an end of 0.2 and a start of 1.0 with f = 0.25 give
  // 0.4. It goes to register 2 so that the layers' colour in the previous register survives for
  // the next stage.
  FalloffColourIn(lerp, GX_CC_KONST, GX_CC_RASC, GX_CC_RASA, GX_CC_ZERO, GX_TEVREG2);
  FalloffAlphaIn(lerp, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO, GX_TEVREG2);
  TevStage& multiply = FalloffStage(p);
  FalloffColourIn(multiply, GX_CC_ZERO, GX_CC_CPREV, GX_CC_C2, GX_CC_ZERO);
  // Register 2 already holds alpha x f from the stage before, so it is only copied; multiplying
  // again would apply f twice.
  FalloffAlphaIn(multiply, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A2);
}

}  // namespace QelGLMaterials
