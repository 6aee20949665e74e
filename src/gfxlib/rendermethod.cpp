// Holds only what the device's start-up needs so far: render methods by name on one list.
#include "gfxlib/rendermethod.h"

namespace QelGLInternal {

QelGL::RenderMethod* gpRenderMethodList = nullptr;

}  // namespace QelGLInternal

namespace QelGL {

// Nothing draws primitives yet, so only the name is kept.
RenderMethod::RenderMethod(RenderFunction /*render*/, const char* const* /*fieldNames*/, const int32_t* /*fieldSizes*/,
                           const char* name)
    : m_name(name), m_next(QelGLInternal::gpRenderMethodList) {
  QelGLInternal::gpRenderMethodList = this;
}

}  // namespace QelGL
