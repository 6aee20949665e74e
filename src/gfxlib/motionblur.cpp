// Motion blur and copies of the frame buffer into textures. Each frame with blur on ends by
// blending the previous frame's copy over the picture and copying the result in turn, so older
// frames fade out geometrically.
#include <algorithm>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_mtx.h"

namespace {

constexpr int kBlurDepth = 16;  // RGB565, the frame copy's format
constexpr int kBlurImageId = 0x14;
constexpr int kStandardAllocFlags = 0x400;
// The alpha of a full amount: the previous frame never replaces the new one outright.
constexpr float kFullAmountAlpha = 224.0f;
// A vertical blur over three lines whose coefficients sum to 64.
constexpr u8 kBlurCopyFilter[7] = {9, 9, 9, 10, 9, 9, 9};
// The position-matrix slot that holds the identity.
constexpr u32 kIdentityMatrixSlot = 60;
constexpr GXVtxFmt kBlurVertexFormat = GX_VTXFMT5;
constexpr uint32_t kBlurVertexMask = QelGL::GeoPrimStateExtension::kPositionBit |
                                     QelGL::GeoPrimStateExtension::kColour0Bit |
                                     QelGL::GeoPrimStateExtension::kTexture0Bit;

// The frame copy writes whole 4 x 4 tiles, so the block is sized for the tiled layout: a side
// that is not a multiple of 4 would otherwise have the copy write past the image.
SHAPE* CreateBlurImage(int width, int height) {
  const int plainSize = SHAPE_createsize(width, height, kBlurDepth, 0, 0, 0, 0);
  const int tiledSize = SHAPE_size(kBlurImageId, width, height, 0, true);
  if (plainSize == 0 || tiledSize == 0) {
    QelGL::PrintMessage(0, "EnableMotionBlur: no %d x %d blur image can be made\n", width, height);
    return nullptr;
  }
  void* memory = SHAPE_memallocalign("MotionBlur", std::max(plainSize, tiledSize), 0, 16, kStandardAllocFlags);
  if (!memory) {
    QelGL::PrintMessage(0, "EnableMotionBlur: no memory for a %d x %d blur image\n", width, height);
    return nullptr;
  }
  SHAPE* image = SHAPE_createat(static_cast<SHAPE*>(memory), width, height, kBlurDepth, 0, 0, 0, 0);
  image->flags = uint32_t(image->flags) | SHAPE_FLAG_TILED;  // the frame copy writes tiled pixels
  return image;
}

// The vertex alpha of an amount, saturated: past 255/224 the blend stays at full strength
// rather than wrapping round to a weak one.
u8 BlurAlpha(float amount) {
  const float alpha = amount * kFullAmountAlpha;
  if (!(alpha >= 1.0f)) return 0;  // NaN too
  return alpha >= 255.0f ? u8{255} : static_cast<u8>(alpha);
}

void SendBlurVertex(float x, float y, u8 alpha, float s, float t) {
  GXPosition3f32(x, y, 0.0f);
  GXColor4u8(255, 255, 255, alpha);
  GXTexCoord2f32(s, t);
}

}  // namespace

namespace QelGL {

void RenderContextExtension::EnableMotionBlur(float amount, bool halfSize) {
  QelGLInternal::RenderContextPrivate& p = m_renderContext->m_private;
  const int width = halfSize ? static_cast<int>(p.m_width * 0.5f) : static_cast<int>(p.m_width);
  const int height = halfSize ? static_cast<int>(p.m_height * 0.5f) : static_cast<int>(p.m_height);
  if (!p.m_motionBlurTexture) {
    if (SHAPE* image = CreateBlurImage(width, height)) p.m_motionBlurTexture = new TAR(image);
  } else if (halfSize != p.m_motionBlurHalfSize) {
    // Made before the old one goes, so a failure leaves the texture whole at its old size.
    SHAPE* image = CreateBlurImage(width, height);
    if (!image) {
      p.m_motionBlurAmount = amount;
      return;
    }
    SHAPE_memfree(p.m_motionBlurTexture->GetShape());
    p.m_motionBlurTexture->SwapShape(image);
  }
  p.m_motionBlurAmount = amount;
  p.m_motionBlurHalfSize = halfSize;
}

void RenderContextExtension::SetEFBCopy(int left, int top, int width, int height, int destinationWidth,
                                        int destinationHeight, GXTexFmt format, uint8_t boxFilter) {
  GXSetTexCopySrc(static_cast<u16>(left), static_cast<u16>(top), static_cast<u16>(width), static_cast<u16>(height));
  GXSetTexCopyDst(static_cast<u16>(destinationWidth), static_cast<u16>(destinationHeight), format, boxFilter);
}

void RenderContextExtension::GetEFBAsTAR(TAR* texture, bool clear, bool pixelSync, bool blur) {
  const GXRenderModeObj* mode = m_renderContext->m_private.m_renderMode;
  if (!mode || !texture || !texture->GetShape()) {
    PrintMessage(0, "GetEFBAsTAR: %s; nothing copied\n",
                 mode ? "no texture image" : "the frame buffers are not set up");
    return;
  }
  if (blur) {
    GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_TRUE, kBlurCopyFilter);
  } else {
    GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_FALSE, mode->vfilter);
  }
  GXCopyTex(SHAPE_data(texture->GetShape()), clear ? GX_TRUE : GX_FALSE);
  GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_TRUE, mode->vfilter);
  if (pixelSync) GXPixModeSync();
}

}  // namespace QelGL

