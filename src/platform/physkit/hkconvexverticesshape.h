// Convex hulls given by their vertices, and the plane equations of such a hull.
#pragma once

#include "platform/physkit/hkshape.h"

// Vertices of three floats each, m_striding bytes apart (16 for hkVector4 arrays).
struct hkStridedVertices {
  const float* m_vertices = nullptr;
  int m_numVertices = 0;
  int m_striding = 16;
};

class hkGeometryUtil {
 public:
  // The faces of the vertices' convex hull as planes (normal xyz outwards, w = -distance from
  // the origin), so inside points give normal . p + w <= 0. Fewer than four vertices that are
  // finite and not flat give no planes (debug print).
  static void computePlanesFromVertices(const hkStridedVertices& vertices, hkArray<hkVector4>& planes);
};

// The convex hull of the vertices, grown by the radius. The planes are kept for the program's
// own use; collisions use the vertices. Vertices that are not finite are left out.
class hkConvexVerticesShape : public hkShape {
 public:
  hkConvexVerticesShape(const hkStridedVertices& vertices, const hkArray<hkVector4>& planes, hkReal radius = 0.05f);

  int getNumVertices() const { return m_vertices.getSize(); }
  const hkArray<hkVector4>& getVertices() const { return m_vertices; }
  const hkArray<hkVector4>& getPlaneEquations() const { return m_planes; }

 private:
  hkArray<hkVector4> m_vertices;
  hkArray<hkVector4> m_planes;
};
