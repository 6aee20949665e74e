/*
 * Carries a plane through a matrix by moving one of its points and its normal separately, and
 * scales a normal to unit length.
 */
#include "corelib/math_plane.h"

void CPlane::Transform(const CMatrix& m) {
  const auto& r = m.m;
  // This point lies on the plane only for a unit normal. With (0, 0, 1), distance 2 and a move up
  // by 3, the new distance is 5.
  const CVector3 p(normal.x * distance, normal.y * distance, normal.z * distance);
  const CVector3 point(p.x * r[0][0] + p.y * r[1][0] + p.z * r[2][0] + r[3][0],
                       p.x * r[0][1] + p.y * r[1][1] + p.z * r[2][1] + r[3][1],
                       p.x * r[0][2] + p.y * r[1][2] + p.z * r[2][2] + r[3][2]);
  const CVector3 n(normal.x * r[0][0] + normal.y * r[1][0] + normal.z * r[2][0],
                   normal.x * r[0][1] + normal.y * r[1][1] + normal.z * r[2][1],
                   normal.x * r[0][2] + normal.y * r[1][2] + normal.z * r[2][2]);
  normal = n;
  distance = n.Dot(point);
}

void CPlane::Normalize() {
  const float len = normal.Length();
  if (len != 0.0f) normal.Scale(normal, 1.0f / len);
  distance /= normal.Dot(normal);
}
