/*
 * Treats a segment as start + t * (end - start) and solves for t to find a crossing or the nearest
 * point.
 */
#include "corelib/math_line2.h"

bool CLine2::Intersect(const CLine2& other, float margin, CVector2* out) const {
  CVector2 dA, dB, ab;
  dA.Sub(end, start);
  dB.Sub(other.end, other.start);
  ab.Sub(other.start, start);
  const float cross = dA.x * dB.y - dB.x * dA.y;
  if (cross == 0.0f) return false;
  // For (0,0)-(4,0) against (1,-1)-(1,1), cross is 8, t is 0.25 and u is 0.5, giving (1,0).
  const float t = (dB.y * ab.x - dB.x * ab.y) / cross;
  const float u = (dA.y * ab.x - dA.x * ab.y) / cross;
  if (t < margin || t > 1.0f - margin || u < margin || u > 1.0f - margin) return false;
  if (out) *out = CVector2(start.x + t * dA.x, start.y + t * dA.y);
  return true;
}

float CLine2::GetClosestPointSquared(const CVector2& point, CVector2* out) const {
  CVector2 d, rel, closest;
  d.Sub(end, start);
  rel.Sub(point, start);
  const float l = d.Dot(rel);
  const float m = d.Dot(d);
  // Testing the end first also catches a zero-length segment (0 >= 0), so l / m never divides by
  // zero.
  if (l >= m) {
    closest = end;
  } else if (l < 0.0f) {
    closest = start;
  } else {
    closest.Scale(d, l / m);
    closest.Add(start);
  }
  if (out) *out = closest;
  return closest.DistanceSquared(point);
}
