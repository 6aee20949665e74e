// Holds only what the device, the world streaming and the frame loop call so far.
#include "gfxlib/rendercontext.h"

#include "gfxlib/device.h"

namespace QelGL {

uint32_t RenderContext::gCurrentFrameNumber = 0;

RenderContextExtension::RenderContextExtension(RenderContext* context) : RenderContextExtensionBase(context) {}

// No screen context draws yet, so nothing is ever queued.
void RenderContextExtension::WaitForDrawsToComplete() {}

RenderContext::RenderContext(Device* device)
    : RenderContextBase(kScreenContext, m_extension, m_private), m_extension(this), m_private(this), m_device(device) {}

RenderContext::~RenderContext() { DeleteAllViewPorts(); }

void RenderContext::BeginFrame() { QelGLInternal::DevicePrivate::SetCurrentRenderContext(this); }

void RenderContext::EndFrame() {}

// No frame buffers yet.
void RenderContext::GetSize(float& width, float& height) const {
  width = 0.0f;
  height = 0.0f;
}

}  // namespace QelGL

namespace QelGLInternal {

RenderContextPrivate::RenderContextPrivate(QelGL::RenderContext* context) : RenderContextPrivateBase(context) {}

}  // namespace QelGLInternal
