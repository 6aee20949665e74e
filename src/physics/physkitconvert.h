#pragma once
// The hand-over of the game's vectors, matrices and quaternions to the physics kit and back.
// A CMatrix's rows right, front, up are the kit rotation's columns and its position row the
// translation; the kit's quaternion has the opposite sign of w.

#include "corelib/math_matrix.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"
#include "platform/physkit/hkmath.h"

namespace Physics {

inline hkVector4 ToKit(const CVector3& v) { return hkVector4(v.x, v.y, v.z, 0.0f); }
inline CVector3 FromKit(const hkVector4& v) { return CVector3(v(0), v(1), v(2)); }

inline hkQuaternion ToKit(const CQuaternion& q) { return hkQuaternion(q.x, q.y, q.z, -q.w); }
inline CQuaternion FromKit(const hkQuaternion& q) { return CQuaternion(-q(3), q(0), q(1), q(2)); }

inline hkTransform ToKit(const CMatrix& m) {
  hkTransform t;
  hkRotation r;
  r.setCols(hkVector4(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f), hkVector4(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f),
            hkVector4(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f));
  t.setRotation(r);
  t.setTranslation(hkVector4(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f));
  return t;
}

inline CMatrix FromKit(const hkTransform& t) {
  CMatrix m;
  for (int row = 0; row < 3; ++row) {
    const hkVector4& column = t.getRotation().getColumn(row);
    for (int i = 0; i < 3; ++i) m.m[row][i] = column(i);
    m.m[row][3] = 0.0f;
  }
  const hkVector4& position = t.getTranslation();
  for (int i = 0; i < 3; ++i) m.m[3][i] = position(i);
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace Physics
