#pragma once
// Vector helpers shared by the volume tests.

#include <cmath>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace vol {

inline CVector3 Add(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector3 Mul(const CVector3& a, float s) { return CVector3(a.x * s, a.y * s, a.z * s); }
// 0 for zero and denormal values, else +-1.
inline float Sgn(float x) {
  if (std::fpclassify(x) == FP_ZERO || std::fpclassify(x) == FP_SUBNORMAL) return 0.0f;
  return x > 0.0f ? 1.0f : -1.0f;
}
inline float Comp(const CVector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace vol
