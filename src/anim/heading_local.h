#pragma once
// The ground-plane heading conversions of anim/control/util.h as values, for this module's paths,
// clips and tasks.

#include "anim/control/util.h"
#include "corelib/math_vector.h"

inline constexpr float kHalfPi = 1.5707964f;

// The unit vector a heading faces.
inline CVector2 HeadingVector(float heading) {
  CVector2 v;
  UTIL::ConvertOrientationToVectorRadians(heading, v);
  return v;
}

// The heading a vector faces, radians.
inline float HeadingOf(const CVector2& v) {
  float heading = 0.0f;
  UTIL::ConvertVectorToOrientationRadians(v, &heading);
  return heading;
}

// The turn from one heading to another, in (-pi, pi]; positive turns left.
inline float Directed(float from, float to) {
  float change = 0.0f;
  UTIL::GetDirectedChangeInOrientationRadians(from, to, &change);
  return change;
}
