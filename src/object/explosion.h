// Holds only what the scripted gags call so far.
#pragma once

#include "corelib/math_vector.h"

class CExplosion {
 public:
  // Sets off an explosion of that radius, strength and kind at the position.
  static void Activate(const CVector3& position, float radius, float value, int kind);
};
