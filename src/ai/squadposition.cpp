/*
 * Steps a squad's position and facing towards an objective and lays its members' spots on a grid
 * around them. SquadMovePosition chooses the objective, which becomes an approach point when an
 * enemy squad is in range, and then either goes straight there or advances one stride along a
 * path. ComputeNextMicroObjectives turns a formation's cells into reachable world positions for
 * the members. Both halves share m_position and m_facingAngle, so the formation fits only the step
 * taken before it.
 */
#include "ai/squadposition_local.h"

#include "ai/gpsmanager.h"
#include "ai/pathfindermanager.h"
#include "ai/squadbehaviors.h"
#include "corelib/math_fun.h"
#include "corelib/random.h"
#include "physics/physkitbase.h"

namespace {

using AI::Pathfinding::PathfinderController;

// A squad within this (squared, across the ground) of its objective is there.
constexpr float kAtObjectiveSquared = 1e-6f;
constexpr float kTurnTolerance = 1e-6f;
constexpr float kStride = 8.0f;
constexpr float kRushStride = 16.0f;
// How far above or below a step may land on the ground.
constexpr float kStepSnapDistance = 2.0f;
// A threat is approached 22.5 degrees off the line between the squads.
constexpr float kThreatSideAngle = 0.39269909f;
// The cell size is this share of the squad's diameter.
constexpr float kCellShareOfDiameter = 0.2f;

bool SqpSameXY(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y; }

CVector3 SqpUnit(const CVector3& from, const CVector3& to) {
  CVector3 u;
  u.Sub(to, from);
  u.SetLength(1.0f);
  return u;
}

// Halves go away from zero; the grid's edge takes everything beyond it (NaN included).
int SqpNearestCell(float v) {
  // Clamping first keeps the result within the grid, so callers can add kFormationGridHalf and
  // index without a test. Examples: 1.4 becomes int(1.9) = 1, 1.5 becomes 2 and -1.5 becomes -2.
  const float edge = float(kFormationGridHalf);
  const float clamped = MathFunClamp(v, -edge, edge);
  return int(clamped > 0.0f ? clamped + 0.5f : clamped - 0.5f);
}

}  // namespace

// One row per formation, its cells in the order they are filled: x runs across the squad and y
// ahead, both from -2 to 2. A squad of three in formation 0 wants {0, 2}, {-1, 1} and {1, 1}. The
// later cells serve larger squads and stand in for cells that cannot be used, so the order matters
// as much as the set.
const FormationCellDef gFormationsDefinition[kNumSquadFormations][kFormationCells] = {
    {{0, 2}, {-1, 1},  {1, 1},  {-2, 0},  {2, 0},  {-2, -2}, {2, -2}, {0, 1},  {-1, 0},
     {1, 0}, {-2, -1}, {2, -1}, {-1, -2}, {1, -2}, {-1, 2},  {1, 2},  {-2, 1}, {2, 1},
     {0, 0}, {-1, -1}, {1, -1}, {0, -2},  {0, -1}, {-2, 2},  {2, 2}},
    {{0, 2},  {1, 1},   {2, 0},   {-1, 1}, {0, 0},  {1, -1}, {-1, -1}, {1, 2},  {2, 1},
     {-1, 2}, {0, 1},   {1, 0},   {2, -1}, {-2, 1}, {-1, 0}, {0, -1},  {1, -2}, {-2, 0},
     {0, -2}, {-2, -1}, {-1, -2}, {2, 2},  {-2, 2}, {2, -2}, {-2, -2}},
    {{0, 2},  {-1, 1}, {-2, 0}, {1, 1},   {0, 0}, {-1, -1}, {1, -1}, {-1, 2},  {-2, 1},
     {1, 2},  {0, 1},  {-1, 0}, {-2, -1}, {2, 1}, {1, 0},   {0, -1}, {-1, -2}, {2, 0},
     {0, -2}, {2, -1}, {1, -2}, {-2, 2},  {2, 2}, {-2, -2}, {2, -2}},
    {{0, 1},  {-1, 1}, {1, 1},  {-2, 1},  {2, 1},  {-1, -1}, {1, -1}, {0, 0}, {-1, 0},
     {1, 0},  {-2, 0}, {2, 0},  {-1, -2}, {1, -2}, {-1, 2},  {0, 2},  {1, 2}, {-2, -1},
     {0, -1}, {2, -1}, {0, -2}, {-2, 2},  {2, 2},  {-2, -2}, {2, -2}},
    {{0, 2},  {-1, 1},  {1, 1},  {-1, 0},  {1, 0},  {-1, -1}, {1, -1}, {-1, -2}, {1, -2},
     {-1, 2}, {1, 2},   {0, 1},  {0, 0},   {0, -1}, {0, -2},  {-2, 1}, {2, 1},   {-2, 0},
     {2, 0},  {-2, -1}, {2, -1}, {-2, -2}, {2, -2}, {-2, 2},  {2, 2}},
    {{-1, 2}, {1, 2},  {-2, -1}, {2, -1}, {-2, 1}, {2, 1},   {0, -2}, {-1, -2}, {1, -2},
     {0, 2},  {-2, 0}, {2, 0},   {-1, 1}, {1, 1},  {-1, -1}, {1, -1}, {0, 1},   {0, -1},
     {-1, 0}, {1, 0},  {0, 0},   {-2, 2}, {2, 2},  {-2, -2}, {2, -2}},
    {{-2, 1},  {2, 2},  {1, -2},  {-2, 2}, {2, 1}, {1, -1}, {-2, 0}, {2, 0}, {-1, -1},
     {-1, 0},  {1, 0},  {0, -1},  {-1, 1}, {1, 1}, {0, -2}, {-1, 2}, {1, 2}, {-1, -2},
     {-2, -1}, {2, -1}, {-2, -2}, {2, -2}, {0, 2}, {0, 1},  {0, 0}},
};

