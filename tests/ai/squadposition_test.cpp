// The squad's own position: steps along paths towards its objective, turning at the objective,
// threats close enough to engage, and the formation grid laid out over reachable ground.
#include "ai/squadposition_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/math_fun.h"
#include "squad_fixture.h"

namespace {

using squadtest::SquadScene;

// The cell (x, y) of the squad's frame as the test computes it: cell size 0.4 x radius.
CVector3 SqptCell(const CVector3& at, float facing, float radius, int x, int y) {
  CVector3 v(float(x) * 0.4f * radius, float(y) * 0.4f * radius, 0.0f);
  v.RotateAboutZ(facing);
  v.Add(at);
  return v;
}

class SquadPositionTest : public SquadScene {
 protected:
  // A squad of one soldier at `at` whose position stands at `at` too.
  Gps* SquadAt(unsigned id, const CVector3& at, int team = SoldierAI::kAxis) {
    Gps* squad = MakeSquad(id);
    Join(id, at, team);
    Bhv(squad).GetSquadPosition().SetPosition(at);
    return squad;
  }
};

TEST_F(SquadPositionTest, AtItsObjectiveASquadOnlyTurnsAndOnlyTowardsASmallerAngle) {
  Ground(0.0f, 0.0f, 40.0f);
  const CVector3 at(10.0f, 10.0f, 0.0f);
  Gps* squad = SquadAt(1, at);
  SquadPosition& position = Bhv(squad).GetSquadPosition();
  const struct {
    float facing, objectiveFacing, after;
  } cases[] = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {-0.2f, -0.6f, -0.6f}, {0.3f, 0.3f, 0.3f}};
  for (const auto& c : cases) {
    AI::ObjectiveController::PointSettings point = Point(at);
    point.direction = CVector3(-std::sin(c.objectiveFacing), std::cos(c.objectiveFacing), 0.0f);
    SetPoint(squad, point);
    position.SetFacingAngle(c.facing);
    EXPECT_EQ(position.SquadMovePosition(squad, &Bhv(squad)), SquadPosition::kMoveAtObjective);
    EXPECT_NEAR(position.GetFacingAngle(), c.after, 1e-5f) << c.facing << " towards " << c.objectiveFacing;
    EXPECT_EQ(position.GetPosition().x, at.x);
    EXPECT_EQ(position.GetPosition().y, at.y);
  }
}

// Along a straight row of ground from (5, 5) towards +x; the objective's own direction faces +y.
TEST_F(SquadPositionTest, StepsAreOneStrideAlongThePathAndAShortPathEndsFacingTheAimPoint) {
  ASSERT_TRUE(navtest::Import(navtest::Row(10)));
  const float alongPath = MathFunAtan2F(1.0f, 0.0f);
  const struct {
    float distance;
    bool rush;
    float step;
    int result;
    float facing;
  } cases[] = {
      {40.0f, false, 8.0f, SquadPosition::kMoveAlongPath, alongPath},
      {40.0f, true, 16.0f, SquadPosition::kMoveAlongPath, alongPath},
      {12.0f, false, 8.0f, SquadPosition::kMoveAlongPath, alongPath},  // facing the path's end
      {12.0f, true, 12.0f, SquadPosition::kMoveArrived, 0.0f},
      {16.0f, false, 8.0f, SquadPosition::kMoveAlongPath, alongPath},  // the facing point just reaches the end
      {6.0f, false, 6.0f, SquadPosition::kMoveArrived, 0.0f},
  };
  const CVector3 start(5.0f, 5.0f, 0.0f);
  unsigned id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << (c.rush ? " rush" : ""));
    Gps* squad = SquadAt(id++, start);
    SetPoint(squad, Point(CVector3(start.x + c.distance, 5.0f, 0.0f), c.rush ? GpsBehavior::kPointRush : 0u));
    SquadPosition& position = Bhv(squad).GetSquadPosition();
    EXPECT_EQ(position.SquadMovePosition(squad, &Bhv(squad)), c.result);
    EXPECT_NEAR(position.GetPosition().x, start.x + c.step, 1e-4f);
    EXPECT_NEAR(position.GetPosition().y, 5.0f, 1e-4f);
    EXPECT_NEAR(position.GetFacingAngle(), c.facing, 1e-5f);
  }
}

