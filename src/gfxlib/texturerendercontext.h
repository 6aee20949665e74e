// Holds only what the device calls so far.
#pragma once

#include "gfxlib/rendercontextbase.h"

namespace QelGL {

class Device;
class TextureRenderContext;

class TextureRenderContextExtension : public RenderContextExtensionBase {
 public:
  explicit TextureRenderContextExtension(TextureRenderContext* context);
};

}  // namespace QelGL

namespace QelGLInternal {

class TextureRenderContextPrivate : public RenderContextPrivateBase {
 public:
  explicit TextureRenderContextPrivate(QelGL::TextureRenderContext* context);
};

}  // namespace QelGLInternal

namespace QelGL {

// A render context that draws into a texture.
class TextureRenderContext : public RenderContextBase {
 public:
  explicit TextureRenderContext(Device* device);
  ~TextureRenderContext() override;

  // Drawing goes to this context until its EndFrame.
  void BeginFrame() override;
  void EndFrame() override;
  void GetSize(float& width, float& height) const override;

  Device* GetDevice() const { return m_device; }

 private:
  TextureRenderContextExtension m_extension;
  QelGLInternal::TextureRenderContextPrivate m_private;
  Device* m_device;
};

}  // namespace QelGL
