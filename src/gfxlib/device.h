// The graphics device: owner of every render target, the library's entry point.
#pragma once

#include <cstddef>

#include "gfxlib/allochooks.h"

namespace QelGL {

class Device;
class RenderContextBase;
class RenderContext;
class TextureRenderContext;
class ViewPort;

// Operations that exist only on this console; the device keeps no platform state.
class DeviceExtension {
 public:
  explicit DeviceExtension(Device* device) : m_device(device) {}

 private:
  Device* m_device;
};

}  // namespace QelGL

namespace QelGLInternal {

class DevicePrivate {
 public:
  explicit DevicePrivate(QelGL::Device* device) : m_device(device) {}

  static void SetCurrentRenderContext(QelGL::RenderContext* context);
  // Null hands drawing back to the current screen context.
  static void SetCurrentTextureRenderContext(QelGL::TextureRenderContext* context);

  static QelGL::Device* gpCurrentDevice;
  static QelGL::RenderContext* gpCurrentRenderContext;
  static QelGL::TextureRenderContext* gpCurrentTextureRenderContext;
  static QelGL::RenderContextBase* gpCurrentContext;

 private:
  friend class QelGL::Device;

  QelGL::Device* m_device;
  QelGL::RenderContextBase* m_contextList = nullptr;  // newest first
  bool m_initialised = false;
};

}  // namespace QelGLInternal

namespace QelGL {

class Device {
 public:
  Device();
  // Destroys every context left on the list, takes its names and types out of the loader's pools
  // and frees the memory of all three pools.
  ~Device();

  // Registers the global matrices and the loader's types. Always true.
  bool Init();
  bool IsInitialised() const { return m_private.m_initialised; }

  static Device* Get() { return QelGLInternal::DevicePrivate::gpCurrentDevice; }

  // The new screen context becomes current.
  RenderContext* NewRenderContext();
  // The new texture context does not become current.
  TextureRenderContext* NewTextureRenderContext();
  // Falls back to the newest remaining screen context, or none.
  void DeleteRenderContext(RenderContext* context);
  void AddRenderContext(RenderContextBase* context);
  // Destroys the context; one not on the list is left alone (reported) and false returned.
  bool RemoveRenderContext(RenderContextBase* context);

  RenderContext* GetCurrentRenderContext() const { return QelGLInternal::DevicePrivate::gpCurrentRenderContext; }
  RenderContextBase* GetCurrentContext() const { return QelGLInternal::DevicePrivate::gpCurrentContext; }
  // Newest first; the link lives in each context's private part.
  RenderContextBase* GetFirstContext() const { return m_private.m_contextList; }
  static RenderContextBase* GetNextContext(const RenderContextBase* context);

  static void SetNewOverride(QelGLInternal::AllocateFunction allocate);
  static void SetDeleteOverride(QelGLInternal::FreeFunction free);

  // The device lives in memory from the library's allocation hooks; a delete passes its size.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

 private:
  DeviceExtension m_extension;
  QelGLInternal::DevicePrivate m_private;
};

}  // namespace QelGL

// Where the game's own drawing code finds the device, its screen context and a viewport.
struct QelGLInterface {
  QelGL::Device* device = nullptr;
  QelGL::RenderContext* renderContext = nullptr;
  QelGL::ViewPort* viewPort = nullptr;

  // Once the screen context's frame buffers are set up.
  static void Init();
  static QelGLInterface s_Interface;
};