// Without a behaviour the squad starts from the origin. Either way the point is brought onto the
// path network.
void SquadPosition::InitPosition(SquadBhv* behaviour) {
  CVector3 at = behaviour ? behaviour->ComputeSquadPosition() : CVector3(0.0f, 0.0f, 0.0f);
  AI::Pathfinding::PathfinderManager::GetClosestPointAndPathNode(at);
  m_position = at;
  m_facingAngle = 0.0f;
}

// ---- threats

bool SquadPosition::GetCurrentObjective(Gps* squad, SquadBhv* behaviour, CVector3& position, CVector3& aim) {
  CVector3 facing(0.0f, 0.0f, 0.0f);
  behaviour->GetObjectivePositionOrientation(position, facing);
  // The aim is a point to look at, not a direction, so that a plain objective and a threat can be
  // treated alike by SquadMovePosition.
  aim.Add(position, facing);
  if (behaviour->IsPlayerSquad() ||
      squad->GetObjectiveController().GetObjectiveProperty(GpsBehavior::kPointIgnoreThreats))
    return false;
  Gps* threat = SearchCurrentThreat(squad, position);
  if (!threat) return false;
  ComputeThreatObjective(squad, threat, position, aim);
  return true;
}

Gps* SquadPosition::SearchCurrentThreat(Gps* own, const CVector3& position) {
  const float breaking = own->GetObjectiveController().GetSquadBreakingDistance();
  const float reach = own->GetRadius() + own->GetEngagementDistance();
  const CVector3 ownAt = own->GetCurrentPosition();
  const int ownSide = own->GetSide();
  Gps* nearest = nullptr;
  float nearestDistance = 0.0f;
  int cursor = 0;
  while (Gps* other = GpsManager::GetNextSquad(cursor)) {
    // Comparing sides also drops the searching squad itself.
    if (!other->GetBehaviorOfType(kGpsSquadBhv) || other->IsEmpty() || other->GetSide() == ownSide) continue;
    const CVector3 otherAt = other->GetCurrentPosition();
    const float distance = ownAt.DistanceXY(otherAt);
    // Two limits apply. With an own radius of 5, an engagement distance of 20 and another radius
    // of 5, the enemy must be nearer than 30; it must also be within the breaking distance of the
    // objective, so the squad is not drawn away from it. At equal distances the squad found first
    // stays.
    if (distance >= reach + other->GetRadius() || otherAt.DistanceXY(position) >= breaking) continue;
    if (!nearest || distance < nearestDistance) {
      nearest = other;
      nearestDistance = distance;
    }
  }
  return nearest;
}

