// Path requests and the strategies over written networks: partial and required goals, the rig
// search's two limits, position refinement, the controller's short paths, waypoint limits and the
// rig fix-ups.

#include <cmath>
#include <vector>

#include "ai/pathfindercontroller_local.h"
#include "ai/pathfinderstrategy.h"
#include "ai/runtimerig.h"
#include "ai/tactic_local.h"
#include "brain_fixture.h"
#include "nav_fixture.h"

namespace {

using namespace navtest;
using AI::Pathfinding::CDefaultPathfinderStrategy;
using AI::Pathfinding::PathfinderController;
using AI::Pathfinding::PathFindInfo;
using AI::Pathfinding::RuntimeRigSearchPathfinderStrategy;
using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::RigAlias;
using AI::RuntimeRig::RigQuery;

std::vector<CVector3> Waypoints(const PathfinderController& c) {
  std::vector<CVector3> out;
  for (int i = 0; i < c.GetNumSolutionNodes(); ++i) out.push_back(c.GetSolutionNode(i));
  return out;
}

// Squares of side 2 climbing a staircase: two along x, two along y, and so on.
tools::NavBlockWriter Staircase(int cells) {
  tools::NavBlockWriter w;
  int x = 0, y = 0;
  for (int i = 0; i < cells; ++i) {
    w.AddSquare(2.0f * float(x), 2.0f * float(y), 2.0f);
    (i / 2) % 2 == 0 ? ++x : ++y;
  }
  return w;
}

class Strategies : public Navigation {};

TEST_F(Strategies, AnUnreachableGoalGivesAPartialPathOnlyWithStyleZero) {
  tools::NavBlockWriter w = Row(4);
  ASSERT_TRUE(Import(w));
  Area(2)->MarkAsOutOfArea();
  const CVector3 start(5, 5, 0), goal(35, 5, 0);
  CDefaultPathfinderStrategy required(start, goal, 500.0f, CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, required, 1), -1);

  CDefaultPathfinderStrategy partial(start, goal, 500.0f, CDefaultPathfinderStrategy::kPartialPathAllowed);
  EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, partial, 1), 1);
  // The expanded area nearest the goal is 1; the end moves to its outline nearest the goal.
  const CVector3 end = partial.GetEndPosition();
  EXPECT_FLOAT_EQ(end.x, 20.0f);
  EXPECT_FLOAT_EQ(end.y, 5.0f);
  EXPECT_EQ(IndexOf(PathfinderManager::Instance().Last()->m_pArea), 1);

  // A plain request (no agent) takes the partial path.
  PathfinderController controller;
  PathFindInfo plain;
  plain.start = start;
  plain.end = goal;
  plain.destinationInfo = 1;
  EXPECT_EQ(controller.Pathfind(plain), 1);
  ASSERT_GE(controller.GetNumSolutionNodes(), 1);
  EXPECT_FLOAT_EQ(Waypoints(controller).back().x, 20.0f);
}

TEST_F(Strategies, AnEndOffTheNetworkNeedsLeaveToMove) {
  ASSERT_TRUE(Import(Row(2)));
  CDefaultPathfinderStrategy strict(CVector3(5, 5, 0), CVector3(15, 25, 0), 500.0f,
                                    CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, strict, 0), -1);
  CDefaultPathfinderStrategy moved(CVector3(5, 5, 0), CVector3(15, 25, 0), 500.0f,
                                   CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, moved, 1), 1);
  EXPECT_FLOAT_EQ(moved.GetEndPosition().y, 10.0f);
  // A start off the network moves onto the nearest outline, which counts as inside.
  CDefaultPathfinderStrategy off(CVector3(5, 15, 0), CVector3(15, 5, 0), 500.0f,
                                 CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, off, 0), 1);
  EXPECT_FLOAT_EQ(off.GetStartPosition().y, 10.0f);
  // Without any area there is no start.
  PathfinderManager::Shutdown();
  CDefaultPathfinderStrategy none(CVector3(5, 5, 0), CVector3(15, 5, 0), 500.0f,
                                  CDefaultPathfinderStrategy::kPartialPathAllowed);
  EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, none, 1), -1);
}

