// Small vector arithmetic as values: sums, products and per-axis blends of row vectors. The
// renderer's effects (particles, decals, shadows), the level scripts and the overhead map share
// it; cross products and matrix transforms are corelib's.
#pragma once

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace psmath {

inline CVector3 Add(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector3 Scale(const CVector3& a, float s) { return CVector3(a.x * s, a.y * s, a.z * s); }
inline CVector3 Mul(const CVector3& a, const CVector3& b) { return CVector3(a.x * b.x, a.y * b.y, a.z * b.z); }
// a + (b - a) x r per axis, each axis with its own r.
inline CVector3 Lerp3(const CVector3& a, const CVector3& b, float rx, float ry, float rz) {
  return CVector3(a.x + (b.x - a.x) * rx, a.y + (b.y - a.y) * ry, a.z + (b.z - a.z) * rz);
}

}  // namespace psmath
