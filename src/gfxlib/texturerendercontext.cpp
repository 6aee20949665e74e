/*
 * Redirects drawing into a region of the embedded frame buffer and copies that region into a
 * texture's image. BeginFrame makes this context current and applies its depth, culling and
 * pixel-format settings; EndFrame copies the region out, then puts back the screen's format and
 * states. The region's size comes from the target image and its position from the screen's width,
 * so neither the target nor the screen size may change between drawing and copying.
 */
#include "gfxlib/texturerendercontext.h"

#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "platform/gx/gx.h"

namespace {

// The size taken for the screen when there is no screen context.
constexpr float kNoScreenWidth = 640.0f;
constexpr float kNoScreenHeight = 480.0f;

}  // namespace

namespace QelGL {

namespace {

// With destination alpha, colour and alpha get six bits each; without it, colour gets eight bits
// and no alpha is stored.
void SetPixelFormat(bool destinationAlpha) {
  GXSetPixelFmt(destinationAlpha ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

GXRenderModeObj* ScreenRenderMode(RenderContext* screen) {
  if (!screen) return nullptr;
  void* frameBuffer = nullptr;
  GXRenderModeObj* mode = nullptr;
  screen->GetScreenExtension().GetXFBInformation(frameBuffer, mode);
  return mode;
}

}  // namespace

TextureRenderContextExtension::TextureRenderContextExtension(TextureRenderContext* context)
    : RenderContextExtensionBase(context), m_textureRenderContext(context) {}

bool TextureRenderContextExtension::GetDestinationAlphaEnable() const {
  return m_ownDestinationAlpha ? m_destinationAlpha : gEnableDestinationAlpha;
}

// The base is constructed before the two members passed to it, so it must not use them during its
// own construction.
TextureRenderContext::TextureRenderContext(Device* device)
    : RenderContextBase(kTextureContext, m_extension, m_private),
      m_extension(this),
      m_private(this),
      m_device(device) {}

TextureRenderContext::~TextureRenderContext() { DeleteAllViewPorts(); }

// BeginFrame and EndFrame call this first because CopyRegionIntoTarget uses the target and its
// image without checking them.
bool TextureRenderContext::HasTargetImage(const char* caller) const {
  const TAR* target = m_private.m_targetTexture;
  if (target && target->GetShape()) return true;
  PrintMessage(0, "TextureRenderContext::%s() - no target texture set; nothing done\n", caller);
  return false;
}

void TextureRenderContext::GetSize(float& width, float& height) const {
  const TAR* target = m_private.m_targetTexture;
  const SHAPE* image = target ? target->GetShape() : nullptr;
  width = image ? static_cast<float>(int16_t(image->width)) : 0.0f;
  height = image ? static_cast<float>(int16_t(image->height)) : 0.0f;
}

void TextureRenderContext::BeginFrame() {
  if (!HasTargetImage("BeginFrame")) return;
  QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(this);
  GXInvalidateVtxCache();
  GXInvalidateTexAll();
  // The statics are written first so that SetRenderContextStates runs with this context's values.
  GeoPrimStateExtension::gZWritesEnable = m_private.m_zWrites;
  GeoPrimStateExtension::gCullClockwise = m_private.m_cullClockwise;
  GeoPrimStateExtension::SetRenderContextStates();
  const bool destinationAlpha = m_extension.GetDestinationAlphaEnable();
  // The format is switched only when this context differs from the library-wide flag. EndFrame
  // repeats the comparison to undo it, so the alpha settings must stay the same between the two
  // calls. With own alpha on and the screen's off, RGBA6_Z24 is set here and RGB8_Z24 there.
  if (destinationAlpha != RenderContextExtensionBase::gEnableDestinationAlpha) SetPixelFormat(destinationAlpha);
  if (destinationAlpha) GXSetDither(m_private.m_dither);
}

void TextureRenderContext::EndFrame() {
  if (!HasTargetImage("EndFrame")) return;
  QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(nullptr);
  // The clear that goes with the copy obeys the depth and colour write masks. Drawing may have
  // left them off, and the region would then keep its old contents.
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  CopyRegionIntoTarget();
  const bool screenAlpha = RenderContextExtensionBase::gEnableDestinationAlpha;
  // Comes after the copy, which has to read the pixels in the format they were drawn in.
  if (m_extension.GetDestinationAlphaEnable() != screenAlpha) SetPixelFormat(screenAlpha);
  if (RenderContext* screen = QelGLInternal::DevicePrivate::gpCurrentRenderContext)
    screen->GetScreenPrivate().SetRenderContextStates();
}

// The copy takes the screen's anti-aliasing and sample pattern without vertical filtering;
// the display copy gets its filter back afterwards. Without a screen mode the filter is left.
void TextureRenderContext::CopyRegionIntoTarget() {
  TAR* target = m_private.m_targetTexture;
  SHAPE* image = target->GetShape();
  const auto width = static_cast<u16>(int16_t(image->width));
  const auto height = static_cast<u16>(int16_t(image->height));
  const float x = m_private.GetPhysicalXOffset();
  GXSetTexCopySrc(static_cast<u16>(static_cast<int>(x)), 0, width, height);
  // The final false asks for a full-size copy, without halving for a mipmap.
  GXSetTexCopyDst(width, height, target->Extension().Format(), GX_FALSE);
  GXRenderModeObj* mode = ScreenRenderMode(QelGLInternal::DevicePrivate::gpCurrentRenderContext);
  if (mode) GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_FALSE, mode->vfilter);
  GXCopyTex(SHAPE_data(image), GX_TRUE);
  if (mode) GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_TRUE, mode->vfilter);
}

}  // namespace QelGL

namespace QelGLInternal {

TextureRenderContextPrivate::TextureRenderContextPrivate(QelGL::TextureRenderContext* context)
    : RenderContextPrivateBase(context), m_textureRenderContext(context) {}

float TextureRenderContextPrivate::GetPhysicalXOffset() const {
  float screenWidth = kNoScreenWidth, screenHeight = kNoScreenHeight;
  if (QelGL::RenderContext* screen = DevicePrivate::gpCurrentRenderContext) screen->GetSize(screenWidth, screenHeight);
  float width = 0.0f, height = 0.0f;
  m_textureRenderContext->GetSize(width, height);
  // Only widths decide. A 512-pixel screen and a 128-pixel texture make exactly 640, so the region
  // starts at 512; a 256-pixel texture makes 768 and starts at 0, over the screen's area. With the
  // 640-pixel fallback, a texture of positive width starts at 0.
  return screenWidth + width <= QelGL::TextureRenderContext::kEmbeddedFrameBufferWidth ? screenWidth : 0.0f;
}

}  // namespace QelGLInternal
