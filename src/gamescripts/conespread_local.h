#pragma once
// The scatter of scripted shots and debris: an axis turned off course by an angle about an
// up axis, then rolled about itself, so the results fill a cone around the axis.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "gfx/vecmath.h"

namespace gamescripts {

// `axis` turned by `offAngle` about `up`, the turn then rolled by `roll` about `rollAxis`
// (radians; both axes unit length).
inline CVector3 TurnWithinCone(const CVector3& axis, const CVector3& up, float offAngle, const CVector3& rollAxis,
                               float roll) {
  CMatrix turn;
  turn.BuildRot(up, offAngle);
  turn.Rotate(rollAxis, roll);
  return TransformDirection(axis, turn);
}

}  // namespace gamescripts
