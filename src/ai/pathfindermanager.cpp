// Holds only what object creation and the smart objects call so far.
#include "ai/pathfindermanager.h"

namespace AI::Pathfinding {

PathNode* PathfinderManager::GetClosestPointAndPathNode(CVector3& /*point*/) { return nullptr; }

int PathfinderManager::s_numResets = 0;
int AreaPathBSP::s_numDisabledBodies = 0;

void PathfinderManager::ResetAreaPathNodes() {
  ++s_numResets;
  AreaPathBSP::s_numDisabledBodies = 0;
}

void AreaPathBSP::DisableOverlappingNodes(Physics::StaticObject::CollisionInstance& /*body*/) { ++s_numDisabledBodies; }

}  // namespace AI::Pathfinding
