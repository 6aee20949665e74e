// Holds only what the device, the world streaming and the frame loop call so far.
#pragma once

#include <cstdint>

#include "gfxlib/rendercontextbase.h"

namespace QelGL {

class Device;
class RenderContext;

// Screen-context operations that exist only on this console.
class RenderContextExtension : public RenderContextExtensionBase {
 public:
  explicit RenderContextExtension(RenderContext* context);

  static void WaitForDrawsToComplete();
};

}  // namespace QelGL

namespace QelGLInternal {

class RenderContextPrivate : public RenderContextPrivateBase {
 public:
  explicit RenderContextPrivate(QelGL::RenderContext* context);
};

}  // namespace QelGLInternal

namespace QelGL {

// The screen render context.
class RenderContext : public RenderContextBase {
 public:
  explicit RenderContext(Device* device);
  ~RenderContext() override;

  // Makes this the device's current screen context.
  void BeginFrame() override;
  void EndFrame() override;
  void GetSize(float& width, float& height) const override;

  Device* GetDevice() const { return m_device; }

  // The graphics library's frame counter.
  static uint32_t gCurrentFrameNumber;

 private:
  RenderContextExtension m_extension;
  QelGLInternal::RenderContextPrivate m_private;
  Device* m_device;
};

}  // namespace QelGL
