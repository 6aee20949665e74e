// Holds only what object creation, the smart objects and the global AI call so far: the global
// AI's calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"
#include "corelib/math_vector.h"

namespace Physics::StaticObject {
class CollisionInstance;
}

namespace AI::Pathfinding {

class PathNode;

class PathfinderManager {
 public:
  static void Init() { CallLog::Record("PathfinderManager::Init"); }
  static void Reset() { CallLog::Record("PathfinderManager::Reset"); }
  static void Shutdown() { CallLog::Record("PathfinderManager::Shutdown"); }
  static void Update(float /*frames*/) { CallLog::Record("PathfinderManager::Update"); }
  // The path node closest to the point, or null when the path network has none for it. No
  // network is imported yet, so there is none.
  static PathNode* GetClosestPointAndPathNode(CVector3& point);
  // Every navigation area usable again. No network is imported yet: only counted.
  static void ResetAreaPathNodes();
  static int s_numResets;
};

class AreaPathBSP {
 public:
  // Disables the areas the body overlaps. No network is imported yet: the bodies are only
  // counted.
  static void DisableOverlappingNodes(Physics::StaticObject::CollisionInstance& body);
  static int s_numDisabledBodies;
};

}  // namespace AI::Pathfinding