TEST_F(Strategies, TheRigSearchKeepsToItsRadiusAndItsPathDistance) {
  // An L: 0 and 1 along x, 2 above 1. From (2, 8) a rig in 2 is near across the corner but
  // further by way of 1.
  tools::NavBlockWriter w;
  w.AddSquare(0, 0, 10);
  w.AddSquare(10, 0, 10);
  w.AddSquare(10, 10, 10);
  ASSERT_TRUE(Import(w));
  IRigInstance nearAcross(AI::RuntimeRig::kRigTypeCover, 0), farAlong(AI::RuntimeRig::kRigTypeCover, 0),
      melee(AI::RuntimeRig::kRigTypeMelee, 0);
  nearAcross.SetPosition(CVector3(11, 11, 0));  // 9.5 away, 11.4 by path
  farAlong.SetPosition(CVector3(19, 1, 0));     // 17.5 away, 17.1 by path
  melee.SetPosition(CVector3(3, 3, 0));
  for (IRigInstance* rig : {&nearAcross, &farAlong, &melee}) ASSERT_TRUE(PathfinderManager::AddAreaPathNodeObject(rig));
  struct Case {
    float radius, pathDistance;
    uint32_t type;
    std::vector<IRigInstance*> found;
  };
  const Case cases[] = {
      {10.0f, 100.0f, AI::RuntimeRig::kRigTypeCover, {&nearAcross}},  // 1 outside the radius
      {100.0f, 11.0f, AI::RuntimeRig::kRigTypeCover, {}},             // 2 beyond the path distance
      {100.0f, 12.0f, AI::RuntimeRig::kRigTypeCover, {&nearAcross}},
      {100.0f, 100.0f, AI::RuntimeRig::kRigTypeCover, {&farAlong, &nearAcross}},
      {100.0f, 100.0f, RuntimeRigSearchPathfinderStrategy::kAnyType, {&melee, &farAlong, &nearAcross}},
  };
  for (const Case& c : cases) {
    RigQuery query;
    query.position = CVector3(2, 8, 4);
    query.radius = c.radius;
    query.maximumPathDistance = c.pathDistance;
    query.type = c.type;
    RuntimeRigSearchPathfinderStrategy search(&query);
    // It wants no path: -1, with what it gathered in the query.
    EXPECT_EQ(PathfinderManager::Instance().ExecuteStrategy(nullptr, search, 1), -1);
    EXPECT_EQ(std::vector<IRigInstance*>(query.results, query.results + query.count), c.found)
        << c.radius << " " << c.pathDistance;
    EXPECT_EQ(query.position.z, 0.0f) << "the centre moved onto the network";
  }
  // The path distance of the rig across the corner: to 1's entry (10, 8), up to (10, 10), then on.
  RigQuery query;
  query.position = CVector3(2, 8, 0);
  query.radius = 100.0f;
  query.maximumPathDistance = 100.0f;
  query.type = AI::RuntimeRig::kRigTypeCover;
  RuntimeRigSearchPathfinderStrategy search(&query);
  PathfinderManager::Instance().ExecuteStrategy(nullptr, search, 1);
  ASSERT_EQ(query.count, 2u);
  EXPECT_NEAR(query.distances[1], 8.0f + 2.0f + std::sqrt(2.0f), 1e-4f);
  // Rigs leave their lists when they are unhooked.
  for (IRigInstance* rig : {&nearAcross, &farAlong, &melee}) PathfinderManager::RemovedAreaPathNodeObject(rig);
}

TEST_F(Strategies, RefinementFindsTheTargetInTheStartAreaOrTheNearestReachablePoint) {
  ASSERT_TRUE(Import(Row(3)));
  const CVector3 inside(7.25f, 3.5f, 9.0f);
  const CVector3 refined = PathfinderController::GetRefinedPosition(CVector3(2, 2, 0), inside, 500.0f);
  EXPECT_EQ(refined.x, inside.x);
  EXPECT_EQ(refined.y, inside.y);
  EXPECT_EQ(refined.z, inside.z);
  // Found at the start: not even the start area was expanded.
  EXPECT_EQ(PathfinderManager::Instance().GetCount(), 0);

  // Off the network: the nearest outline point among the areas reached. Each popped area counts
  // before the cost stops the search, so a limit of 5 still reaches the neighbour.
  struct Case {
    float maximumCost, x;
  };
  for (const Case& c : {Case{500.0f, 25.0f}, Case{5.0f, 20.0f}, Case{-1.0f, 10.0f}}) {
    const CVector3 p = PathfinderController::GetRefinedPosition(CVector3(2, 2, 0), CVector3(25, 14, 0), c.maximumCost);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.maximumCost;
    EXPECT_FLOAT_EQ(p.y, 10.0f) << c.maximumCost;
  }
  // Without a network: the start as it was given.
  PathfinderManager::Shutdown();
  const CVector3 p = PathfinderController::GetRefinedPosition(CVector3(2, 40, 1), CVector3(25, 5, 0), 500.0f);
  EXPECT_EQ(p.y, 40.0f);
  EXPECT_EQ(p.z, 1.0f);
}

