/*
 * Turns a path request into a short list of way points for one agent. Pathfind searches through
 * the shared PathfinderManager, EstablishSolution copies the nodes found there, and the rig
 * fix-ups then bend the ends of the path to the rigs' alias points. The copy has to be made before
 * another search uses the manager. Path length and locomotion type are settled before the fix-ups,
 * because choosing an alias needs the locomotion type; they therefore describe the path as it was
 * before bending.
 */
#include <cmath>
#include <vector>

#include "ai/aiobject.h"
#include "ai/pathfindercontroller_local.h"
#include "ai/pathfindermanager.h"
#include "ai/pathfinderstrategy.h"
#include "ai/pathpoints_local.h"
#include "corelib/math_fun.h"
#include "corelib/math_matrix.h"
#include "scene/scenenode.h"

namespace AI::Pathfinding {

namespace {

using RuntimeRig::RigAlias;

// Below this an agent is already where it is going.
constexpr float kArrivedDistance = 0.5f;
// Below this path length an agent walks rather than runs.
constexpr float kShortPathLength = 6.0f;
// How far along the old path a path that leaves a rig joins it.
constexpr float kRigJoinDistance = 0.7f;
// A squared length: segments up to 0.001 long are skipped, which keeps the division in
// FixupRigExit away from zero.
constexpr float kMinSegmentSquared = 1e-6f;
constexpr float kOrientTolerance = 0.01f;

// The position is row 3 of the node's matrix; without an agent or a scene node it is the origin.
CVector3 AgentPosition(AI::IAIObject* agent) {
  const SceneNode* node = agent ? agent->GetGameObject() : nullptr;
  if (!node) return CVector3(0.0f, 0.0f, 0.0f);
  const CMatrix& m = node->GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

CVector3 Lerp(const CVector3& a, const CVector3& b, float t) {
  return CVector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}

}  // namespace

CVector3 PathfinderController::GetSolutionNode(int i) const {
  return i >= 0 && i < m_numWaypoints ? m_waypoints[i] : CVector3(0.0f, 0.0f, 0.0f);
}

void PathfinderController::SetTwoPointPath(const CVector3& start, const CVector3& end) {
  m_waypoints[0] = start;
  m_waypoints[1] = end;
  m_numWaypoints = 2;
}

int PathfinderController::Pathfind(PathFindInfo& request) {
  // Emptied first, so a failed search leaves no way points of an earlier request.
  ClearSolution();
  CVector3 start = request.start, end = request.end;
  request.exitFound = 0;
  request.entryFound = 0;
  request.locomotionType = RigAlias::kLocomotionType2;
  // A rig's position replaces the start or end given in the request.
  if (request.exitRig) start = request.exitRig->GetPosition();
  if (request.entryRig) end = request.entryRig->GetPosition();
  const float distance = start.Distance(end);

  AI::IAIObject* agent = request.agent;
  // An agent within 0.5 of its goal needs no search. Without an agent the search runs at any
  // distance and may settle for a partial path.
  if (!agent || distance >= kArrivedDistance) {
    CDefaultPathfinderStrategy strategy(
        start, end, kMaximumPathCost,
        agent ? CDefaultPathfinderStrategy::kGoalRequired : CDefaultPathfinderStrategy::kPartialPathAllowed);
    request.result = PathfinderManager::Instance().ExecuteStrategy(agent, strategy, request.destinationInfo);
    if (request.result != 1) return request.result;
    // The ends come from the strategy, not from the local start and end, since the search may have
    // moved the end onto the network.
    EstablishSolution(strategy.GetStartPosition(), strategy.GetEndPosition());
  } else {
    SetTwoPointPath(start, end);
    request.result = 1;
  }
  // A request without an agent stops here: pathLength is not written and the rigs get no alias.
  if (!agent) return request.result;

  // A search can succeed with a single way point, but the indices 1 and m_numWaypoints - 2 below
  // need two.
  if (m_numWaypoints < 2) SetTwoPointPath(start, end);
  request.result = 1;
  request.pathLength = GetLastComputedPathLength(agent);
  // For a goal 3 away, a path of 4 gives kLocomotionType1, while a detour of 8 keeps the
  // kLocomotionType2 set above.
  if (distance < kArrivedDistance || request.pathLength < kArrivedDistance) {
    request.locomotionType = RigAlias::kLocomotionType0;
  } else if (request.pathLength < kShortPathLength) {
    request.locomotionType = RigAlias::kLocomotionType1;
  }
  RuntimeRig::RigController* rigs = agent->GetRigController();
  if (request.exitRig && rigs &&
      rigs->GetBestAlias(false, m_waypoints[1], request.locomotionType, request.exitRig, request.exitAlias)) {
    request.exitFound = 1;
    FixupRigExit(request.exitAlias.position, false);
  }
  if (request.entryRig) {
    // Read after the exit fix-up, so it is the point the agent will really come from.
    const CVector3 approach = m_waypoints[m_numWaypoints - 2];
    if (request.orientEntryRig) OrientRigToPath(request.entryRig, approach);
    if (rigs && rigs->GetBestAlias(true, approach, request.locomotionType, request.entryRig, request.entryAlias)) {
      request.entryFound = 1;
      FixupRigEntry(request.entryAlias.position);
    }
  }
  return request.result;
}

void PathfinderController::EstablishSolution(const CVector3& start, const CVector3& end) {
  const PathfinderManager& path = PathfinderManager::Instance();
  const CAreaSearchNode* first = path.First();
  const CAreaSearchNode* last = path.Last();
  m_numWaypoints = 0;
  // The start takes one of the 30 places, leaving 29 for nodes; a longer path loses its tail.
  if (first && !SameXY(start, first->m_position)) m_waypoints[m_numWaypoints++] = start;
  for (const CAreaSearchNode* node = first; node && m_numWaypoints < kMaxSearchWaypoints;
       node = CAreaSearchNodeList::Next(node)) {
    m_waypoints[m_numWaypoints++] = node->m_position;
  }
  // The end is added only if the last area contains it, so a partial path stops at its last node.
  if (last && m_numWaypoints < kMaxSearchWaypoints && !SameXY(end, last->m_position) &&
      last->m_pArea->ContainsPoint(end)) {
    m_waypoints[m_numWaypoints++] = end;
  }
}

float PathfinderController::GetLastComputedPathLength(AI::IAIObject* agent) const {
  if (m_numWaypoints == 0) return 0.0f;
  // Counts the leg from the agent to the first way point: 1 to get there, then legs of 3 and 2,
  // make 6.
  float length = AgentPosition(agent).Distance(m_waypoints[0]);
  for (int i = 1; i < m_numWaypoints; ++i) length += m_waypoints[i - 1].Distance(m_waypoints[i]);
  return length;
}

CVector3 PathfinderController::GetRefinedPosition(const CVector3& from, const CVector3& to, float maximumCost) {
  ObjectiveRefinementStrategy strategy(from, to, maximumCost);
  // The return value is not needed, because the strategy itself keeps the best point. No
  // controller's way points are touched.
  PathfinderManager::Instance().ExecuteStrategy(nullptr, strategy, 1);
  return strategy.GetBestPoint();
}

void PathfinderController::FixupRigExit(const CVector3& aliasPoint, bool reversed) {
  if (m_numWaypoints == 0) return;
  // Where the alias point meets the path.
  int k = 1;
  CVector3 joint = m_waypoints[0];
  for (int i = 1; i < m_numWaypoints; ++i) {
    CVector3 ax, ab;
    ax.Sub(m_waypoints[i - 1], aliasPoint);
    ab.Sub(m_waypoints[i - 1], m_waypoints[i]);
    const float lengthSquared = ab.Dot(ab);
    if (lengthSquared <= kMinSegmentSquared) continue;
    // The alias point's projection on the segment, 0 at its start and 1 at its end. Beyond 1 the
    // next segment is tried; below 0 the segment's start is used.
    const float t = ax.Dot(ab) / lengthSquared;
    if (t > 1.0f) continue;
    joint = Lerp(m_waypoints[i - 1], m_waypoints[i], t < 0.0f ? 0.0f : t);
    k = i;
    break;
  }
  // A little way along from there.
  float left = kRigJoinDistance;
  for (; k < m_numWaypoints; ++k) {
    const float step = joint.Distance(m_waypoints[k]);
    // left stays above zero, so step is not zero in the division. With way points (0,0) and (10,0)
    // and alias point (3,1), the joint moves from (3,0) to (3.7,0).
    if (step >= left) {
      joint = Lerp(joint, m_waypoints[k], left / step);
      break;
    }
    left -= step;
    joint = m_waypoints[k];
  }
  // Built apart because m_waypoints is still being read. As k is at least 1, a fix-up adds at most
  // one point: 30 grow to 31 at the exit and 32 at the entry.
  CVector3 path[kMaxWaypoints];
  int n = 0;
  path[n++] = aliasPoint;
  path[n++] = joint;
  for (int i = k; i < m_numWaypoints && n < kMaxWaypoints; ++i) path[n++] = m_waypoints[i];
  for (int i = 0; i < n; ++i) m_waypoints[i] = reversed ? path[n - 1 - i] : path[i];
  m_numWaypoints = n;
}

void PathfinderController::FixupRigEntry(const CVector3& aliasPoint) {
  // Turned end first, the entry becomes an exit, and reversed = true restores the order. Path
  // (0,0), (10,0) with alias point (8,1) becomes (0,0), (7.3,0), (8,1).
  for (int i = 0, j = m_numWaypoints - 1; i < j; ++i, --j) std::swap(m_waypoints[i], m_waypoints[j]);
  FixupRigExit(aliasPoint, true);
}

void PathfinderController::OrientRigToPath(RuntimeRig::IRigInstance* rig, const CVector3& toward) {
  if (!rig) return;
  const CVector3 position = rig->GetPosition();
  const float dx = toward.x - position.x, dy = toward.y - position.y;
  // So close a point gives no usable direction; height is not considered.
  if (std::fabs(dx) < kOrientTolerance && std::fabs(dy) < kOrientTolerance) return;
  const float angle = MathFunAtan2F(dx, dy);
  CVector3 front(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f);
  front.RotateAboutZ(angle);
  right.RotateAboutZ(angle);
  // Built afresh, with front and right turned by the same angle so that they stay perpendicular;
  // only the position is taken from the rig.
  CMatrix m;
  m.GetSlot(0);
  m.SetFront(front);
  m.SetRight(right);
  m.SetPos(position);
  rig->SetLocalToWorld(m);
}

}  // namespace AI::Pathfinding