namespace QelGLInternal {

void RenderContextPrivate::MotionBlurStep() {
  if (!m_motionBlurTexture || m_motionBlurAmount <= 0.0f) {
    m_motionBlurCopyValid = false;
    return;
  }
  if (m_motionBlurCopyValid) DrawMotionBlurPoly();
  const SHAPE* image = m_motionBlurTexture->GetShape();
  QelGL::RenderContextExtension::SetEFBCopy(0, 0, static_cast<u16>(static_cast<int>(m_width)),
                                            static_cast<u16>(static_cast<int>(m_height)), image->width, image->height,
                                            GX_TF_RGB565, m_motionBlurHalfSize ? 1 : 0);
  m_renderContext->GetScreenExtension().GetEFBAsTAR(m_motionBlurTexture, false, false, false);
  // A copy of a frame made while the picture is still black holds nothing worth blending.
  if (m_blackFrames.load(std::memory_order_acquire) == 0) m_motionBlurCopyValid = true;
}

void RenderContextPrivate::DrawMotionBlurPoly() {
  const u8 alpha = BlurAlpha(m_motionBlurAmount);
  if (alpha == 0) return;
  bool overBrightColours = false;
  bool overBrightAlpha = false;
  QelGL::TevStage::GetPS2StyleOverBright(overBrightColours, overBrightAlpha);
  QelGL::TevStage::SetPS2StyleOverBright(false, false);

  m_motionBlurTexture->Use();
  QelGL::TevStage().Use(0);
  QelGL::TevStage::SetNumActiveStages(1);
  QelGL::TevStage::SetHardware();
  GXSetNumChans(1);
  GXSetNumTexGens(1);
  GXSetNumTevStages(1);

  using QelGL::GeoPrimStateExtension;
  GeoPrimStateExtension::SetCurrentVertex(kBlurVertexMask, GX_DIRECT);
  GeoPrimStateExtension::SetAttributeFormat(kBlurVertexFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(kBlurVertexFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GeoPrimStateExtension::SetAttributeFormat(kBlurVertexFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);

  GXSetCullMode(GX_CULL_NONE);
  Mtx44 projection;
  C_MTXOrtho(projection, 0.0f, m_height, 0.0f, m_width, 0.0f, -1.0f);
  GXSetProjection(projection, GX_ORTHOGRAPHIC);
  GXSetCurrentMtx(kIdentityMatrixSlot);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_CLAMP, GX_AF_NONE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
  GXSetZCompLoc(GX_FALSE);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

  GXBegin(GX_QUADS, kBlurVertexFormat, 4);
  SendBlurVertex(0.0f, 0.0f, alpha, 0.0f, 0.0f);
  SendBlurVertex(m_width, 0.0f, alpha, 1.0f, 0.0f);
  SendBlurVertex(m_width, m_height, alpha, 1.0f, 1.0f);
  SendBlurVertex(0.0f, m_height, alpha, 0.0f, 1.0f);
  GXEnd();

  QelGL::TevStage::SetPS2StyleOverBright(overBrightColours, overBrightAlpha);
  // Blending, compare, culling and depth were set here behind the render state's back.
  GeoPrimStateExtension::gStateInitialized = false;
}

void RenderContextPrivate::FreeMotionBlurTexture() {
  if (!m_motionBlurTexture) return;
  SHAPE_memfree(m_motionBlurTexture->GetShape());
  delete m_motionBlurTexture;
  m_motionBlurTexture = nullptr;
}

}  // namespace QelGLInternal
