// Holds only what the render contexts' viewport lists and frame start need so far.
#include "gfxlib/viewport.h"

#include "gfxlib/allochooks.h"

namespace QelGL {

ViewPort* ViewPortExtension::gpFirstViewPort = nullptr;

void* ViewPort::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), nullptr);
}

void ViewPort::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

}  // namespace QelGL
