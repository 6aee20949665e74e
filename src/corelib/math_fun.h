#pragma once
// Loose maths helpers and the integer angle: 2^24 units per turn, the unit the matrix
// builders turn their radians into before taking sine and cosine.

#include <cstdint>

// The single-precision pi (bits 0x40490FDC) and pi/2 (bits 0x3FC90FDC) that MathFunAtan2F
// answers with; one ulp above the nearest floats.
inline constexpr float kMathFunPi = 3.14159298f;
inline constexpr float kMathFunHalfPi = 1.57079649f;

// atan2(-a, b) built on atanf; (0, 0) gives pi/2.
float MathFunAtan2F(float a, float b);
// Wraps `a` into [-pi, pi].
float MathFunNormalizeAngleNegativePiToPi(float a);
inline bool MathFunCloseToZero(float a, float tolerance) { return a <= tolerance && a >= -tolerance; }
// lo when v < lo, else v when v <= hi, else hi (lo wins when lo > hi and v < lo).
inline float MathFunClamp(float v, float lo, float hi) { return v < lo ? lo : (v <= hi ? v : hi); }
inline int MathFunClamp(int v, int lo, int hi) { return v < lo ? lo : (v <= hi ? v : hi); }

// The smaller and the larger of two values. Ties and unordered pairs (a NaN) give the first
// argument, so a running minimum or maximum keeps its first value.
template <class T>
T min(T a, T b);
template <class T>
T max(T a, T b);
template <>
inline float min<float>(float a, float b) {
  return b < a ? b : a;
}
template <>
inline float max<float>(float a, float b) {
  return b > a ? b : a;
}
// Rotates the pair (x, z) in place by `a` radians about the Y axis.
void MathFunRotateAboutY(float& x, float& z, float a);

// Radians to the integer angle: times 2^24 / 2pi, truncated toward zero. Values that do
// not fit (and NaN) give INT32_MIN, as the processor's conversion does.
int32_t MathRadiansToAngle(float radians);
// Sine and cosine of an integer angle.
void MathSinCos(int32_t angle, float* sinOut, float* cosOut);
float MathTanf(float a);
float MathArcCosf(float a);
// The table-free build needs no set-up; kept for the start-up sequence.
inline void MathLLAngleInit() {}
