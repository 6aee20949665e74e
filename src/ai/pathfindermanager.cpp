// Holds only what object creation calls so far.
#include "ai/pathfindermanager.h"

namespace AI::Pathfinding {

PathNode* PathfinderManager::GetClosestPointAndPathNode(CVector3& /*point*/) { return nullptr; }

}  // namespace AI::Pathfinding
