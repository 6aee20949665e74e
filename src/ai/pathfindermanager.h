// Holds only what object creation calls so far.
#pragma once

#include "corelib/math_vector.h"

namespace AI::Pathfinding {

class PathNode;

class PathfinderManager {
 public:
  // The path node closest to the point, or null when the path network has none for it. No
  // network is imported yet, so there is none.
  static PathNode* GetClosestPointAndPathNode(CVector3& point);
};

}  // namespace AI::Pathfinding
