#pragma once
// CLine2: a 2-D segment from `start` to `end`.

#include "corelib/math_vector.h"

struct CLine2 {
  CVector2 start, end;

  // True when the two segments cross with both parameters inside [margin, 1 - margin]
  // (a positive margin ignores touches near the ends); parallel segments never cross.
  // `out`, when given, receives the crossing point.
  bool Intersect(const CLine2& other, float margin, CVector2* out) const;
  // Squared distance from `point` to the segment; `out`, when given, receives the closest point.
  float GetClosestPointSquared(const CVector2& point, CVector2* out) const;
  bool IsDegenerate() const { return end.x - start.x == 0.0f && end.y - start.y == 0.0f; }
};
