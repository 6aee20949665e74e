// Begin/AddVertex/End drawers: up to 192 vertices are collected and drawn as one batch through an
// array drawer whose one primitive belongs to the render method SingleDrawGouraud or
// SingleDrawTexture. Those are materials like any other: Init finds them by name on the render
// method list, so a program that draws with these drawers links the materials. The drawer waits
// for the graphics processor at every Begin and every full buffer rather than double-buffering
// its vertices.
//
// A drawer's primitive points into the drawer itself, so it must lie below 4 GiB: make it with
// new (the library's allocation hooks) or as a static, never on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/coords.h"
#include "corelib/memimage.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/rendermethod.h"

namespace QelGL {

class TAR;

// The render methods of the two drawers.
inline constexpr const char* kSingleDrawGouraudMethod = "SingleDrawGouraud";
inline constexpr const char* kSingleDrawTextureMethod = "SingleDrawTexture";

}  // namespace QelGL

namespace QelGLInternal {

// What the two drawers share; the textured one adds texture coordinates and a texture.
class SingleDrawer {
 public:
  static constexpr int kBatchVertices = 192;

  // Another primitive type discards the pending vertices. Always waits for the processor to
  // finish everything queued.
  void Begin(QelGL::PrimitiveType type);
  void End();
  // Draws the pending vertices only while the buffers are not marked written; forgets them
  // either way.
  void InternalFlush();
  QelGL::GeoPrimState& GetState() { return m_state; }
  int GetVertexCount() const { return m_vertexCount; }
  QelGL::DrawArray& GetDrawArray() { return m_drawArray; }

  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

 protected:
  // Vertex data as the processor reads it.
  struct StoredCoord {
    be<float> x, y, z;
  };
  struct StoredUV {
    be<float> u, v;
  };
  static_assert(sizeof(StoredCoord) == 12 && sizeof(StoredUV) == 8);

  SingleDrawer(QelGL::GeoPrim* prim, int32_t primitiveType, bool textured);
  ~SingleDrawer();
  SingleDrawer(const SingleDrawer&) = delete;
  SingleDrawer& operator=(const SingleDrawer&) = delete;

  // First use only; false (reported) when the render method is not linked, a buffer cannot be
  // had or a field cannot be bound.
  bool InitDrawer(const char* method, const char* coordinateTag);
  void AppendVertex(const COORD3& position, const QelGL::Colour& colour, const COORD2* uv);

  StoredCoord* m_coordinates = nullptr;
  QelGL::Colour* m_colours = nullptr;
  StoredUV* m_uvs = nullptr;
  int32_t m_vertexCount = 0;
  QelGL::DrawArray m_drawArray;
  int32_t m_primitiveType;
  QelGL::GeoPrim* m_prim;
  QelGL::GeoPrimState m_state;
  uint32_t m_parameters[4] = {};
  bool m_initialised = false;
  bool m_textured;

 private:
  void DrawFullBuffer();
  void CarryOverStripEnd();
  void FreeBuffers();
};

// A primitive with its field table right behind it, as model files lay them out.
template <int kFields>
struct EmbeddedGeoPrim {
  QelGL::GeoPrim prim;
  QelGL::GeoPrim::Field fields[kFields];
};

}  // namespace QelGLInternal

namespace QelGL {

class DrawGouraud : public QelGLInternal::SingleDrawer {
 public:
  // Points until Begin says otherwise.
  DrawGouraud();
  bool Init();
  void AddVertex(const COORD3& position, const Colour& colour) { AppendVertex(position, colour, nullptr); }

 private:
  QelGLInternal::EmbeddedGeoPrim<5> m_geoPrim = {};
};

class DrawTextured : public QelGLInternal::SingleDrawer {
 public:
  // Triangle strips until Begin says otherwise.
  DrawTextured();
  bool Init();
  void AddVertex(const COORD3& position, const Colour& colour, const COORD2& uv) {
    AppendVertex(position, colour, &uv);
  }
  // As InternalFlush, then the texture of the following draws.
  void SetTexture(TAR* texture);

 private:
  QelGLInternal::EmbeddedGeoPrim<7> m_geoPrim = {};
};

}  // namespace QelGL