void SquadPosition::ComputeThreatObjective(Gps* own, Gps* threat, CVector3& position, CVector3& aim) {
  const float range = own->GetRadius() + threat->GetRadius() + own->GetMaintainDistance();
  const CVector3 ownAt = own->GetCurrentPosition();
  const CVector3 threatAt = threat->GetCurrentPosition();
  CVector3 toThreat = SqpUnit(ownAt, threatAt);
  toThreat.RotateAboutZ(MathFunRandomReal(-1.0f, 1.0f) >= 0.0f ? kThreatSideAngle : -kThreatSideAngle);
  CVector3 candidate;
  // The negative length leads back from the threat to the squad's own side. With the squad at (0,
  // 0), the threat at (0, 100) and a range of 30, the candidate lies near (11.5, 72.3) or (-11.5,
  // 72.3), depending on the random side.
  candidate.Scale(toThreat, -range);
  candidate.Add(threatAt);
  const CVector3 refined = PathfinderController::GetRefinedPosition(threatAt, candidate, 2.0f * range);
  // Only a point that can be reached exactly is taken; otherwise the squad holds.
  position = SqpSameXY(refined, candidate) ? refined : ownAt;
  aim = threatAt;
}

// ---- moving

int SquadPosition::SquadMovePosition(Gps* squad, SquadBhv* behaviour) {
  CVector3 objective, aim;
  const bool threat = GetCurrentObjective(squad, behaviour, objective, aim);
  const float objectiveFacing = MathFunAtan2F(aim.x - objective.x, aim.y - objective.y);
  if (m_position.DistanceSquaredXY(objective) <= kAtObjectiveSquared) {
    if (m_facingAngle - objectiveFacing > kTurnTolerance) m_facingAngle = objectiveFacing;
    return kMoveAtObjective;
  }
  CVector3 next, facingPoint;
  int result;
  if (threat) {
    // Engaging takes the whole way in one step and uses no path; ComputeThreatObjective has
    // already checked the point.
    next = objective;
    facingPoint = aim;
    result = kMoveEngaging;
  } else {
    const float stride =
        squad->GetObjectiveController().GetObjectiveProperty(GpsBehavior::kPointRush) ? kRushStride : kStride;
    CVector3 from = m_position;
    PathFindToObjective(from, objective);
    // Looking two strides ahead turns the squad into a coming bend. On a 12-unit path with a
    // stride of 8, the step ends at 8 and the facing point is the end at 12. On a 6-unit path both
    // calls return the end, which is how arrival is recognised, and the squad then faces the aim.
    facingPoint = TraversePath(m_position, 2.0f * stride);
    next = TraversePath(m_position, stride);
    result = kMoveAlongPath;
    if (SqpSameXY(facingPoint, next)) {
      facingPoint = aim;
      result = kMoveArrived;
    }
  }
  Physics::SnapPositionToEnvironment(next, kStepSnapDistance, CLSN_ID_ENVIRONMENT_ONLY);
  m_position = next;
  m_facingAngle = MathFunAtan2F(facingPoint.x - next.x, facingPoint.y - next.y);
  return result;
}

// The solution stays in m_pathfinder, where TraversePath reads it, so this has to run before each
// new walk along a path.
bool SquadPosition::PathFindToObjective(CVector3& from, CVector3& to) {
  AI::Pathfinding::PathFindInfo request;
  request.start = from;
  request.end = to;
  request.destinationInfo = 1;
  return m_pathfinder.Pathfind(request) != -1;
}

