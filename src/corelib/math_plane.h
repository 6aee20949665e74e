#pragma once
// CPlane: the points p with normal . p = distance.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

struct CPlane {
  CVector3 normal;
  float unused;  // no plane operation reads or writes it
  float distance;

  // Moves the plane by an affine matrix (its point as a point, its normal as a direction).
  void Transform(const CMatrix& m);
  // Unit normal; the distance is divided by the new normal's squared length (1 unless the
  // normal was zero).
  void Normalize();
};
