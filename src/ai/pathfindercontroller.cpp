// Holds only what the soldier's brain and the tactics' movement call so far.
#include "ai/pathfindercontroller.h"

namespace AI::Pathfinding {

int PathfinderController::Pathfind(PathFindInfo& request) {
  ClearSolution();
  request.exitFound = 0;
  request.entryFound = 0;
  request.result = -1;
  return request.result;
}

CVector3 PathfinderController::GetSolutionNode(int i) const {
  return i >= 0 && i < m_numWaypoints ? m_waypoints[i] : CVector3(0.0f, 0.0f, 0.0f);
}

}  // namespace AI::Pathfinding
