// A render context that draws into a texture. The console has one embedded frame buffer, so a
// texture context draws into a region of it (beside the screen's picture when both fit in its
// 640-pixel width) and, at its EndFrame, copies that region into its target texture's image and
// clears it. Between its BeginFrame and EndFrame it is the device's current context; both lie
// between the screen context's BeginFrame and EndFrame of the same frame.
#pragma once

#include "gfxlib/rendercontextbase.h"

namespace QelGL {

class Device;
class TAR;
class TextureRenderContext;

class TextureRenderContextExtension : public RenderContextExtensionBase {
 public:
  explicit TextureRenderContextExtension(TextureRenderContext* context);

  // This context's own flag when it has one, else the library-wide one the screen uses.
  bool GetDestinationAlphaEnable() const;

  // The library never sets these two: the owner of the context does.
  void SetOwnDestinationAlpha(bool own) { m_ownDestinationAlpha = own; }
  bool GetOwnDestinationAlpha() const { return m_ownDestinationAlpha; }
  void SetDestinationAlpha(bool enable) { m_destinationAlpha = enable; }
  bool GetDestinationAlpha() const { return m_destinationAlpha; }

 private:
  TextureRenderContext* m_textureRenderContext;
  bool m_ownDestinationAlpha = false;
  bool m_destinationAlpha = false;
};

}  // namespace QelGL

namespace QelGLInternal {

class TextureRenderContextPrivate : public RenderContextPrivateBase {
 public:
  explicit TextureRenderContextPrivate(QelGL::TextureRenderContext* context);

  // Where this context's region starts in the embedded frame buffer: right of the screen's
  // area when both fit, else at its left edge.
  float GetPhysicalXOffset() const;

  // Set by the owner before the first BeginFrame; the image's size is the context's size.
  void SetTargetTexture(QelGL::TAR* texture) { m_targetTexture = texture; }
  QelGL::TAR* GetTargetTexture() const { return m_targetTexture; }

 private:
  friend class QelGL::TextureRenderContext;

  QelGL::TextureRenderContext* m_textureRenderContext;
  QelGL::TAR* m_targetTexture = nullptr;
  bool m_cullClockwise = false;
  bool m_zWrites = true;
  bool m_dither = true;  // sent only while destination alpha is on
};

}  // namespace QelGLInternal

namespace QelGL {

class TextureRenderContext : public RenderContextBase {
 public:
  // The embedded frame buffer's width: the screen's and the texture's regions share it.
  static constexpr float kEmbeddedFrameBufferWidth = 640.0f;

  explicit TextureRenderContext(Device* device);
  ~TextureRenderContext() override;

  // Drawing goes to this context until its EndFrame, which copies the region into the target
  // texture's image, clears it and hands drawing back to the screen context. Without a target
  // neither does anything but report.
  void BeginFrame() override;
  void EndFrame() override;
  // The target image's size; 0 x 0 without a target.
  void GetSize(float& width, float& height) const override;

  Device* GetDevice() const { return m_device; }
  TextureRenderContextExtension& GetTextureExtension() { return m_extension; }
  const TextureRenderContextExtension& GetTextureExtension() const { return m_extension; }
  QelGLInternal::TextureRenderContextPrivate& GetTexturePrivate() { return m_private; }
  const QelGLInternal::TextureRenderContextPrivate& GetTexturePrivate() const { return m_private; }
  void SetTargetTexture(TAR* texture) { m_private.SetTargetTexture(texture); }
  TAR* GetTargetTexture() const { return m_private.GetTargetTexture(); }

 private:
  bool HasTargetImage(const char* caller) const;
  void CopyRegionIntoTarget();

  TextureRenderContextExtension m_extension;
  QelGLInternal::TextureRenderContextPrivate m_private;
  Device* m_device;
};

}  // namespace QelGL
