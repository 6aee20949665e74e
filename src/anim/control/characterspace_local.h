#pragma once
// Points and transforms between the world and a character's space (row vectors, translation in
// row 3), for the controllers.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Control {

inline CVector3 InCharacterSpace(const CVector3& world, const CMatrix& characterToWorld) {
  CMatrix worldToCharacter;
  worldToCharacter.FastInverse(characterToWorld);
  return TransformPoint(world, worldToCharacter);
}

// The turn about z (the last of the x, y, z Euler angles).
inline float HeadingOf(const CMatrix& m) {
  float x, y, z;
  m.ToEulerXYZ(x, y, z);
  return z;
}

}  // namespace Dornal::Anim::Control
