#pragma once
// The level world's gravity and up, for the character code that keeps its capsule upright.

#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"

namespace Physics {

// Zero while no level is loaded.
inline hkVector4 GravityOfLevelWorld() { return g_phkWorld ? g_phkWorld->getGravity() : hkVector4(); }

// The unit vector against gravity (w 0); zero while no level is loaded or gravity is zero.
inline hkVector4 UpOfLevelWorld() {
  hkVector4 up;
  up.setNeg4(GravityOfLevelWorld());
  up(3) = 0.0f;
  if (up.lengthSquared3() > 0.0f) up.normalize3();
  return up;
}

}  // namespace Physics
