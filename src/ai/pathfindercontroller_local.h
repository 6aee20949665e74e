#pragma once
// An agent's current path: the way points of its last path request, and position refinement.

#include <cstdint>

#include "ai/calllog_local.h"
#include "ai/runtimerig.h"
#include "corelib/math_vector.h"

namespace AI {
class IAIObject;
}

namespace AI::Pathfinding {

// A path request and its results.
struct PathFindInfo {
  CVector3 start{0.0f, 0.0f, 0.0f};
  CVector3 end{0.0f, 0.0f, 0.0f};
  AI::IAIObject* agent = nullptr;                // null for a plain geometric request
  RuntimeRig::IRigInstance* exitRig = nullptr;   // left at the start; may be null
  RuntimeRig::IRigInstance* entryRig = nullptr;  // entered at the end; may be null
  int32_t orientEntryRig = 0;
  int32_t destinationInfo = 0;  // non-zero: an end off the network may be moved onto it
  RuntimeRig::RigAlias exitAlias;
  RuntimeRig::RigAlias entryAlias;
  int32_t exitFound = 0;
  int32_t entryFound = 0;
  float pathLength = 0.0f;
  RuntimeRig::RigAlias::LocomotionType locomotionType = RuntimeRig::RigAlias::kLocomotionType2;
  int32_t clipResult = 0;  // the tactics' own: whether their movement clipped the path
  int32_t result = 0;      // 1 found, -1 not
};

// One agent's path: the way points of its last request, from start to end.
class PathfinderController {
 public:
  static constexpr int kMaxWaypoints = 32;
  // A search fills at most this many, leaving room for the two points the rig fix-ups add.
  static constexpr int kMaxSearchWaypoints = 30;
  // Every path request's search stops around this cost.
  static constexpr float kMaximumPathCost = 500.0f;

  PathfinderController() = default;
  virtual ~PathfinderController() = default;
  void Init() { CallLog::Record("PathfinderController::Init"); }
  // Empty in the shipped build.
  void DebugDraw(int /*red*/, int /*green*/, int /*blue*/) { CallLog::Record("PathfinderController::DebugDraw"); }
  // Fills the way points; returns the request's result, 1 with a path and -1 without (the way
  // points then empty).
  virtual int Pathfind(PathFindInfo& request);
  void ClearSolution() { m_numWaypoints = 0; }
  int GetNumSolutionNodes() const { return m_numWaypoints; }
  // Index below the count; others give the origin.
  CVector3 GetSolutionNode(int i) const;
  // Copies the path manager's last path, with the start before it and the end after it when they
  // differ from its ends.
  void EstablishSolution(const CVector3& start, const CVector3& end);
  // From the agent's position along the way points.
  float GetLastComputedPathLength(AI::IAIObject* agent) const;
  // The point nearest to `to` that can be reached from `from` within the cost; `from` when `from`
  // is off the network.
  static CVector3 GetRefinedPosition(const CVector3& from, const CVector3& to, float maximumCost);
  // The path starts at the alias point and joins the old path 0.7 along it (reversed: the path
  // is stored end first).
  void FixupRigExit(const CVector3& aliasPoint, bool reversed);
  // The path ends 0.7 short of where the alias point meets it, then at the alias point.
  void FixupRigEntry(const CVector3& aliasPoint);
  // Turns the rig about z to face `toward`; a point within 0.01 in x and y leaves it.
  static void OrientRigToPath(RuntimeRig::IRigInstance* rig, const CVector3& toward);

 protected:
  void SetTwoPointPath(const CVector3& start, const CVector3& end);

  CVector3 m_waypoints[kMaxWaypoints] = {};
  int32_t m_numWaypoints = 0;
};

}  // namespace AI::Pathfinding
