#include "gfxlib/device.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/singledrawblock_local.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

namespace {

using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

// The context's switch goes off, and stays off for what follows until something switches it on.
// A context without a current viewport enacts nothing itself, so the processor is told here.
void SwitchOffFog() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContext* context = device ? device->GetCurrentRenderContext() : nullptr;
  bool fog = false;
  if (context) context->GetExtension()->GetFogEnable(fog);
  if (!fog) return;
  context->GetExtension()->SetFogEnable(false);
  if (!context->GetCurrentViewPort()) GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
}

void UseRasterColourStage() {
  QelGL::TARExtension::SetNumTexGens(0);
  QelGL::TevStage stage;
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stage.Use(0);
}

// Unlit: the material colour of channel 0 is the vertex colour. The ambient comes from the
// register, which lighting off leaves unused.
void UseVertexColours() { GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE); }

void SingleDrawSetUp(const MemberRow& member, const PCodeData& data, const StaticData& statics, SingleDrawKind kind) {
  if (!data.mStateChanged) return;
  if (kind == SingleDrawKind::kParticle) {
    // Loaded here only: a run of particle draws within one model draw shares the matrix.
    LoadMemberPositionMatrix(member, data);
    UnlitColourChannels(statics.mVertexColour);
  } else {
    SwitchOffFog();
    if (kind == SingleDrawKind::kGouraud) UseRasterColourStage();
    UseVertexColours();
  }
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
}

void SetUpGouraud(const MemberRow& member, PCodeData& data, StaticData& statics) {
  SingleDrawSetUp(member, data, statics, SingleDrawKind::kGouraud);
}
void SetUpTexture(const MemberRow& member, PCodeData& data, StaticData& statics) {
  SingleDrawSetUp(member, data, statics, SingleDrawKind::kTexture);
}
void SetUpParticle(const MemberRow& member, PCodeData& data, StaticData& statics) {
  SingleDrawSetUp(member, data, statics, SingleDrawKind::kParticle);
}

// The single-draw members load the position matrix on every draw: each immediate batch starts
// with a state reset anyway.
constexpr BlockHooks kGouraudHooks = {SetUpGouraud, nullptr};
constexpr BlockHooks kTextureHooks = {SetUpTexture, nullptr};
constexpr BlockHooks kParticleHooks = {SetUpParticle, nullptr, false, true};

const BlockHooks& HooksOf(SingleDrawKind kind) {
  switch (kind) {
    case SingleDrawKind::kGouraud:
      return kGouraudHooks;
    case SingleDrawKind::kTexture:
      return kTextureHooks;
    case SingleDrawKind::kParticle:
      break;
  }
  return kParticleHooks;
}

}  // namespace

void SingleDrawBlock(const MemberRow& member, PCodeData& data, StaticData& statics, SingleDrawKind kind) {
  SkeletonBlock(member, data, statics, HooksOf(kind));
}

}  // namespace QelGLMaterials
