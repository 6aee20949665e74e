// The shared-buffer drawers. They program the processor themselves, behind the render state's
// back, so each End first makes the render state forget what it sent last.
#include "gfxlib/drawshared.h"

#include "gfxlib/globalmatrices.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/transform.h"
#include "platform/gx/gx_mtx.h"

namespace QelGL {

GouraudVertex DrawGouraudShared::m_vbuffer[kSharedVertices];
TexturedVertex DrawTexturedShared::m_vbuffer[kSharedVertices];

namespace {

// The shared drawers' own vertex format; the render methods use format 0.
constexpr GXVtxFmt kSharedFormat = GX_VTXFMT1;
constexpr GXColor kOpaqueWhite = {255, 255, 255, 255};

MATRIX4 Identity() {
  Transform identity;
  identity.BuildIdentity();
  return identity;
}

void ForgetSentState() {
  GeoPrimStateExtension::gVertexFormat = 0;
  GeoPrimStateExtension::gVertexDataType = 0;
  GeoPrimStateExtension::gStateInitialized = false;
}

void SetDirectDescriptor(bool textured) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  if (textured) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(kSharedFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(kSharedFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  if (textured) GXSetVtxAttrFmt(kSharedFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// The model and model-view globals follow the drawer's matrix; the processor takes the first,
// transposed to column vectors, as position matrix 0.
void LoadModelMatrix(const MATRIX4& model) {
  using namespace QelGLInternal;
  PSMTX44Concat(model.m, gGlobalViewProjectionMatrix, gGlobalModelViewProjectionMatrix);
  PSMTX44Concat(model.m, gGlobalViewMatrix, gGlobalModelViewMatrix);
  Mtx position;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) position[r][c] = gGlobalModelViewProjectionMatrix[c][r];
  GXLoadPosMtxImm(position, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

// Unlit channels taking ambient and material colour from the vertices; no over-bright.
void SetUpChannels(bool textured) {
  GXSetChanAmbColor(GX_COLOR0A0, kOpaqueWhite);
  GXSetChanMatColor(GX_COLOR0A0, kOpaqueWhite);
  TevStage::ResetToDefault();
  TARExtension::ResetTexCoordGens();
  if (textured) {
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  } else {
    GXSetNumTexGens(0);
  }
  GXSetNumChans(1);
  TevStage::SetPS2StyleOverBright(false, false);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
}

// Stage 0 passes the raster colour and alpha on, with no texture.
void UseRasterColourStage() {
  TevStage stage;
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stage.Use(0);
}

}  // namespace

DrawGouraudShared::DrawGouraudShared() : m_primitiveType(GX_POINTS), m_modelMatrix(Identity()), m_write(m_vbuffer) {}

void DrawGouraudShared::End() {
  const int count = GetVertexCount();
  if (count == 0) return;
  ForgetSentState();
  SetDirectDescriptor(false);
  LoadModelMatrix(m_modelMatrix);
  SetUpChannels(false);
  m_state.Use();
  UseRasterColourStage();
  TevStage::SetHardware();
  GXBegin(GXPrimitive(m_primitiveType), kSharedFormat, static_cast<u16>(count));
  for (const GouraudVertex* v = m_vbuffer; v != m_write; ++v) {
    GXPosition3f32(v->x, v->y, v->z);
    GXColor1u32(v->colour);
  }
  GXEnd();
  m_write = m_vbuffer;
}

DrawTexturedShared::DrawTexturedShared() : m_primitiveType(GX_POINTS), m_modelMatrix(Identity()), m_write(m_vbuffer) {}

void DrawTexturedShared::End() {
  const int count = GetVertexCount();
  if (count == 0) return;
  if (!m_texture) {
    PrintMessage(0, "DrawTexturedShared::End: no texture set; %d vertices dropped\n", count);
    m_write = m_vbuffer;
    return;
  }
  ForgetSentState();
  SetDirectDescriptor(true);
  LoadModelMatrix(m_modelMatrix);
  SetUpChannels(true);
  m_texture->Use();
  TevStage::SetHardware();
  m_state.Use();
  GXBegin(GXPrimitive(m_primitiveType), kSharedFormat, static_cast<u16>(count));
  for (const TexturedVertex* v = m_vbuffer; v != m_write; ++v) {
    GXPosition3f32(v->x, v->y, v->z);
    GXColor1u32(v->colour);
    GXTexCoord2f32(v->u, v->v);
  }
  GXEnd();
  m_write = m_vbuffer;
}

}  // namespace QelGL