// Around a corner the facing point lies two strides along the path, past the bend: an L of ground
// along x, then up y from x = 20. Each start puts the bend between the step and the facing point.
TEST_F(SquadPositionTest, TheFacingPointIsTwoStridesAlongThePath) {
  tools::NavBlockWriter w;
  for (float x : {0.0f, 10.0f, 20.0f}) w.AddSquare(x, 0.0f, 10.0f);
  for (float y : {10.0f, 20.0f, 30.0f, 40.0f}) w.AddSquare(20.0f, y, 10.0f);
  ASSERT_TRUE(navtest::Import(w));
  const struct {
    bool rush;
    CVector3 start, goal;
    float stride;
  } cases[] = {
      {false, {12.0f, 5.0f, 0.0f}, {25.0f, 28.0f, 0.0f}, 8.0f},
      {true, {2.0f, 5.0f, 0.0f}, {25.0f, 45.0f, 0.0f}, 16.0f},
  };
  unsigned id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rush ? "rush" : "walk");
    Gps* squad = SquadAt(id++, c.start);
    SetPoint(squad, Point(c.goal, c.rush ? GpsBehavior::kPointRush : 0u));
    SquadPosition& position = Bhv(squad).GetSquadPosition();
    ASSERT_EQ(position.SquadMovePosition(squad, &Bhv(squad)), SquadPosition::kMoveAlongPath);
    // The same walk over the way points the step left behind.
    AI::Pathfinding::PathfinderController& controller = position.GetPathfinder();
    ASSERT_GE(controller.GetNumSolutionNodes(), 2);
    CVector3 from = c.start, ahead = from, step = from;
    float leftAhead = 2.0f * c.stride, leftStep = c.stride;
    bool foundAhead = false, foundStep = false;
    for (int i = 0; i < controller.GetNumSolutionNodes(); ++i) {
      const CVector3 to = controller.GetSolutionNode(i);
      const float leg = from.DistanceXY(to);
      CVector3 d;
      d.Sub(to, from);
      if (!foundStep && leg >= leftStep) {
        d.SetLength(leftStep);
        step.Add(from, d);
        foundStep = true;
      }
      d.Sub(to, from);
      if (!foundAhead && leg >= leftAhead) {
        d.SetLength(leftAhead);
        ahead.Add(from, d);
        foundAhead = true;
      }
      leftStep -= leg;
      leftAhead -= leg;
      from = to;
    }
    ASSERT_TRUE(foundStep && foundAhead);
    EXPECT_NEAR(position.GetPosition().x, step.x, 1e-4f);
    EXPECT_NEAR(position.GetPosition().y, step.y, 1e-4f);
    EXPECT_NEAR(position.GetFacingAngle(), MathFunAtan2F(ahead.x - step.x, ahead.y - step.y), 1e-4f);
    EXPECT_LT(step.y, 10.0f) << "the step stays before the bend";
    EXPECT_GT(ahead.y, 10.0f) << "the bend lies between the step and the facing point";
  }
}

TEST_F(SquadPositionTest, WithoutAPathTheSquadStaysFacingTheAimPoint) {
  // No navigation network: no path can be found.
  const CVector3 at(5.0f, 5.0f, 0.0f);
  Gps* squad = SquadAt(1, at);
  AI::ObjectiveController::PointSettings point = Point(CVector3(50.0f, 5.0f, 0.0f));
  point.direction = CVector3(1.0f, 0.0f, 0.0f);
  SetPoint(squad, point);
  SquadPosition& position = Bhv(squad).GetSquadPosition();
  position.SetFacingAngle(2.0f);
  EXPECT_EQ(position.SquadMovePosition(squad, &Bhv(squad)), SquadPosition::kMoveArrived);
  EXPECT_EQ(position.GetPosition().x, at.x);
  EXPECT_EQ(position.GetPosition().y, at.y);
  EXPECT_EQ(position.GetPathfinder().GetNumSolutionNodes(), 0);
  EXPECT_NEAR(position.GetFacingAngle(), MathFunAtan2F(51.0f - 5.0f, 0.0f), 1e-5f);
}

