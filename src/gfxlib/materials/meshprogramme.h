// The stage programme every textured, colour, environment, falloff, refractive and skinned mesh
// member builds on each draw: stages appended one after another into the stage table, the
// constant colour registers handed out in order, and the stages those members have in common
// (a texture layer, a fixed alpha, the combine of two layers, the lit colour, the fade, the fog
// ramp and the premultiply), with the fields they read.
#pragma once

#include <cstdint>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/memberframe.h"
#include "gfxlib/pcode.h"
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
  // Writes the stage into the next entry of the table. Past the sixteenth stage it goes into a
  // scratch record nobody sends.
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
// Layer 1 (in the previous register) laid onto layer 0 (in register 0) by layer 1's mode;
// a mode the table lacks combines as mode 1.
void AppendCombineStage(MeshProgramme& p, int32_t mode);
// The stages after the layers: the lit colour (block 004) or the fade (block 003), the fog ramp
// on texture coordinate `fogCoordinate`, the premultiply. True when the fog stage was built.
bool AppendClosingStages(MeshProgramme& p, MeshDraw& draw, int fogCoordinate);

// When "FogParams" w is above 0: the fog ramp's stage on texture coordinate `coordinate`, fogging
// towards the ramp's colour or towards black, and that coordinate's generator from the stored
// position. True when the stage was built.
bool AppendFogRampStage(MeshProgramme& p, const MemberRow& member, const QelGLInternal::PCodeData& data, int coordinate,
                        bool towardsBlack);

// "GeomName_MatAnim<layer>" into texture matrix <layer> and coordinate <layer> through it.
void LoadLayerMatrix(const MemberRow& member, const QelGLInternal::PCodeData& data, int layer);
// At a state reset: the fog ramp on map 6 (palette slot 6) and the context's hardware fog off.
void ResetMeshFog(const MemberRow& member, const QelGLInternal::PCodeData& data);

// The member's field data by name; null when it has no such field or the field is unbound.
const void* MeshField(const MemberRow& member, const QelGLInternal::PCodeData& data, std::string_view name);

}  // namespace QelGLMaterials
