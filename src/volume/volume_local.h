#pragma once
// Vector helpers shared by the volume tests.

#include <cmath>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace vol {

inline CVector3 Add(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector3 Mul(const CVector3& a, float s) { return CVector3(a.x * s, a.y * s, a.z * s); }
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A zero vector stays zero.
inline CVector3 Normalized(const CVector3& v) {
  float len = v.Length();
  return len == 0.0f ? v : Mul(v, 1.0f / len);
}
// 0 for zero and denormal values, else +-1.
inline float Sgn(float x) {
  if (std::fpclassify(x) == FP_ZERO || std::fpclassify(x) == FP_SUBNORMAL) return 0.0f;
  return x > 0.0f ? 1.0f : -1.0f;
}
// v taken through m as a point (row 3 added).
inline CVector3 TransformPoint(const CVector3& v, const CMatrix& m) {
  float out[3];
  MATRIX4_vect3mult3(&v.x, m.m, out);
  return CVector3(out[0], out[1], out[2]);
}
inline float Comp(const CVector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace vol
