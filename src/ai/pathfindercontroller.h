// Holds only what the soldier's brain and the tactics' movement call so far: no path network is
// imported yet, so every path request answers "no path"; Init and DebugDraw are noted in the AI's
// call log.
#pragma once

#include <cstdint>

#include "ai/calllog.h"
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
  AI::IAIObject* agent = nullptr;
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

  PathfinderController() = default;
  virtual ~PathfinderController() = default;
  void Init() { CallLog::Record("PathfinderController::Init"); }
  // Empty in the shipped build.
  void DebugDraw(int /*red*/, int /*green*/, int /*blue*/) { CallLog::Record("PathfinderController::DebugDraw"); }
  // 1 with a path, -1 without. Without a network there is none.
  virtual int Pathfind(PathFindInfo& request);
  void ClearSolution() { m_numWaypoints = 0; }
  int GetNumSolutionNodes() const { return m_numWaypoints; }
  // Index below the count; others give the origin.
  CVector3 GetSolutionNode(int i) const;

 protected:
  CVector3 m_waypoints[kMaxWaypoints] = {};
  int32_t m_numWaypoints = 0;
};

}  // namespace AI::Pathfinding
