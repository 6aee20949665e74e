// Holds only what start-up, the level and frame loops and the UI's map requests call so far.
#pragma once

#include "corelib/math_vector.h"

class OverheadMap {
 public:
  static void Startup();
  static OverheadMap& GetSingleton();
  // Map coordinates of a world position: x from the world y, y from the world x, each held to
  // 0..1000; z as it is. The map's world transform is not read yet: the map lies on the world.
  void GetMapCoord(const CVector3& world, CVector3& map) const;
  // The direction in the map plane (z 0), normalised unless it is 0.
  void GetMapDirection(const CVector3& worldDirection, CVector3& mapDirection) const;
};
