// Small vector arithmetic as values: sums, products, the cross product and matrix transforms of
// row vectors. The renderer's effects (particles, decals, shadows), the level scripts and the
// overhead map share it.
#pragma once

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace psmath {

inline CVector3 Add(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector3 Scale(const CVector3& a, float s) { return CVector3(a.x * s, a.y * s, a.z * s); }
inline CVector3 Mul(const CVector3& a, const CVector3& b) { return CVector3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// a + (b - a) x r per axis, each axis with its own r.
inline CVector3 Lerp3(const CVector3& a, const CVector3& b, float rx, float ry, float rz) {
  return CVector3(a.x + (b.x - a.x) * rx, a.y + (b.y - a.y) * ry, a.z + (b.z - a.z) * rz);
}
inline CVector3 Row(const CMatrix& m, int row) { return CVector3(m.m[row][0], m.m[row][1], m.m[row][2]); }
// v x m for a point (the matrix's position added).
inline CVector3 TransformPoint(const CVector3& v, const CMatrix& m) {
  return CVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]);
}
// v x m for a direction (rotation and scale only).
inline CVector3 TransformVector(const CVector3& v, const CMatrix& m) {
  return CVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

}  // namespace psmath
