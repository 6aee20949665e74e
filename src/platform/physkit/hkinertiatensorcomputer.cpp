// Mass properties of a shape's volume filled evenly: volume, centre of mass, and the inertia
// tensor per unit mass about that centre.
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/physkit/hkconvexverticesshape.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/physkit_local.h"

namespace {

// Indexed as row, then column, and zero until filled.
struct Mat3 {
  double m[3][3] = {};
  static Mat3 diagonal(double a, double b, double c) {
    Mat3 r;
    r.m[0][0] = a;
    r.m[1][1] = b;
    r.m[2][2] = c;
    return r;
  }
};

struct Vec3 {
  double x[3] = {};
};

Vec3 vec(const hkVector4& v) { return Vec3{{v(0), v(1), v(2)}}; }

// A volume of 0 means that no mass properties were found: of() then falls back to a box for a
// hull, and ofList gives such a child no weight.
struct MassProperties {
  double m_volume = 0.0;
  Vec3 m_centre;
  Mat3 m_inertia;  // per unit mass, about the centre
};

// I' = R I R^T for a rotation R given as the kit's columns.
Mat3 rotated(const Mat3& in, const hkRotation& r) {
  Mat3 out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) sum += r.getColumn(a)(i) * in.m[a][b] * r.getColumn(b)(j);
      }
      out.m[i][j] = sum;
    }
  }
  return out;
}

// The inertia per unit mass of a point mass at offset d: |d|^2 I - d d^T.
Mat3 pointInertia(const Vec3& d) {
  // For d = (0, 0, 2) the result is diagonal (4, 4, 0): a point on the z axis adds nothing about
  // z.
  double d2 = d.x[0] * d.x[0] + d.x[1] * d.x[1] + d.x[2] * d.x[2];
  Mat3 out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = (i == j ? d2 : 0.0) - d.x[i] * d.x[j];
  }
  return out;
}

// A rotation whose third column is the unit axis.
hkRotation frameAlong(const hkVector4& axis) {
  // The helper must not be nearly parallel to the axis, or the cross product would vanish. An axis
  // of (1, 0, 0) therefore takes y as its helper.
  hkVector4 other = std::fabs(axis(0)) < 0.9f ? hkVector4(1, 0, 0) : hkVector4(0, 1, 0);
  hkVector4 u;
  u.setCross(other, axis);
  u.normalize3();
  hkVector4 v;
  v.setCross(axis, u);
  hkRotation r;
  r.setCols(u, v, axis);
  return r;
}

// A box of 2 x 4 x 6 has volume 48 and, about x, (16 + 36) / 12 = 4.33 per unit mass.
MassProperties ofBox(const hkVector4& lo, const hkVector4& hi) {
  MassProperties p;
  double a = hi(0) - lo(0), b = hi(1) - lo(1), c = hi(2) - lo(2);
  p.m_volume = a * b * c;
  for (int i = 0; i < 3; ++i) p.m_centre.x[i] = 0.5 * (lo(i) + hi(i));
  p.m_inertia = Mat3::diagonal((b * b + c * c) / 12.0, (a * a + c * c) / 12.0, (a * a + b * b) / 12.0);
  return p;
}

MassProperties ofSphere(double r) {
  MassProperties p;
  p.m_volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
  double i = 0.4 * r * r;
  p.m_inertia = Mat3::diagonal(i, i, i);
  return p;
}

// Adds a cylinder and two half balls, worked out with the axis along z and then turned onto the
// real axis.
MassProperties ofCapsule(const hkCapsuleShape& capsule) {
  hkVector4 a = capsule.getVertex(0), b = capsule.getVertex(1);
  hkVector4 axis;
  axis.setSub4(b, a);
  double length = axis.length3();
  double r = capsule.getRadius();
  MassProperties p = ofSphere(r);
  hkVector4 mid;
  mid.setInterpolate4(a, b, 0.5f);
  p.m_centre = vec(mid);
  // Ends that coincide leave a plain ball. Leaving here also keeps a zero axis away from
  // frameAlong, which needs a unit vector.
  if (length <= 0.0) return p;
  axis.normalize3();
  double cylinder = std::numbers::pi * r * r * length;
  double sphere = p.m_volume;
  double along = cylinder * r * r / 2.0 + sphere * 0.4 * r * r;
  // The centre of a half ball lies 3r/8 beyond the cylinder's end. Moving its inertia from there
  // to the capsule's middle leaves 0.4 r^2 + L^2/4 + 3rL/8. With r = 1 and L = 2 that is 0.4 + 1 +
  // 0.75 = 2.15.
  double across = cylinder * (3.0 * r * r + length * length) / 12.0 +
                  sphere * (0.4 * r * r + length * length / 4.0 + 3.0 * r * length / 8.0);
  // The ball's own volume was saved in sphere before this overwrites it. Both sums are weighted by
  // volume, so dividing by the total makes them per unit mass.
  p.m_volume = cylinder + sphere;
  p.m_inertia = rotated(Mat3::diagonal(across / p.m_volume, across / p.m_volume, along / p.m_volume), frameAlong(axis));
  return p;
}