class PathRequests : public aitest::BrainTest {
 protected:
  void SetUp() override {
    BrainTest::SetUp();
    PathfinderManager::Init();
  }
  void TearDown() override {
    PathfinderManager::Shutdown();
    BrainTest::TearDown();
  }
  PathFindInfo Request(const CVector3& from, const CVector3& to) {
    m_soldier.SetPosition(from);
    PathFindInfo request;
    request.start = from;
    request.end = to;
    request.agent = &m_ai;
    request.destinationInfo = 1;
    return request;
  }
  PathfinderController& Controller() { return *m_ai.Pathfinding(); }
};

TEST_F(PathRequests, AnAgentWithinHalfAMetreGetsItsTwoPointsWithoutASearch) {
  // No network at all: no search could succeed.
  PathFindInfo request = Request(CVector3(1, 1, 0), CVector3(1.3f, 1.3f, 0));
  EXPECT_EQ(Controller().Pathfind(request), 1);
  EXPECT_EQ(request.locomotionType, RigAlias::kLocomotionType0);
  const std::vector<CVector3> path = Waypoints(Controller());
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].x, 1.0f);
  EXPECT_EQ(path[1].x, 1.3f);
  EXPECT_NEAR(request.pathLength, std::sqrt(0.18f), 1e-5f);

  request = Request(CVector3(1, 1, 0), CVector3(5, 1, 0));
  EXPECT_EQ(Controller().Pathfind(request), -1);
  EXPECT_EQ(Controller().GetNumSolutionNodes(), 0);
}

TEST_F(PathRequests, PathsAreMeasuredAndChooseTheirLocomotion) {
  ASSERT_TRUE(Import(Row(3)));
  struct Case {
    CVector3 to;
    float length;
    RigAlias::LocomotionType type;
  };
  for (const Case& c :
       {Case{{5, 9, 0}, 4.0f, RigAlias::kLocomotionType1}, Case{{25, 5, 0}, 20.0f, RigAlias::kLocomotionType2}}) {
    PathFindInfo request = Request(CVector3(5, 5, 0), c.to);
    ASSERT_EQ(Controller().Pathfind(request), 1);
    EXPECT_NEAR(request.pathLength, c.length, 1e-4f);
    EXPECT_EQ(request.locomotionType, c.type);
    const std::vector<CVector3> path = Waypoints(Controller());
    ASSERT_GE(path.size(), 2u);
    // The start is not repeated, and the end closes the path.
    EXPECT_EQ(path.front().x, 5.0f);
    EXPECT_EQ(path.back().x, c.to.x);
    EXPECT_EQ(path.back().y, c.to.y);
    EXPECT_EQ(request.exitFound + request.entryFound, 0);
  }
  // An agent's request needs its goal.
  Area(1)->MarkAsOutOfArea();
  PathFindInfo request = Request(CVector3(5, 5, 0), CVector3(25, 5, 0));
  EXPECT_EQ(Controller().Pathfind(request), -1);
  EXPECT_EQ(Controller().GetNumSolutionNodes(), 0);
}

TEST_F(PathRequests, ASearchGivesAtMostThirtyWaypoints) {
  ASSERT_TRUE(Import(Staircase(120)));
  PathFindInfo request = Request(CVector3(1, 1, 0), CVector3(119, 119, 0));
  ASSERT_EQ(Controller().Pathfind(request), 1);
  EXPECT_GT(PathfinderManager::Instance().GetCount(), 30) << "the search's own path is longer";
  EXPECT_EQ(Controller().GetNumSolutionNodes(), PathfinderController::kMaxSearchWaypoints);
}

