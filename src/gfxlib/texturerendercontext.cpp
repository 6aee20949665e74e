// Holds only what the device calls so far.
#include "gfxlib/texturerendercontext.h"

#include "gfxlib/device.h"

namespace QelGL {

TextureRenderContextExtension::TextureRenderContextExtension(TextureRenderContext* context)
    : RenderContextExtensionBase(context) {}

TextureRenderContext::TextureRenderContext(Device* device)
    : RenderContextBase(kTextureContext, m_extension, m_private),
      m_extension(this),
      m_private(this),
      m_device(device) {}

TextureRenderContext::~TextureRenderContext() { DeleteAllViewPorts(); }

void TextureRenderContext::BeginFrame() { QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(this); }

void TextureRenderContext::EndFrame() { QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(nullptr); }

// No target texture yet.
void TextureRenderContext::GetSize(float& width, float& height) const {
  width = 0.0f;
  height = 0.0f;
}

}  // namespace QelGL

namespace QelGLInternal {

TextureRenderContextPrivate::TextureRenderContextPrivate(QelGL::TextureRenderContext* context)
    : RenderContextPrivateBase(context) {}

}  // namespace QelGLInternal
