#pragma once
// Headings on the ground plane (the X-Y plane, Z up): heading 0 faces +Y and grows towards -X,
// so heading h faces (-sin h, cos h). Radians are kept in [0, 2 pi).

#include "corelib/math_vector.h"

namespace UTIL {

// Exactly the float values the planners were tuned with.
inline constexpr float kRadiansToDegrees = 57.295776f;    // 0x42652EE0
inline constexpr float kDegreesToRadians = 0.017453294f;  // 0x3C8EFA36
inline constexpr float kTwoPi = 6.2831855f;               // 0x40C90FDB
inline constexpr float kPi = 3.1415927f;                  // 0x40490FDB

float ConvertRadiansToDegrees(float radians);
float ConvertDegreesToRadians(float degrees);
// The heading v faces, in degrees [0, 360). A zero v is used as it is, which gives 90.
void ConvertVectorToOrientation(const CVector2& v, float* degrees);
void ConvertVectorToOrientationRadians(const CVector2& v, float* radians);
void ConvertOrientationToVectorRadians(float heading, CVector2& out);
// a - trunc(a / b) * b, the quotient cut to a 32-bit integer (saturated for quotients beyond it).
float OurFmod(float a, float b);
// Any heading into [0, 2 pi).
float ForceOrientationWithinRangeRadians(float heading);
// The turn from one heading to another, in (-pi, pi]; positive turns left.
void GetDirectedChangeInOrientationRadians(float from, float to, float* out);

}  // namespace UTIL
