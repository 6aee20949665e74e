// Holds only what the device's start-up needs so far: render methods by name on one list.
#pragma once

#include <cstdint>

namespace QelGL {

class GeoPrim;
class RenderMethod;

using RenderFunction = void (*)(GeoPrim* prim);

}  // namespace QelGL

namespace QelGLInternal {

// Newest first; the device registers every method on it by name when it starts.
extern QelGL::RenderMethod* gpRenderMethodList;

}  // namespace QelGLInternal

namespace QelGL {

// A drawing routine of one material type, made once by the material's static initialiser.
class RenderMethod {
 public:
  // Links the method at the head of the list.
  RenderMethod(RenderFunction render, const char* const* fieldNames, const int32_t* fieldSizes, const char* name);

  const char* GetName() const { return m_name; }
  RenderMethod* GetNext() const { return m_next; }

 private:
  const char* m_name;
  RenderMethod* m_next;
};

}  // namespace QelGL