// The hull's faces as triangles fanned from each face's first vertex, each a tetrahedron with
// the origin; signed volumes make the origin's place irrelevant.
MassProperties ofHull(const hkArray<hkVector4>& vertices) {
  std::vector<float> points;
  for (const hkVector4& v : vertices) points.insert(points.end(), {v(0), v(1), v(2)});
  btConvexHullComputer hull;
  MassProperties p;
  // Fewer than four points enclose nothing; the zero volume returned sends of() to the bounding
  // box.
  if (vertices.getSize() < 4) return p;
  hull.compute(points.data(), 3 * sizeof(float), vertices.getSize(), 0.0f, 0.0f);
  if (hull.faces.size() < 4) return p;
  double volume = 0.0;
  double first[3] = {};
  double second[3][3] = {};  // integral of x_i x_j over the volume
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    btVector3 v0 = hull.vertices[start->getSourceVertex()];
    const btConvexHullComputer::Edge* e = start->getNextEdgeOfFace();
    // Walks the face from its second edge until an edge leads back to the start. A face 0, 1, 2, 3
    // gives the triangles 0-1-2 and 0-2-3.
    while (e->getTargetVertex() != start->getSourceVertex()) {
      btVector3 v1 = hull.vertices[e->getSourceVertex()];
      btVector3 v2 = hull.vertices[e->getTargetVertex()];
      double det = v0.dot(v1.cross(v2));
      volume += det / 6.0;
      // A tetrahedron's centroid is the mean of its four corners, one of them the origin, so its
      // volume det / 6 times a quarter of the sum gives det / 24.
      for (int i = 0; i < 3; ++i) first[i] += det / 24.0 * (v0[i] + v1[i] + v2[i]);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          double sum = 2.0 * (v0[i] * v0[j] + v1[i] * v1[j] + v2[i] * v2[j]) + v0[i] * v1[j] + v1[i] * v0[j] +
                       v0[i] * v2[j] + v2[i] * v0[j] + v1[i] * v2[j] + v2[i] * v1[j];
          // The exact integral of x_i x_j over a tetrahedron with one corner at the origin, where
          // det is six times its signed volume.
          second[i][j] += det / 120.0 * sum;
        }
      }
      e = e->getNextEdgeOfFace();
    }
  }
  // A nearly flat hull would make the divisions below blow up; p still has volume 0 here.
  if (std::fabs(volume) < 1e-12) return p;
  // Faces wound the other way give everything negated.
  double sign = volume < 0.0 ? -1.0 : 1.0;
  p.m_volume = sign * volume;
  for (int i = 0; i < 3; ++i) p.m_centre.x[i] = sign * first[i] / p.m_volume;
  Mat3 covariance;
  for (int i = 0; i < 3; ++i) {
    // Second moments about the origin become moments about the centre of mass by taking away the
    // product of the centre's coordinates.
    for (int j = 0; j < 3; ++j)
      covariance.m[i][j] = sign * second[i][j] / p.m_volume - p.m_centre.x[i] * p.m_centre.x[j];
  }
  double trace = covariance.m[0][0] + covariance.m[1][1] + covariance.m[2][2];
  for (int i = 0; i < 3; ++i) {
    // Inertia is the trace on the diagonal minus the covariance: about x this leaves the y and z
    // spreads added together.
    for (int j = 0; j < 3; ++j) p.m_inertia.m[i][j] = (i == j ? trace : 0.0) - covariance.m[i][j];
  }
  return p;
}

// Declared early because transform and list shapes call back into it for their children.
MassProperties of(const hkShape* shape);

