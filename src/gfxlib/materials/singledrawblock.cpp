#include "gfxlib/materials/singledrawblock.h"

#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

namespace {

using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

// These members never draw fogged: the fog goes off on the processor (the context keeps its
// setting, which the next BeginView enacts again).
void SwitchOffFog() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContext* context = device ? device->GetCurrentRenderContext() : nullptr;
  bool fog = false;
  if (context) context->GetExtension()->GetFogEnable(fog);
  if (fog) GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
}

void UseRasterColourStage() {
  QelGL::TARExtension::SetNumTexGens(0);
  QelGL::TevStage stage;
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stage.Use(0);
}

// Unlit: the material colour of channel 0 is the vertex colour.
void UseVertexColours() { GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE); }

void SetUp(PCodeData& data, bool rasterColourStage) {
  if (!data.mStateChanged) return;
  SwitchOffFog();
  if (rasterColourStage) UseRasterColourStage();
  UseVertexColours();
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
}

void SetUpRasterColour(const MemberRow&, PCodeData& data, StaticData&) { SetUp(data, true); }
void SetUpDefaultStages(const MemberRow&, PCodeData& data, StaticData&) { SetUp(data, false); }

}  // namespace

void SingleDrawBlock(const MemberRow& member, PCodeData& data, StaticData& statics, SingleDrawStage stage) {
  const BlockHooks hooks = {stage == SingleDrawStage::kRasterColour ? SetUpRasterColour : SetUpDefaultStages, nullptr};
  SkeletonBlock(member, data, statics, hooks);
}

}  // namespace QelGLMaterials
