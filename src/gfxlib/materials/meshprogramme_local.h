// The stage programme every textured, colour, environment, falloff, refractive and skinned mesh
// member builds on each draw: stages appended one after another into the stage table, the
// constant colour registers handed out in order, and the stages those members have in common
// (a texture layer, a fixed alpha, the combine of two layers, the lit colour, the fade, the fog
// ramp and the premultiply), with the fields they read.
#pragma once

#include <cstdint>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/memberframe_local.h"
#include "gfxlib/pcode.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx.h"

namespace QelGLMaterials {

// One stage as a member's table gives it. The alpha side always adds with no bias at scale one
// into the colour side's register.
struct MeshStage {
  GXChannelID channel = GX_COLOR0A0;
  uint32_t map = GX_TEX_DISABLE;
  GXTexCoordID coordinate = GX_TEXCOORD_NULL;
  GXTevColorArg colour[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV};
  GXTevAlphaArg alpha[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV};
  GXTevRegID out = GX_TEVPREV;
  GXTevOp op = GX_TEV_ADD;
  GXTevBias bias = GX_TB_ZERO;
  GXTevScale scale = GX_CS_SCALE_1;
};

class MeshProgramme {
 public:
  // The next entry of the table as it stands, for a stage its builder writes itself. Past the
  // sixteenth stage it is a scratch record nobody sends.
  QelGL::TevStage& Next();
  // Writes the stage into the next entry of the table.
  QelGL::TevStage& Append(const MeshStage& stage);
  // Loads the next free constant register with `colour` and selects it for colour and alpha on
  // `t`; false, with nothing set, when the four registers are taken.
  bool SelectConstant(QelGL::TevStage& t, GXColor colour);
  bool ConstantFree() const { return m_constants <= 3; }

  int Stages() const { return m_stages; }
  int Constants() const { return m_constants; }
  // The active stage count: the stages appended.
  void SetActiveStages() const;

