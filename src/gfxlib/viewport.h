// Holds only what the render contexts' viewport lists and frame start need so far.
#pragma once

#include <cstddef>

namespace QelGL {

class RenderContextBase;

class ViewPort {
 public:
  explicit ViewPort(RenderContextBase* context) : m_context(context) {}
  ~ViewPort() = default;

  RenderContextBase* GetContext() const { return m_context; }

  // Viewports live in memory from the library's allocation hooks; a delete passes the exact size.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

  ViewPort* next = nullptr;  // link of the context's viewport list

 private:
  RenderContextBase* m_context;
};

class ViewPortExtension {
 public:
  // The first viewport begun in the frame; the screen context's BeginFrame clears it.
  static ViewPort* gpFirstViewPort;
};

}  // namespace QelGL
