#include "corelib/math_fun.h"

#include <cmath>

float MathFunAtan2F(float a, float b) {
  if (b > 0.0f) return std::atan(-a / b);
  if (b < 0.0f) return (a >= 0.0f ? -kMathFunPi : kMathFunPi) - std::atan(a / b);
  return a <= 0.0f ? kMathFunHalfPi : -kMathFunHalfPi;
}

float MathFunNormalizeAngleNegativePiToPi(float a) {
  constexpr float kPi = 3.1415927f;
  // Whole turns are taken off first (truncated, so the sign of `a` is kept), then at most
  // one more turn brings it into range.
  const float turns = std::trunc(a * 0.15915494f);
  a -= 2.0f * turns * kPi;
  if (a > kPi) return a - 2.0f * kPi;
  if (a < -kPi) return a + 2.0f * kPi;
  return a;
}

void MathFunRotateAboutY(float& x, float& z, float a) {
  const float s = std::sin(a), c = std::cos(a);
  const float nx = x * c + z * s;
  z = z * c - x * s;
  x = nx;
}

int32_t MathRadiansToAngle(float radians) {
  const float units = radians * 2670176.8f;  // 2^24 / 2pi
  if (!(units > -2147483904.0f && units < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(units);
}

void MathSinCos(int32_t angle, float* sinOut, float* cosOut) {
  constexpr float kRadiansPerUnit = 6.28318530718f / 16777216.0f;
  const float radians = static_cast<float>(angle) * kRadiansPerUnit;
  *sinOut = std::sin(radians);
  *cosOut = std::cos(radians);
}

float MathTanf(float a) { return std::tan(a); }

float MathArcCosf(float a) { return std::acos(a); }
