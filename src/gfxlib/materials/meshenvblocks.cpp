// The environment-mapped and falloff mesh members' set-ups: the layer programme of the textured
// members with an environment layer last, or with the view-angle falloff after the layers. The
// environment coordinates and the falloff channel and stages are the world members' own
// (meshprogramme.h); the mesh members differ in where the camera and the model come from.
#include "gfxlib/materials/meshblocks_local.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_mtx.h"

namespace QelGLMaterials {

using QelGL::TAR;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

// The indirect stage the last set-up switched on, for the clear after its draw. The blocks run
// on the main thread one after another.
EnvironmentMapDraw s_environmentDraw;

// The translation by "Offset", then `matrix`, in the processor's column form.
void OffsetThen(const MemberRow& member, const PCodeData& data, std::string_view matrix, Mtx out) {
  MATRIX4 m = EngineMatrixAt(data, MemberFieldSlot(member, matrix));
  float o[3] = {};
  if (const QelGL::GeoPrim::Field* offset = MemberFieldAt(data, member.slots.offset); offset && offset->data)
    for (uint32_t i = 0; i < 3; ++i) o[i] = StoredFloat(*offset, i);
  // Row-vector T x M: the offset row goes through M and adds to its translation.
  for (int c = 0; c < 4; ++c) m.m[3][c] += o[0] * m.m[0][c] + o[1] * m.m[1][c] + o[2] * m.m[2][c];
  ProcessorRows(m, out);
}

// A member says once that its view has no inverse.
void WarnSingularViewOnce(const MemberRow& member) {
  static const MemberRow* warned[4] = {};
  for (const MemberRow*& w : warned) {
    if (w == &member) return;
    if (!w) {
      w = &member;
      QelGL::PrintMessage(0, "%s: the view matrix has no inverse; the camera is taken at the origin\n", member.name);
      return;
    }
  }
}

// Layer e's coordinates by the path "EnvMapType" chooses; the stage recorded for the clear
// after the draw. Answers the coordinates the layers and the environment take.
int EnvironmentCoordinates(const MemberRow& member, const PCodeData& data, int e, int stage) {
  TAR* texture = TextureField(member, data, e == 1 ? "Texture1" : "Texture2");
  const bool bind = e < QelGLInternal::kNumBlocks && data.mBlockEnable[e];
  s_environmentDraw = {true, false, 0};
  if (UsesDirectionPath(FieldOf(member, data, "EnvMapType"))) {
    BindEnvironmentMap(texture, GXTexMapID(GX_TEXMAP0 + e), e, bind, false);
    Mtx model, view;
    OffsetThen(member, data, "ModelMatrix", model);
    ProcessorRows(EngineMatrixAt(data, MemberFieldSlot(member, "ViewMatrix")), view);
    if (!DirectionCoordinates(model, view, e)) WarnSingularViewOnce(member);
    return e + 1;
  }
  BindEnvironmentMap(texture, GXTexMapID(GX_TEXMAP0 + e), e, bind, true);
  Mtx modelView;
  OffsetThen(member, data, "MVMatrix", modelView);
  SphereCoordinates(modelView, texture, e, stage);
  s_environmentDraw.indirect = true;
  s_environmentDraw.stage = stage;
  return e + 2;
}

void ClearEnvironment(const MemberRow&, PCodeData&, StaticData&) {
  EnvironmentMapAfterDraw(s_environmentDraw);
  s_environmentDraw = {};
}

// The state-reset set-up of the textured members: the fog ramp and the context's fog off. The
// falloff members' lighting row leaves the channel control to them.
void ResetTexturedMesh(const MemberRow& member, const PCodeData& data, const StaticData& statics, bool falloff) {
  if (falloff) UnlitColourChannels(statics.mVertexColour);
  ResetMeshFog(member, data);
}

// ---- the view-angle falloff -----------------------------------------------------------------

FalloffColours ReadFalloff(const MemberRow& member, const PCodeData& data) {
  return FalloffColoursOf(FieldOf(member, data, "StartFalloffColor"), FieldOf(member, data, "EndFalloffColor"));
}

// Position and normal matrices, then channel 1 for the falloff: on every draw.
void FalloffChannel(const MemberRow& member, const PCodeData& data) {
  LoadMemberPositionMatrix(member, data);
  Mtx normal;
  ProcessorRows(EngineMatrixAt(data, member.slots.mvMatrix), normal);
  GXLoadNrmMtxImm(normal, GX_PNMTX0);
  LoadFalloffChannel(ReadFalloff(member, data));
}

// ---- the programmes -------------------------------------------------------------------------

enum class Extra : uint8_t { kNone, kFalloff };

// Layer 0, and a fixed alpha, into register 0 when an upper layer follows, else the previous.
void AppendLowestLayer(MeshProgramme& p, const MeshFlags& flags, bool upperFollows) {
  const GXTevRegID held = upperFollows ? GX_TEVREG0 : GX_TEVPREV;
  AppendLayerStage(p, 0, flags.f[1], flags.HasFixedAlpha(0) ? GX_TEVPREV : held);
  if (flags.HasFixedAlpha(0)) AppendFixedAlphaStage(p, flags.fixedAlpha[0], held);
}

// Layer k's stage and its fixed alpha when a register is free; answers the layer's stage.
int AppendUpperLayer(MeshProgramme& p, const MeshFlags& flags, int k) {
  AppendLayerStage(p, k, flags.f[k + 1], GX_TEVPREV);
  const int stage = p.Stages() - 1;
  if (flags.HasFixedAlpha(k) && p.ConstantFree()) AppendFixedAlphaStage(p, flags.fixedAlpha[k], GX_TEVPREV);
  return stage;
}

// The lit colour or the fade, the fog on `coordinate`, the premultiply; the coordinate count.
void CloseProgramme(MeshProgramme& p, MeshDraw& draw, int coordinates) {
  const bool fog = AppendClosingStages(p, draw, coordinates);
  QelGL::TARExtension::SetNumTexGens(fog ? coordinates + 1 : coordinates);
  p.SetActiveStages();
}

void AppendFalloff(MeshProgramme& p, Extra extra, const FalloffColours& colours) {
  if (extra == Extra::kFalloff) AppendFalloffStages(p, colours);
}

// One texture and the environment layer over it (layer 1).
void Texture1EnvmapProgramme(const MemberRow& member, PCodeData& data, StaticData& statics, Extra extra) {
  if (data.mStateChanged) {
    ResetTexturedMesh(member, data, statics, extra == Extra::kFalloff);
    ResetEnvironmentMap(TextureField(member, data, "SplayTexture"));
  }
  if (extra == Extra::kFalloff)
    FalloffChannel(member, data);
  else
    LoadMemberPositionMatrix(member, data);
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  if (extra == Extra::kFalloff) draw.lit = false;  // both blocks build the unlit programme
  const MeshFlags& flags = draw.flags;
  MeshProgramme p;
  AppendLowestLayer(p, flags, true);
  const int stage = AppendUpperLayer(p, flags, 1);
  const int coordinates = EnvironmentCoordinates(member, data, 1, stage);
  AppendCombineStage(p, flags.f[2]);
  AppendFalloff(p, extra, ReadFalloff(member, data));
  GXSetNumChans(extra == Extra::kFalloff ? 2 : 1);
  CloseProgramme(p, draw, coordinates);
  LoadLayerMatrixInto(member, data, 0, GX_TEXMTX2);
}

void Texture1Envmap(const MemberRow& member, PCodeData& data, StaticData& statics) {
  Texture1EnvmapProgramme(member, data, statics, Extra::kNone);
}
void FalloffTexture1Envmap(const MemberRow& member, PCodeData& data, StaticData& statics) {
  Texture1EnvmapProgramme(member, data, statics, Extra::kFalloff);
}

// Two textures combined into register 1, the environment layer (layer 2) laid over them.
void Texture2Envmap(const MemberRow& member, PCodeData& data, StaticData& statics) {
  if (data.mStateChanged) {
    ResetTexturedMesh(member, data, statics, false);
    ResetEnvironmentMap(TextureField(member, data, "SplayTexture"));
  }
  LoadMemberPositionMatrix(member, data);
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  const MeshFlags& flags = draw.flags;
  MeshProgramme p;
  AppendLowestLayer(p, flags, true);
  AppendUpperLayer(p, flags, 1);
  AppendCombineStage(p, flags.f[2], GX_TEVREG0, GX_TEVREG1);
  const int stage = AppendUpperLayer(p, flags, 2);
  const int coordinates = EnvironmentCoordinates(member, data, 2, stage);
  AppendCombineStage(p, flags.f[3], GX_TEVREG1, GX_TEVPREV);
  GXSetNumChans(1);
  CloseProgramme(p, draw, coordinates);
  LoadLayerMatrixInto(member, data, 0, GX_TEXMTX2);
  LoadLayerMatrixInto(member, data, 1, GX_TEXMTX3);
}

// The base textured programmes with the falloff after their layers; the layer matrices on
// every draw.
void FalloffTexture1(const MemberRow& member, PCodeData& data, StaticData& statics) {
  if (data.mStateChanged) ResetTexturedMesh(member, data, statics, true);
  FalloffChannel(member, data);
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  draw.lit = false;
  MeshProgramme p;
  AppendLowestLayer(p, draw.flags, false);
  AppendFalloffStages(p, ReadFalloff(member, data));
  GXSetNumChans(2);
  CloseProgramme(p, draw, 1);
  LoadLayerMatrix(member, data, 0);
}

void FalloffTexture2(const MemberRow& member, PCodeData& data, StaticData& statics) {
  if (data.mStateChanged) ResetTexturedMesh(member, data, statics, true);
  FalloffChannel(member, data);
  MeshDraw draw = MeshDrawOf(member, data, *statics.mState);
  draw.lit = false;
  const MeshFlags& flags = draw.flags;
  MeshProgramme p;
  AppendLowestLayer(p, flags, true);
  AppendUpperLayer(p, flags, 1);
  AppendCombineStage(p, flags.f[2]);
  AppendFalloffStages(p, ReadFalloff(member, data));
  GXSetNumChans(2);
  CloseProgramme(p, draw, 2);
  LoadLayerMatrix(member, data, 0);
  LoadLayerMatrix(member, data, 1);
}

}  // namespace

const BlockHooks kTexture1EnvmapBlocks = {Texture1Envmap, ClearEnvironment, false, true};
const BlockHooks kTexture2EnvmapBlocks = {Texture2Envmap, ClearEnvironment, false, true};
const BlockHooks kFalloffTexture1Blocks = {FalloffTexture1, nullptr, false, true};
const BlockHooks kFalloffTexture2Blocks = {FalloffTexture2, nullptr, false, true};
const BlockHooks kFalloffTexture1EnvmapBlocks = {FalloffTexture1Envmap, ClearEnvironment, false, true};

}  // namespace QelGLMaterials