 private:
  int m_stages = 0;
  int m_constants = 0;
};

// "RenderFlags" (F0 to F3) and "FixedAlphaBlend" (bit k of word 0: layer k has the fixed alpha
// in the low byte of word k + 1), both of the model's own data.
struct MeshFlags {
  int32_t f[4] = {};
  uint32_t fixedAlphaBits = 0;
  uint8_t fixedAlpha[3] = {};
  bool HasFixedAlpha(int layer) const { return (fixedAlphaBits >> layer & 1u) != 0; }
};
MeshFlags ReadMeshFlags(const MemberRow& member, const QelGLInternal::PCodeData& data);
// The same from the two fields themselves; a null field reads as all zero.
MeshFlags MeshFlagsOf(const QelGL::GeoPrim::Field* renderFlags, const QelGL::GeoPrim::Field* fixedAlphaBlend);

// What one draw's programme works from.
struct MeshDraw {
  const MemberRow& member;
  const QelGLInternal::PCodeData& data;
  QelGL::GeoPrimState& state;
  MeshFlags flags;
  bool lit;     // block 004
  bool fading;  // "GlobalColorScale" w below 1
  float fadeAlpha;
};
MeshDraw MeshDrawOf(const MemberRow& member, const QelGLInternal::PCodeData& data, QelGL::GeoPrimState& state);

// (255, 255, 255, low byte of w x 255 truncated).
GXColor FadeConstant(float w);
// A faded draw tests alpha greater than 0, and blends when the layer's mode is 0.
void ApplyFadeState(QelGL::GeoPrimState& state, int32_t mode);

// Layer k's texture times the rasterised colour (plus a half for modes 13 and 14), its alpha
// times the rasterised alpha, or times the constant alpha for mode 0.
void AppendLayerStage(MeshProgramme& p, int layer, int32_t mode, GXTevRegID out);
// The running alpha times the next constant register (255, 255, 255, alpha).
void AppendFixedAlphaStage(MeshProgramme& p, uint8_t alpha, GXTevRegID out);
// An upper layer (in the previous register) laid onto the layers below it (in register `lower`)
// by the upper layer's mode, into `out`; a mode the table lacks combines as mode 1. The alpha is
// register 0's, layer 0's, but for mode 6, which keeps the upper alpha.
void AppendCombineStage(MeshProgramme& p, int32_t mode, GXTevRegID lower = GX_TEVREG0, GXTevRegID out = GX_TEVPREV);
// The stages after the layers: the lit colour (block 004) or the fade (block 003), the fog ramp
// on texture coordinate `fogCoordinate`, the premultiply. True when the fog stage was built.
bool AppendClosingStages(MeshProgramme& p, MeshDraw& draw, int fogCoordinate);

// A ramp lookup by depth into texture matrix `matrix` and coordinate `coordinate`: s = x times
// the view depth of the vertex moved by `offset` (through the row-vector `view`) plus y, t = z,
// from `ramp` (x, y, z).
void LoadDepthRamp(const MATRIX4& view, const float (&offset)[3], const float* ramp, GXTexMtx matrix, int coordinate);
// The fog ramp on map 6 and coordinate `coordinate` laid over the colour by the ramp's alpha;
// towards black for the layer modes that add their colour.
void AppendFogRampStage(MeshProgramme& p, int32_t mode, int coordinate);
// The colour times its alpha.
void AppendPremultiplyStage(MeshProgramme& p);
// When "FogParams" w is above 0: the fog ramp's stage (as AppendFogRampStage for layer mode
// `mode`) on texture coordinate `coordinate`, and that coordinate's generator from the stored
// position. True when the stage was built.
bool AppendFogFromParams(MeshProgramme& p, const MemberRow& member, const QelGLInternal::PCodeData& data,
                         int coordinate, int32_t mode);

// "GeomName_MatAnim<layer>" into texture matrix <layer> and coordinate <layer> through it.
void LoadLayerMatrix(const MemberRow& member, const QelGLInternal::PCodeData& data, int layer);
// The same through texture matrix `matrix`, for members whose low matrices serve other lookups.
void LoadLayerMatrixInto(const MemberRow& member, const QelGLInternal::PCodeData& data, int layer, GXTexMtx matrix);
// At a state reset: the fog ramp on map 6 (palette slot 6) and the context's hardware fog off.
void ResetMeshFog(const MemberRow& member, const QelGLInternal::PCodeData& data);

// The member's field data by name; null when it has no such field or the field is unbound.
const void* MeshField(const MemberRow& member, const QelGLInternal::PCodeData& data, std::string_view name);

// The member's field by name; null when it has no such field.
inline const QelGL::GeoPrim::Field* FieldOf(const MemberRow& member, const QelGLInternal::PCodeData& data,
                                            std::string_view name) {
  return MemberFieldAt(data, MemberFieldSlot(member, name));
}
// The member's texture field by name; null when it has no such field or it is unbound.
inline QelGL::TAR* TextureField(const MemberRow& member, const QelGLInternal::PCodeData& data, std::string_view name) {
  return static_cast<QelGL::TAR*>(const_cast<void*>(MeshField(member, data, name)));
}

// ---- the environment-map layer (world and mesh members) -------------------------------------
// Layer e's coordinates come from the vertex: on the direction path from the eye-to-vertex
// direction in world axes, on the sphere path from the view-space normal, displaced across the
// screen by the splay texture on map 5 through one indirect stage.

// What the draw leaves on that the environment-map set-up switched on.
struct EnvironmentMapDraw {
  bool active = false;
  bool indirect = false;
  int stage = 0;
};

// At a state reset: the splay texture on map 5 (palette slot 5) and the two post-transform
// matrices of the paths, which stay loaded until the next reset.
void ResetEnvironmentMap(QelGL::TAR* splay);
// "EnvMapType" word 0 tested as a bit pattern: any bit set (even -0.0) takes the direction path.
bool UsesDirectionPath(const QelGL::GeoPrim::Field* envMapType);
// The environment texture on `map` with palette slot e, when `bind`; mirrored first for the
// sphere path.
void BindEnvironmentMap(QelGL::TAR* texture, GXTexMapID map, int e, bool bind, bool mirror);
// Direction path: coordinate e from the position through `model` (3 x 4 column form) less the
// camera, the translation of `view`'s inverse, normalised. False when `view` has no inverse;
// the camera is then taken at the origin.
bool DirectionCoordinates(const Mtx model, const Mtx view, int e);
// Sphere path: coordinate e from the normal through `modelView`'s inverse transpose,
// coordinate e + 1 the screen position, and the indirect stage over the splay texture on stage
// `stage`, scaled by `texture`'s size.
void SphereCoordinates(const Mtx modelView, const QelGL::TAR* texture, int e, int stage);
// No indirect texturing reaches the next material.
void EnvironmentMapAfterDraw(const EnvironmentMapDraw& draw);

// ---- the view-angle falloff (world and mesh members) ----------------------------------------

struct FalloffColours {
  float start[4], end[4];  // red, green, blue, blend factor
};
// "StartFalloffColor" and "EndFalloffColor", the model's own data; a null field reads as zero.
FalloffColours FalloffColoursOf(const QelGL::GeoPrim::Field* start, const QelGL::GeoPrim::Field* end);
// Channel 1 lit by light 7 at the eye: its colour the start colour, its alpha the blend factor.
void LoadFalloffChannel(const FalloffColours& c);
// The running colour times the falloff tint and its alpha times the blend factor: two stages
// through register 2 when the colours differ and a constant register is free, else one.
void AppendFalloffStages(MeshProgramme& p, const FalloffColours& c);

}  // namespace QelGLMaterials