// Radii 10 and 10 and the engagement distance 20: an enemy 40 away is just out of reach.
TEST_F(SquadPositionTest, AnEnemyExactlyAtTheReachIsNoThreatAndOneJustInsideIs) {
  Ground(-100.0f, -100.0f, 200.0f);
  Gps* own = SquadAt(1, CVector3(0.0f, 0.0f, 0.0f), SoldierAI::kAllied);
  AI::ObjectiveController::PointSettings point = Point(CVector3(0.0f, 0.0f, 0.0f));
  point.breakingDistance = 100.0f;
  SetPoint(own, point);
  Gps* enemy = SquadAt(2, CVector3(40.0f, 0.0f, 0.0f));
  Gps* friendly = SquadAt(3, CVector3(10.0f, 0.0f, 0.0f), SoldierAI::kAllied);
  SquadPosition& position = Bhv(own).GetSquadPosition();
  const CVector3 objective(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(position.SearchCurrentThreat(own, objective), nullptr) << "exactly 40 away; the friend is no threat";

  Bhv(enemy).GetSquadPosition().SetPosition(CVector3(39.99f, 0.0f, 0.0f));
  EXPECT_EQ(position.SearchCurrentThreat(own, objective), enemy);

  // A nearer enemy wins; an enemy as far from the objective as the breaking distance does not count.
  Gps* nearer = SquadAt(4, CVector3(0.0f, 30.0f, 0.0f));
  EXPECT_EQ(position.SearchCurrentThreat(own, objective), nearer);
  EXPECT_EQ(position.SearchCurrentThreat(own, CVector3(0.0f, -70.0f, 0.0f)), enemy);
  // Without a point there is no breaking distance, so never a threat.
  own->GetObjectiveController().SetCurrentPoint(std::nullopt);
  EXPECT_EQ(position.SearchCurrentThreat(own, objective), nullptr);
  (void)friendly;
}

TEST_F(SquadPositionTest, AThreatIsEngagedFromAReachablePointOffToOneSide) {
  Ground(-100.0f, -100.0f, 200.0f);
  Gps* own = SquadAt(1, CVector3(0.0f, 0.0f, 0.0f), SoldierAI::kAllied);
  AI::ObjectiveController::PointSettings point = Point(CVector3(0.0f, 0.0f, 0.0f));
  point.position = CVector3(0.0f, -5.0f, 0.0f);
  point.breakingDistance = 100.0f;
  SetPoint(own, point);
  SquadAt(2, CVector3(0.0f, 30.0f, 0.0f));
  SquadPosition& position = Bhv(own).GetSquadPosition();
  EXPECT_EQ(position.SquadMovePosition(own, &Bhv(own)), SquadPosition::kMoveEngaging);
  // 25 (radii 10 + 10, maintain 5) from the enemy, 22.5 degrees off the line between the squads.
  const CVector3 at = position.GetPosition();
  EXPECT_NEAR(at.DistanceXY(CVector3(0.0f, 30.0f, 0.0f)), 25.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(at.x), 25.0f * std::sin(0.39269909f), 1e-3f);
  EXPECT_NEAR(position.GetFacingAngle(), MathFunAtan2F(0.0f - at.x, 30.0f - at.y), 1e-5f);
}

// On a strip of ground along the line between the squads neither side point can be reached.
TEST_F(SquadPositionTest, AnUnreachableThreatPointHoldsTheSquadWhereItIs) {
  tools::NavBlockWriter w;
  for (int i = 0; i < 12; ++i) w.AddSquare(-2.0f, -10.0f + 4.0f * float(i), 4.0f);
  ASSERT_TRUE(navtest::Import(w));
  const CVector3 at(0.0f, 0.0f, 0.0f);
  Gps* own = SquadAt(1, at, SoldierAI::kAllied);
  AI::ObjectiveController::PointSettings point = Point(CVector3(0.0f, -5.0f, 0.0f));
  point.breakingDistance = 100.0f;
  SetPoint(own, point);
  SquadAt(2, CVector3(0.0f, 30.0f, 0.0f));
  SquadPosition& position = Bhv(own).GetSquadPosition();
  position.SetFacingAngle(-1.0f);
  EXPECT_EQ(position.SquadMovePosition(own, &Bhv(own)), SquadPosition::kMoveAtObjective);
  EXPECT_EQ(position.GetPosition().x, at.x);
  EXPECT_EQ(position.GetPosition().y, at.y);
  EXPECT_EQ(position.GetFacingAngle(), -1.0f) << "turning only towards a smaller angle";
}

TEST_F(SquadPositionTest, APositionOutsideTheGridCountsAsTheNearestEdgeCell) {
  SquadPosition position;
  position.SetPosition(CVector3(10.0f, 10.0f, 0.0f));
  position.SetRadius(10.0f);  // cells of 4
  const struct {
    float facing;
    CVector3 at;
    int x, y;
  } cases[] = {
      {0.0f, {19.0f, 10.0f, 0.0f}, 2, 0},
      {0.0f, {110.0f, -90.0f, 0.0f}, 2, -2},
      {0.0f, {-50.0f, 10.0f, 0.0f}, -2, 0},
      {0.0f, {16.0f, 10.0f, 0.0f}, 2, 0},  // a half goes outwards
      {0.0f, {4.0f, 10.0f, 0.0f}, -2, 0},
      {0.0f, {15.9f, 12.0f, 0.0f}, 1, 1},
      {kMathFunHalfPi, {6.0f, 10.0f, 0.0f}, 0, 1},     // facing -x: -x is ahead
      {kMathFunHalfPi, {10.0f, -30.0f, 0.0f}, -2, 0},  // and -y is to its left
  };
  for (const auto& c : cases) {
    position.SetFacingAngle(c.facing);
    int x = 9, y = 9;
    position.Position2Cell(c.at, x, y);
    EXPECT_EQ(x, c.x) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(y, c.y) << c.at.x << ", " << c.at.y;
  }
  // Before any formation was laid out the squad has no size: everything is its middle cell.
  SquadPosition unsized;
  int x = 9, y = 9;
  unsized.Position2Cell(CVector3(5.0f, -3.0f, 0.0f), x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(SquadPositionTest, FiveMembersInFormationThreeStandInALineOneCellAhead) {
  Ground(0.0f, 0.0f, 40.0f);
  for (float facing : {0.0f, 0.6f}) {
    SCOPED_TRACE(facing);
    const unsigned id = facing == 0.0f ? 1u : 2u;
    Gps* squad = MakeSquad(id);
    for (int i = 0; i < 5; ++i) Join(id, CVector3(20.0f, 20.0f, 0.0f));
    SquadPosition& position = Bhv(squad).GetSquadPosition();
    const CVector3 at(20.0f, 20.0f, 0.0f);
    position.SetPosition(at);
    position.SetFacingAngle(facing);
    position.ComputeNextMicroObjectives(squad, 3);
    EXPECT_EQ(position.GetRadius(), 10.0f) << "the squad's radius";
    const int cells[5][2] = {{0, 1}, {-1, 1}, {1, 1}, {-2, 1}, {2, 1}};
    for (int i = 0; i < 5; ++i) {
      GpsMemberController* member = squad->GetMember(i);
      ASSERT_TRUE(member->HasNextMicroObjective());
      const CVector3 want = SqptCell(at, facing, 10.0f, cells[i][0], cells[i][1]);
      EXPECT_NEAR(member->GetNextMicroObjective().x, want.x, 1e-4f) << i;
      EXPECT_NEAR(member->GetNextMicroObjective().y, want.y, 1e-4f) << i;
    }
  }
}

// Ground ends half a cell left of the squad: the cells further left fall onto its edge, and the
// second of them lands in the place the first took, so the next cell of the formation is used.
TEST_F(SquadPositionTest, ACellRefinedIntoATakenPlaceIsSkipped) {
  Ground(18.0f, 0.0f, 40.0f);
  SquadPosition position;
  position.SetPosition(CVector3(20.0f, 20.0f, 0.0f));
  FormationPattern pattern;
  position.SetRadius(10.0f);
  position.ComputeFormation(3, 5, &pattern);
  ASSERT_EQ(pattern.numChosen, 5);
  const int cells[5][2] = {{0, 1}, {-1, 1}, {1, 1}, {2, 1}, {-1, -1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pattern.chosen[i]->x, cells[i][0]) << i;
    EXPECT_EQ(pattern.chosen[i]->y, cells[i][1]) << i;
  }
  EXPECT_FLOAT_EQ(pattern.chosen[1]->position.x, 18.0f) << "the refined place, not the cell's centre";
  EXPECT_EQ(pattern.grid[1][3], pattern.chosen[1]);
  EXPECT_EQ(pattern.grid[0][3], nullptr);
}

// On a patch of ground smaller than a cell every cell falls onto the middle one: the members
// share it.
TEST_F(SquadPositionTest, MoreMembersThanCellsShareThemInTurn) {
  Ground(19.5f, 19.5f, 1.0f);
  Gps* squad = MakeSquad(1);
  for (int i = 0; i < 3; ++i) Join(1, CVector3(20.0f, 20.0f, 0.0f));
  SquadPosition& position = Bhv(squad).GetSquadPosition();
  position.SetPosition(CVector3(20.0f, 20.0f, 0.0f));
  position.ComputeNextMicroObjectives(squad, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(squad->GetMember(i)->HasNextMicroObjective());
    EXPECT_NEAR(squad->GetMember(i)->GetNextMicroObjective().x, 20.0f, 0.5f) << i;
    EXPECT_NEAR(squad->GetMember(i)->GetNextMicroObjective().y, 20.5f, 1e-4f) << i;
  }
}

}  // namespace
