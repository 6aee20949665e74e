/*
 * Measures, rescales, blends and rotates vectors in place, taking distances and lengths as the
 * root of a squared sum.
 */
#include "corelib/math_vector.h"

#include <cmath>

float CVector2::DistanceSquared(const CVector2& v) const {
  const float dx = x - v.x, dy = y - v.y;
  return dx * dx + dy * dy;
}

float CVector2::Distance(const CVector2& v) const { return std::sqrt(DistanceSquared(v)); }

float CVector2::Length() const { return std::sqrt(Dot(*this)); }

void CVector2::SetLength(float length) {
  const float current = Length();
  // Guards the division below; otherwise (3, 4) set to length 10 has current 5 and is scaled by 2
  // to (6, 8).
  if (current == 0.0f) return;
  Scale(*this, length / current);
}

void CVector2::Lerp(const CVector2& a, const CVector2& b, float t) {
  // Each component reads only its own inputs, so this may be a or b.
  x = b.x + (a.x - b.x) * t;
  y = b.y + (a.y - b.y) * t;
}

float CVector3::DistanceSquared(const CVector3& v) const {
  const float dx = x - v.x, dy = y - v.y, dz = z - v.z;
  return dx * dx + dy * dy + dz * dz;
}

float CVector3::Distance(const CVector3& v) const { return std::sqrt(DistanceSquared(v)); }

float CVector3::DistanceSquaredXY(const CVector3& v) const {
  const float dx = x - v.x, dy = y - v.y;
  return dx * dx + dy * dy;
}

float CVector3::DistanceXY(const CVector3& v) const { return std::sqrt(DistanceSquaredXY(v)); }

float CVector3::Length() const { return std::sqrt(Dot(*this)); }

void CVector3::SetLength(float length) {
  const float current = Length();
  if (current == 0.0f) return;
  Scale(*this, length / current);
}

CVector3 Unit(const CVector3& v) {
  CVector3 u = v;
  u.SetLength(1.0f);
  return u;
}

void CVector3::RotateAboutX(float a) {
  const float s = std::sin(a), c = std::cos(a);
  // Held in ny because the z line still needs the old y; a positive quarter turn takes +Y to +Z.
  const float ny = y * c - z * s;
  z = y * s + z * c;
  y = ny;
}

void CVector3::RotateAboutY(float a) {
  const float s = std::sin(a), c = std::cos(a);
  // The z line needs the old x; here a positive quarter turn takes +Z to +X.
  const float nx = x * c + z * s;
  z = z * c - x * s;
  x = nx;
}

void CVector3::RotateAboutZ(float a) {
  const float s = std::sin(a), c = std::cos(a);
  // A positive quarter turn takes +X to +Y.
  const float nx = x * c - y * s;
  y = x * s + y * c;
  x = nx;
}