MassProperties ofTransformed(const hkShape* child, const hkTransform& t) {
  MassProperties p = of(child);
  hkVector4 c(static_cast<hkReal>(p.m_centre.x[0]), static_cast<hkReal>(p.m_centre.x[1]),
              static_cast<hkReal>(p.m_centre.x[2]));
  // The centre is both turned and moved, but the inertia is taken about that centre, so the
  // rotation alone affects it.
  p.m_centre = vec(t.transformPoint(c));
  p.m_inertia = rotated(p.m_inertia, t.getRotation());
  return p;
}

// The children together, each moved to the common centre (parallel axes).
MassProperties ofList(const hkListShape& list) {
  std::vector<MassProperties> parts;
  MassProperties p;
  for (int i = 0; i < list.getNumChildShapes(); ++i) {
    parts.push_back(of(list.getChildShape(static_cast<hkShapeKey>(i))));
    // Volumes are simply added, so space shared by overlapping children counts once for each of
    // them.
    p.m_volume += parts.back().m_volume;
    for (int k = 0; k < 3; ++k) p.m_centre.x[k] += parts.back().m_volume * parts.back().m_centre.x[k];
  }
  // Without volume there are no weights to divide by, so the result is the empty one.
  if (p.m_volume <= 0.0) return MassProperties();
  for (int k = 0; k < 3; ++k) p.m_centre.x[k] /= p.m_volume;
  for (const MassProperties& part : parts) {
    Vec3 d;
    for (int k = 0; k < 3; ++k) d.x[k] = part.m_centre.x[k] - p.m_centre.x[k];
    Mat3 shift = pointInertia(d);
    // Equal density makes a child's share of the mass its share of the volume. Two unit balls at x
    // = -3 and x = 3 weigh 0.5 each and are shifted by diagonal (0, 9, 9), giving (0.4, 9.4, 9.4)
    // in total.
    double weight = part.m_volume / p.m_volume;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) p.m_inertia.m[i][j] += weight * (part.m_inertia.m[i][j] + shift.m[i][j]);
    }
  }
  return p;
}

MassProperties of(const hkShape* shape) {
  if (!shape) return MassProperties();
  switch (shape->getType()) {
    case HK_SHAPE_SPHERE:
      return ofSphere(static_cast<const hkSphereShape*>(shape)->getRadius());
    case HK_SHAPE_BOX: {
      hkVector4 half = static_cast<const hkBoxShape*>(shape)->getHalfExtents();
      hkVector4 lo;
      lo.setNeg4(half);
      return ofBox(lo, half);
    }
    case HK_SHAPE_CAPSULE:
      return ofCapsule(*static_cast<const hkCapsuleShape*>(shape));
    case HK_SHAPE_CONVEX_VERTICES: {
      MassProperties p = ofHull(static_cast<const hkConvexVerticesShape*>(shape)->getVertices());
      // A hull without volume leaves the switch and is measured by its bounding box instead.
      if (p.m_volume > 0.0) return p;
      break;
    }
    case HK_SHAPE_TRANSFORM: {
      auto* t = static_cast<const hkTransformShape*>(shape);
      return ofTransformed(t->getChildShape(), t->getTransform());
    }
    case HK_SHAPE_LIST:
      return ofList(*static_cast<const hkListShape*>(shape));
    default:
      break;
  }
  // Shapes without a formula of their own are treated as a solid box filling their bounds, with no
  // added tolerance.
  hkAabb box;
  shape->getAabb(hkTransform::getIdentity(), 0.0f, box);
  return ofBox(box.m_min, box.m_max);
}

}  // namespace

// Refused input leaves info untouched. Otherwise the mass, centre and tensor are overwritten, the
// tensor being the per-unit-mass inertia times the mass.
void hkInertiaTensorComputer::setShapeVolumeMassProperties(const hkShape* shape, hkReal mass, hkRigidBodyCinfo& info) {
  if (!shape || !std::isfinite(mass) || mass <= 0.0f) {
    physkit::debugPrint("physkit: mass properties need a shape and a positive finite mass\n");
    return;
  }
  MassProperties p = of(shape);
  info.m_mass = mass;
  info.m_centerOfMass.set(static_cast<hkReal>(p.m_centre.x[0]), static_cast<hkReal>(p.m_centre.x[1]),
                          static_cast<hkReal>(p.m_centre.x[2]));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) info.m_inertiaTensor(i, j) = static_cast<hkReal>(mass * p.m_inertia.m[i][j]);
  }
}
