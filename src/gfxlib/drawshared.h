// The cheapest immediate drawers: vertices go into one buffer shared by every drawer of the
// class and straight into the graphics command stream, as floats, at End. Each drawer must End
// before another drawer of the same class adds vertices.
#pragma once

#include <cstdint>

#include "corelib/coords.h"
#include "gfxlib/geoprimstate.h"

namespace QelGL {

class TAR;

// A vertex of the shared Gouraud buffer; the colour is 0xRRGGBBAA.
struct GouraudVertex {
  float x, y, z;
  unsigned int colour;
};
static_assert(sizeof(GouraudVertex) == 16);

// A vertex of the shared textured buffer; the colour is 0xRRGGBBAA.
struct TexturedVertex {
  float x, y, z;
  float u, v;
  unsigned int colour;
};
static_assert(sizeof(TexturedVertex) == 24);

inline constexpr int kSharedVertices = 200;

class DrawGouraudShared {
 public:
  // Default state, identity model matrix, an empty buffer; the primitive type is points until set.
  DrawGouraudShared();

  void SetState(const GeoPrimState& state) { m_state = state; }
  GeoPrimState& GetState() { return m_state; }
  void SetModelMatrix(const MATRIX4& matrix) { m_modelMatrix = matrix; }
  // A GX primitive code; set before End.
  void SetPrimitiveType(uint32_t type) { m_primitiveType = type; }

  // Past the buffer's 200 vertices a vertex is dropped.
  void AddVertex(float x, float y, float z, unsigned int colour) {
    if (m_write < m_vbuffer + kSharedVertices) *m_write++ = {x, y, z, colour};
  }
  void AddVertex(const GouraudVertex& vertex) { AddVertex(vertex.x, vertex.y, vertex.z, vertex.colour); }
  int GetVertexCount() const { return static_cast<int>(m_write - m_vbuffer); }

  // Draws the vertices and empties the buffer; nothing at all when it is empty.
  void End();

  static GouraudVertex m_vbuffer[kSharedVertices];

 private:
  uint32_t m_primitiveType;
  MATRIX4 m_modelMatrix;
  GeoPrimState m_state;
  GouraudVertex* m_write;
};

class DrawTexturedShared {
 public:
  // As DrawGouraudShared; no texture until SetTexture.
  DrawTexturedShared();

  void SetState(const GeoPrimState& state) { m_state = state; }
  GeoPrimState& GetState() { return m_state; }
  void SetModelMatrix(const MATRIX4& matrix) { m_modelMatrix = matrix; }
  void SetPrimitiveType(uint32_t type) { m_primitiveType = type; }
  // Must be set before End: without a texture End draws nothing (reported).
  void SetTexture(TAR* texture) { m_texture = texture; }

  void AddVertex(float x, float y, float z, float u, float v, unsigned int colour) {
    if (m_write < m_vbuffer + kSharedVertices) *m_write++ = {x, y, z, u, v, colour};
  }
  int GetVertexCount() const { return static_cast<int>(m_write - m_vbuffer); }

  void End();

  static TexturedVertex m_vbuffer[kSharedVertices];

 private:
  uint32_t m_primitiveType;
  MATRIX4 m_modelMatrix;
  TAR* m_texture = nullptr;
  GeoPrimState m_state;
  TexturedVertex* m_write;
};

}  // namespace QelGL
