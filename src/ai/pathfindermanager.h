#pragma once
// The one A* engine over the navigation areas: point-to-point paths, outward searches that
// collect rigs and searches that refine a position, each shaped by a strategy. A path search
// leaves its path (start first, positions pulled tight) in the manager's list until the next
// search. All search memory comes from the node pool and the search's stack.

#include <cstdint>

#include "ai/areapathnode_local.h"
#include "ai/areasearchnode_local.h"
#include "corelib/math_vector.h"

namespace AI {
class IAIObject;
}

namespace AI::Pathfinding {

class IPathfinderStrategy;

// 0: the destination must lie on the network; otherwise one moved onto it is accepted.
using AStarDestinationInfo = int32_t;

class PathfinderManager : public CAreaSearchNodeList {
 public:
  static PathfinderManager& Instance();
  // Fresh node pool, every area enabled, no result.
  static void Init();
  static void Reset();
  // Forgets the result and the network.
  static void Shutdown();
  static void Update(float frames);

  static CAreaPathNode* GetClosestPointAndPathNode(CVector3& point) {
    return CAreaPathNode::GetClosestPointAndPathNode(point);
  }
  static void DisableOverlappingNodes(hkPhantom* phantom) { AreaPathBSP::DisableOverlappingNodes(phantom); }
  static void ResetAreaPathNodes() { CAreaPathNode::ResetAreaPathNodes(); }
  static bool AddAreaPathNodeObject(IAreaPathNodeObject* object) {
    return CAreaPathNode::AddAreaPathNodeObject(object);
  }
  static bool RemovedAreaPathNodeObject(IAreaPathNodeObject* object) {
    return CAreaPathNode::RemovedAreaPathNodeObject(object);
  }
  // The last result goes first: its nodes point into the old network.
  static bool ImportAreaPathNodeNetwork(void* block, uint32_t size);
  static bool ImportAreaPathNodeNetwork(void* block, uint32_t size, const NavigationTables& tables);

  // 1 when the strategy's search found its path, -1 otherwise (always for strategies that want no
  // path). The agent may be null.
  int ExecuteStrategy(AI::IAIObject* agent, IPathfinderStrategy& strategy, AStarDestinationInfo destination);
  bool ComputeAStarPath(CAreaPathNode* start, const CAreaPathNode* goal, IPathfinderStrategy& strategy);
  // 1 when `destination` lies in an area or on its outline (out = destination), 2 when it had to
  // be moved (out = the nearest outline point), -2 when there is no area; `area` gets the area.
  int FindDestinationOnNetwork(AI::IAIObject* agent, const CVector3& destination, CVector3& out,
                               CAreaPathNode* startArea, CAreaPathNode*& area);
  // Frees the last result.
  void CleanupAStarPath();

 private:
  PathfinderManager() = default;
  // Every area enabled and no result.
  static void ResetNetworkAndResult();

  CAreaSearchNode* AddChildrenToSearchNodeQueue(CAreaSearchNode* node, const CAreaPathNode* goal,
                                                CAreaSearchNodeQueue& queue, IPathfinderStrategy& strategy);
  void TrimSolutionNodeQueue(CAreaSearchNode* goal);
  static void SmoothPath(CAreaSearchNode* goal);
  void OptimizePath(const CVector3& end);
  // The node that the heuristic rates nearest to the end; the first of equals.
  CAreaSearchNode* GetBestPath() const;
};

}  // namespace AI::Pathfinding
