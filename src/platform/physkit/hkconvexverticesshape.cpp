/*
 * Turns strided float vertices into a Bullet convex hull shape and, separately, into the plane
 * equations of their hull. Both paths take their input through readVertices, which copies the
 * finite points, so neither needs the caller's array once it returns. The planes given to the
 * constructor are stored as they come and are not compared with the vertices.
 */
#include "platform/physkit/hkconvexverticesshape.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cstring>

#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;

namespace {

// The finite vertices among the strided ones.
std::vector<btVector3> readVertices(const hkStridedVertices& in) {
  std::vector<btVector3> out;
  // A stride under 12 bytes would make neighbouring vertices share floats. A count of zero or less
  // gives an empty result without a message.
  if (!in.m_vertices || in.m_numVertices <= 0 || in.m_striding < 12) {
    if (in.m_numVertices > 0) debugPrint("physkit: convex vertices refused: null or stride %d\n", in.m_striding);
    return out;
  }
  const auto* base = reinterpret_cast<const uint8_t*>(in.m_vertices);
  for (int i = 0; i < in.m_numVertices; ++i) {
    float v[3];
    // Copied by bytes because a free stride may leave the floats unaligned.
    std::memcpy(v, base + size_t(i) * size_t(in.m_striding), sizeof v);
    if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) {
      out.emplace_back(v[0], v[1], v[2]);
    } else {
      debugPrint("physkit: convex vertex %d is not finite; left out\n", i);
    }
  }
  return out;
}

}  // namespace

void hkGeometryUtil::computePlanesFromVertices(const hkStridedVertices& vertices, hkArray<hkVector4>& planes) {
  planes.clear();
  std::vector<btVector3> points = readVertices(vertices);
  if (points.size() < 4) {
    debugPrint("physkit: %zu vertices make no solid hull\n", points.size());
    return;
  }
  btConvexHullComputer hull;
  // The two zeros turn off shrinking, so the faces pass through the given points.
  hull.compute(points[0].m_floats, sizeof(btVector3), static_cast<int>(points.size()), 0.0f, 0.0f);
  btVector3 centre(0, 0, 0);
  for (int i = 0; i < hull.vertices.size(); ++i) centre += hull.vertices[i];
  if (hull.vertices.size() > 0) centre /= btScalar(hull.vertices.size());

  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* e0 = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e1 = e0->getNextEdgeOfFace();
    const btConvexHullComputer::Edge* e2 = e1->getNextEdgeOfFace();
    const btVector3& a = hull.vertices[e0->getSourceVertex()];
    btVector3 normal = (hull.vertices[e1->getSourceVertex()] - a).cross(hull.vertices[e2->getSourceVertex()] - a);
    // The first three corners lie almost on a line, so their cross product gives no dependable
    // direction.
    if (normal.length2() < 1e-12f) continue;
    normal.normalize();
    // The mean of the hull's vertices lies inside it, so a normal that points towards it is turned
    // round; the winding of the face does not matter.
    if (normal.dot(centre - a) > 0) normal = -normal;  // outwards
    hkVector4 plane = fromBt(normal);
    // For a face at x = 2 with normal (1, 0, 0) this gives w = -2, and the origin, which is
    // inside, evaluates to -2.
    plane(3) = -normal.dot(a);
    planes.pushBack(plane);
  }
  if (planes.isEmpty()) debugPrint("physkit: the vertices are flat and make no solid hull\n");
}

hkConvexVerticesShape::hkConvexVerticesShape(const hkStridedVertices& vertices, const hkArray<hkVector4>& planes,
                                             hkReal radius)
    : hkShape(HK_SHAPE_CONVEX_VERTICES), m_planes(planes) {
  std::vector<btVector3> points = readVertices(vertices);
  auto* hull = new btConvexHullShape();
  for (const btVector3& p : points) {
    // The false puts off the bounding box update, which is then done once after the last point.
    hull->addPoint(p, false);
    m_vertices.pushBack(fromBt(p));
  }
  if (points.empty()) {
    // Something must stand for the shape; a point keeps the body usable and tiny.
    debugPrint("physkit: convex vertices shape without vertices is a point\n");
    hull->addPoint(btVector3(0, 0, 0), false);
  }
  // The box is cached with the margin of the moment, so the margin comes first.
  hull->setMargin(std::isfinite(radius) && radius > 0.0f ? radius : 0.0f);
  hull->recalcLocalAabb();
  m_impl = new physkit::OwnedShapeImpl(this, hull);
}
