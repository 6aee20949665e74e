/*
 * Converts between ground-plane vectors and headings and wraps headings into one turn. The radian
 * form of the vector conversion goes through degrees, and the directed change wraps both headings
 * before subtracting them.
 */
#include "anim/control/util.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace UTIL {

float ConvertRadiansToDegrees(float radians) { return radians * kRadiansToDegrees; }
float ConvertDegreesToRadians(float degrees) { return degrees * kDegreesToRadians; }

void ConvertVectorToOrientation(const CVector2& v, float* degrees) {
  CVector2 unit = v;
  const float length = std::sqrt(v.Dot(v));
  if (length > 0.0f) unit.Scale(v, 1.0f / length);
  // acos is only defined on [-1, 1]; rounding can leave a unit component just outside.
  const float cosine = std::fmin(1.0f, std::fmax(-1.0f, unit.y));
  float a = ConvertRadiansToDegrees(std::acos(cosine));
  // acos covers only half the circle, so the sign of x picks the side: (-1, 0) gives 90 and (1, 0)
  // gives 270.
  if (unit.x > 0.0f) a = 360.0f - a;
  // Facing +Y with a tiny positive x can round to 360, which lies outside the range.
  if (a == 360.0f) a = 0.0f;
  *degrees = a;
}

void ConvertVectorToOrientationRadians(const CVector2& v, float* radians) {
  float degrees = 0.0f;
  ConvertVectorToOrientation(v, &degrees);
  *radians = ConvertDegreesToRadians(degrees);
}

void ConvertOrientationToVectorRadians(float heading, CVector2& out) {
  out = CVector2(-std::sin(heading), std::cos(heading));
}

float OurFmod(float a, float b) {
  const float quotient = a / b;
  // Converting a float outside the integer's range (or NaN) is undefined: hold it at the ends.
  int32_t whole = 0;
  // This is the largest float below 2^31, so smaller quotients convert without overflow.
  if (quotient >= 2147483520.0f) {
    whole = std::numeric_limits<int32_t>::max();
  } else if (quotient <= -2147483648.0f) {
    whole = std::numeric_limits<int32_t>::min();
  } else if (quotient == quotient) {
    whole = static_cast<int32_t>(quotient);
  }
  return a - static_cast<float>(whole) * b;
}

float ForceOrientationWithinRangeRadians(float heading) {
  if (heading >= 0.0f) return OurFmod(heading, kTwoPi);
  // A heading of -1 stays -1 after OurFmod and becomes about 5.283.
  const float wrapped = OurFmod(heading, kTwoPi) + kTwoPi;
  // A tiny negative heading can round up to a full turn, which counts as 0.
  return wrapped < kTwoPi ? wrapped : 0.0f;
}

void GetDirectedChangeInOrientationRadians(float from, float to, float* out) {
  // From 6.0 to 0.2 the difference is -5.8, and adding a turn gives about 0.483, a short left
  // turn.
  float d = ForceOrientationWithinRangeRadians(to) - ForceOrientationWithinRangeRadians(from);
  if (d < 0.0f) d += kTwoPi;
  if (d > kPi) d -= kTwoPi;
  *out = d;
}

}  // namespace UTIL