// Walks the legs until the distance is used up. With waypoints 5 and 12 units along a straight
// line and a distance of 8, the first leg uses 5 and the point lies 3 into the second. A path that
// is too short gives its last waypoint, and one without waypoints gives the starting point.
CVector3 SquadPosition::TraversePath(const CVector3& from, float distance) {
  float travelled = 0.0f;
  CVector3 previous = from;
  for (int i = 0; i < m_pathfinder.GetNumSolutionNodes(); ++i) {
    const CVector3 waypoint = m_pathfinder.GetSolutionNode(i);
    const float leg = previous.DistanceXY(waypoint);
    if (travelled + leg >= distance) {
      CVector3 step;
      step.Sub(waypoint, previous);
      step.SetLength(distance - travelled);
      step.Add(previous);
      return step;
    }
    travelled += leg;
    previous = waypoint;
  }
  return previous;
}

// ---- the formation

float SquadPosition::CellSize() const { return m_radius * 2.0f * kCellShareOfDiameter; }

void SquadPosition::Position2Cell(const CVector3& position, int& x, int& y) const {
  const float size = CellSize();
  // Written as a negation so that NaN is caught along with zero; everything then falls into the
  // centre cell instead of being divided by the size.
  if (!(size > 0.0f)) {
    x = y = 0;
    return;
  }
  // Undoes Cell2Position in reverse order: first the shift, then the turn. With a radius of 10 a
  // cell measures 4, so a point 7 units to the side gives 1.75 and lands in cell 2.
  CVector3 local;
  local.Sub(position, m_position);
  local.RotateAboutZ(-m_facingAngle);
  x = SqpNearestCell(local.x / size);
  y = SqpNearestCell(local.y / size);
}

CVector3 SquadPosition::Cell2Position(int x, int y) const {
  const float size = CellSize();
  CVector3 at(float(x) * size, float(y) * size, 0.0f);
  at.RotateAboutZ(m_facingAngle);
  at.Add(m_position);
  return at;
}

// The chosen list and the grid point into the pattern's own cells array, so a pattern must stay
// where it is while they are in use; a plain copy would still point into the old one.
void SquadPosition::AddFormationCell(int x, int y, const CVector3& position, FormationPattern* pattern) {
  if (pattern->numCells >= kFormationCells) return;
  FormationPattern::Cell& cell = pattern->cells[pattern->numCells++];
  cell.x = x;
  cell.y = y;
  cell.position = position;
  pattern->chosen[pattern->numChosen++] = &cell;
  pattern->grid[x + kFormationGridHalf][y + kFormationGridHalf] = &cell;
}

void SquadPosition::ComputeFormation(SQUAD_FORMATION formation, int count, FormationPattern* pattern) {
  pattern->numChosen = 0;
  pattern->numCells = 0;
  for (auto& column : pattern->grid)
    for (auto*& place : column) place = nullptr;
  if (formation < 0 || formation >= kNumSquadFormations) return;
  for (const FormationCellDef& def : gFormationsDefinition[formation]) {
    if (pattern->numChosen >= count) break;
    const CVector3 wanted = Cell2Position(def.x, def.y);
    // Refining may shift the point, so its cell is worked out again. If two wanted cells end up in
    // the same one, the first keeps it and the second is skipped, and the loop tries the next
    // definition. Fewer cells than members may come out.
    const CVector3 reachable = PathfinderController::GetRefinedPosition(m_position, wanted, m_radius);
    int x = 0, y = 0;
    Position2Cell(reachable, x, y);
    if (!pattern->grid[x + kFormationGridHalf][y + kFormationGridHalf]) AddFormationCell(x, y, reachable, pattern);
  }
}

void SquadPosition::ComputeNextMicroObjectives(Gps* squad, SQUAD_FORMATION formation) {
  // Must be set before ComputeFormation, since the cell size and the refining both depend on it.
  m_radius = squad->GetRadius();
  const int members = squad->GetNumMembers();
  if (members == 0) return;
  FormationPattern pattern;
  ComputeFormation(formation, members, &pattern);
  // Nothing is chosen for a formation number outside the table; the members then keep their next
  // spots, and the modulo below never divides by zero.
  if (pattern.numChosen == 0) return;
  // Members beyond the chosen cells share them from the start again: with 5 members and 3 cells,
  // members 3 and 4 get cells 0 and 1.
  for (int i = 0; i < members; ++i)
    squad->GetMember(i)->SetNextMicroObjective(pattern.chosen[i % pattern.numChosen]->position);
}
