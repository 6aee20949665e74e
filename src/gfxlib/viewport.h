// Holds only what the render contexts' viewport lists need so far.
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

}  // namespace QelGL
