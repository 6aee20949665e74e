#pragma once
// The small vector sums and angle constants the weapons and their bullets work with.

#include "corelib/math_vector.h"

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;

inline CVector3 Sum(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector3 Diff(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector3 Scaled(const CVector3& v, float s) { return CVector3(v.x * s, v.y * s, v.z * s); }