TEST_F(PathRequests, RigsWithoutAFittingAliasLeaveThePathItsPlainEnds) {
  ASSERT_TRUE(Import(Row(3)));
  IRigInstance from(AI::RuntimeRig::kRigTypeCover, 0), to(AI::RuntimeRig::kRigTypeCover, 0);
  from.SetPosition(CVector3(4, 5, 0));
  to.SetPosition(CVector3(26, 5, 0));
  PathFindInfo request = Request(CVector3(5, 5, 0), CVector3(0, 0, 0));
  request.exitRig = &from;
  request.entryRig = &to;
  request.orientEntryRig = 1;
  ASSERT_EQ(Controller().Pathfind(request), 1);
  EXPECT_EQ(request.exitFound, 0);
  EXPECT_EQ(request.entryFound, 0);
  const std::vector<CVector3> path = Waypoints(Controller());
  EXPECT_EQ(path.front().x, 4.0f) << "from the exit rig";
  EXPECT_EQ(path.back().x, 26.0f) << "to the entry rig";
  // The entry rig turned to face the path: its front points back along -x, its right along +y.
  CMatrix turned;
  to.GetRotation().GetMatrix(turned);
  EXPECT_NEAR(turned.m[1][0], -1.0f, 1e-5f);
  EXPECT_NEAR(turned.m[0][1], 1.0f, 1e-5f);
  EXPECT_EQ(to.GetPosition().x, 26.0f);
}

TEST_F(PathRequests, ATacticsMoveWalksTheFoundPath) {
  ASSERT_TRUE(Import(Row(3)));
  m_soldier.SetPosition(CVector3(5, 5, 0));
  CLocomotionAction* walk = ITactic::MoveToPoint(&m_ai, CVector3(25, 5, 0), 3.0f, false, 100.0f, 100.0f);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1);
  EXPECT_EQ(Controller().GetNumSolutionNodes(), 2);
  EXPECT_EQ(ITactic::MoveToPoint(&m_ai, CVector3(45, 5, 0), 3.0f, false, 100.0f, 10.0f), nullptr)
      << "longer than allowed";
}

// A controller whose way points a test lays out.
class LaidController : public PathfinderController {
 public:
  void Lay(const std::vector<CVector3>& points) {
    m_numWaypoints = int(points.size());
    for (size_t i = 0; i < points.size(); ++i) m_waypoints[i] = points[i];
  }
};

TEST(RigFixups, ExitAndEntryJoinThePathSevenTenthsAlong) {
  struct Case {
    CVector3 alias;
    std::vector<float> xs;  // the new path's x, along y = 0
  };
  const Case cases[] = {
      {{1, 1, 0}, {1, 1.7f, 4, 8}},     // meets the first segment at 1
      {{5, -1, 0}, {5, 5.7f, 8}},       // meets the second at 5
      {{-3, 0, 0}, {-3, 0.7f, 4, 8}},   // before the path: at its start
      {{12, 0, 0}, {12, 0.7f, 4, 8}},   // beyond the whole path: waypoint 0 advanced
      {{3.9f, 0, 0}, {3.9f, 4.6f, 8}},  // the 0.7 runs over a waypoint
  };
  for (const Case& c : cases) {
    LaidController path;
    path.Lay({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}});
    path.FixupRigExit(c.alias, false);
    const std::vector<CVector3> got = Waypoints(path);
    ASSERT_EQ(got.size(), c.xs.size()) << c.alias.x;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i].x, c.xs[i], 1e-5f) << c.alias.x << " " << i;
  }
  LaidController path;
  path.Lay({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}});
  path.FixupRigEntry(CVector3(9, 1, 0));
  const std::vector<CVector3> got = Waypoints(path);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(got[1].x, 4.0f, 1e-5f);
  EXPECT_NEAR(got[2].x, 7.3f, 1e-5f);
  EXPECT_NEAR(got[3].x, 9.0f, 1e-5f);
}

TEST(RigFixups, AnEntryRigOnTheApproachKeepsItsOrientation) {
  IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 0);
  rig.SetPosition(CVector3(5, 5, 0));
  auto rotation = [&rig] {
    CMatrix m;
    rig.GetRotation().GetMatrix(m);
    return m;
  };
  PathfinderController::OrientRigToPath(&rig, CVector3(5.005f, 4.995f, 3));
  EXPECT_EQ(rotation().m[1][1], 1.0f);
  PathfinderController::OrientRigToPath(&rig, CVector3(5, 15, 0));
  EXPECT_NEAR(rotation().m[1][1], 1.0f, 1e-6f);
  PathfinderController::OrientRigToPath(&rig, CVector3(15, 5, 0));
  EXPECT_NEAR(rotation().m[1][0], 1.0f, 1e-6f);
  EXPECT_NEAR(rotation().m[0][1], -1.0f, 1e-6f);
  EXPECT_EQ(rig.GetPosition().y, 5.0f);
}

}  // namespace
