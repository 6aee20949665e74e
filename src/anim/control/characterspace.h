#pragma once
// Points and transforms between the world and a character's space (row vectors, translation in
// row 3), for the controllers.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Control {

// p * m for a point.
inline CVector3 TransformPoint(const CVector3& p, const CMatrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

inline CVector3 InCharacterSpace(const CVector3& world, const CMatrix& characterToWorld) {
  CMatrix worldToCharacter;
  worldToCharacter.FastInverse(characterToWorld);
  return TransformPoint(world, worldToCharacter);
}

inline CVector3 PositionOf(const CMatrix& m) { return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The turn about z (the last of the x, y, z Euler angles).
inline float HeadingOf(const CMatrix& m) {
  float x, y, z;
  m.ToEulerXYZ(x, y, z);
  return z;
}

}  // namespace Dornal::Anim::Control
