#pragma once
// Path points compare on the ground plane only.

#include "corelib/math_vector.h"

namespace AI::Pathfinding {

inline bool SameXY(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y; }

}  // namespace AI::Pathfinding
