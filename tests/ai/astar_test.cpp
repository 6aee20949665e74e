// The A* search over written networks: the open queue's order, node replacement, goals taken when
// generated, the kept result and its pulled-tight positions, and the fixed node pool.

#include <map>
#include <utility>
#include <vector>

#include "ai/areasearchnode_local.h"
#include "ai/pathfinderstrategy.h"
#include "nav_fixture.h"

namespace {

using namespace navtest;
using AI::Pathfinding::CAreaSearchNode;
using AI::Pathfinding::CAreaSearchNodeQueue;
using AI::Pathfinding::CDefaultPathfinderStrategy;

CAreaSearchNode* NodeWithF(float f) {
  CAreaSearchNode* node = CAreaSearchNode::GetFreeNode();
  node->m_f = f;
  return node;
}

std::vector<float> PopAll(CAreaSearchNodeQueue& queue) {
  std::vector<float> order;
  while (CAreaSearchNode* node = queue.PopFirst()) {
    order.push_back(node->m_f);
    CAreaSearchNode::DeleteNode(node);
  }
  return order;
}

TEST(AStarQueue, OfEqualCostsTheOlderNodeStaysOnTop) {
  CAreaSearchNode::ResetSearchNodePool();
  CAreaSearchNodeQueue queue;
  CAreaSearchNode* older = NodeWithF(4.0f);
  queue.Insert(NodeWithF(9.0f));
  queue.Insert(older);
  queue.Insert(NodeWithF(4.0f));
  EXPECT_EQ(queue.PopFirst(), older);
  CAreaSearchNode::DeleteNode(older);
  EXPECT_EQ(PopAll(queue), (std::vector<float>{4.0f, 9.0f}));
  EXPECT_EQ(CAreaSearchNode::GetNumFreeNodes(), CAreaSearchNode::kPoolSize);
}

TEST(AStarQueue, ReplacingADeepNodeKeepsTheCheapestOnTop) {
  CAreaSearchNode::ResetSearchNodePool();
  CAreaSearchNodeQueue queue;
  // Heap positions 1-7: 1, 10, 2, 11, 12, 3, 4. Replacing the 11 moves the last element, 4, into
  // position 4, below the 10: it has to rise above it.
  std::vector<CAreaSearchNode*> nodes;
  for (float f : {1.0f, 10.0f, 2.0f, 11.0f, 12.0f, 3.0f, 4.0f}) {
    nodes.push_back(NodeWithF(f));
    queue.Insert(nodes.back());
  }
  ASSERT_EQ(nodes[3]->m_heapIndex, 4);
  queue.ReplaceElement(nodes[3], NodeWithF(20.0f));
  EXPECT_EQ(nodes[3]->m_heapIndex, 0);
  CAreaSearchNode::DeleteNode(nodes[3]);
  EXPECT_EQ(PopAll(queue), (std::vector<float>{1, 2, 3, 4, 10, 12, 20}));
}

// Costs and heuristics from tables, and a record of every popped node's area and parent's area.
class TableStrategy : public CDefaultPathfinderStrategy {
 public:
  TableStrategy(const CVector3& start, const CVector3& end)
      : CDefaultPathfinderStrategy(start, end, 1e9f, kGoalRequired) {}
  float GetCost(const CAreaSearchNode* from, const CAreaSearchNode* to) override {
    auto it = costs.find({from->m_areaIndex, to->m_areaIndex});
    return it == costs.end() ? 1.0f : it->second;
  }
  float GetHeuristicValue(const CAreaSearchNode* node) override {
    auto it = heuristic.find(node->m_areaIndex);
    return it == heuristic.end() ? 0.0f : it->second;
  }
  void VisitNode(CAreaSearchNode* node) override {
    visits.push_back({node->m_areaIndex, node->m_pParent ? node->m_pParent->m_areaIndex : -1});
  }
  std::map<std::pair<int, int>, float> costs;
  std::map<int, float> heuristic;
  std::vector<std::pair<int, int>> visits;
};

// Three columns by two rows of 10 m squares: 0 1 2 along y = 0, 3 4 5 above them.
tools::NavBlockWriter Grid() {
  tools::NavBlockWriter w;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) w.AddSquare(10.0f * float(col), 10.0f * float(row), 10.0f);
  }
  return w;
}

class AStar : public Navigation {
 protected:
  static CVector3 Centre(int area) { return Area(area)->GetCentroid(); }
  static int Run(AI::Pathfinding::IPathfinderStrategy& strategy) {
    return PathfinderManager::Instance().ExecuteStrategy(nullptr, strategy, 1);
  }
  static std::vector<int> PathAreas() {
    std::vector<int> areas;
    for (const CAreaSearchNode* n = PathfinderManager::Instance().First(); n;
         n = AI::Pathfinding::CAreaSearchNodeList::Next(n)) {
      areas.push_back(n->m_areaIndex);
    }
    return areas;
  }
};

TEST_F(AStar, StartAndGoalInOneAreaGiveOneNodeAtTheStart) {
  ASSERT_TRUE(Import(Row(2)));
  CDefaultPathfinderStrategy strategy(CVector3(2, 3, 5), CVector3(8, 8, 0), 500.0f,
                                      CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(Run(strategy), 1);
  ASSERT_EQ(PathAreas(), (std::vector<int>{0}));
  const CVector3 at = PathfinderManager::Instance().First()->m_position;
  EXPECT_EQ(at.x, 2.0f);
  EXPECT_EQ(at.y, 3.0f);
  EXPECT_EQ(at.z, 0.0f) << "the start moved onto the area";
}

TEST_F(AStar, ACheaperWayIntoAQueuedAreaReplacesIt) {
  ASSERT_TRUE(Import(Grid()));
  {
    TableStrategy s(Centre(0), Centre(5));
    s.costs = {{{1, 4}, 10.0f}, {{1, 2}, 100.0f}};
    EXPECT_EQ(Run(s), 1);
    // 4 was queued from 1 at cost 11, then reached from 3 at cost 2: the node popped for it came
    // from 3.
    EXPECT_EQ(s.visits, (std::vector<std::pair<int, int>>{{0, -1}, {1, 0}, {3, 0}, {4, 3}}));
  }
}

TEST_F(AStar, AWayIntoAnExpandedAreaIsIgnoredHoweverCheap) {
  // Four columns by two rows: 0 1 2 3 along y = 0, 4 5 6 7 above them.
  tools::NavBlockWriter w;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 4; ++col) w.AddSquare(10.0f * float(col), 10.0f * float(row), 10.0f);
  }
  ASSERT_TRUE(Import(w));
  TableStrategy s(Centre(0), Centre(7));
  // 1 is expanded first at cost 10 (4 looks far); later 5 reaches it at cost 3, which is ignored:
  // 1 is never popped again.
  s.costs = {{{0, 1}, 10.0f}, {{1, 2}, 1000.0f}, {{1, 5}, 1000.0f}, {{5, 6}, 5.0f}};
  s.heuristic = {{4, 50.0f}};
  EXPECT_EQ(Run(s), 1);
  EXPECT_EQ(s.visits, (std::vector<std::pair<int, int>>{{0, -1}, {1, 0}, {4, 0}, {5, 4}, {6, 5}}));
}

class RefuseAll : public CDefaultPathfinderStrategy {
 public:
  using CDefaultPathfinderStrategy::CDefaultPathfinderStrategy;
  bool ShouldContinueSearch(CAreaSearchNode* /*node*/) override { return false; }
};

TEST_F(AStar, ARefusedStartGivesNoPathNotEvenAPartialOne) {
  ASSERT_TRUE(Import(Row(3)));
  RefuseAll s(CVector3(5, 5, 0), CVector3(25, 5, 0), 500.0f, CDefaultPathfinderStrategy::kPartialPathAllowed);
  EXPECT_EQ(Run(s), -1);
  EXPECT_TRUE(PathfinderManager::Instance().IsEmpty());
  EXPECT_EQ(CAreaSearchNode::GetNumFreeNodes(), CAreaSearchNode::kPoolSize);
}

TEST_F(AStar, AfterASearchOnlyThePathStaysAndNoAreaPointsAtANode) {
  // From 3 to 5 with 4, the square between them, closed: round through the bottom row.
  ASSERT_TRUE(Import(Grid()));
  Area(4)->MarkAsOutOfArea();
  CDefaultPathfinderStrategy round(CVector3(2, 18, 0), CVector3(28, 18, 0), 500.0f,
                                   CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(Run(round), 1);
  const std::vector<int> path = PathAreas();
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.front(), 3);
  EXPECT_EQ(path.back(), 5);
  int listed = 0;
  for (const CAreaSearchNode* n = PathfinderManager::Instance().First(); n;
       n = AI::Pathfinding::CAreaSearchNodeList::Next(n)) {
    ++listed;
    EXPECT_EQ(n->m_optimized, 0);
  }
  EXPECT_EQ(CAreaSearchNode::GetNumFreeNodes(), CAreaSearchNode::kPoolSize - listed);
  for (int i = 0; i < CAreaPathNode::GetNumAreas(); ++i) EXPECT_EQ(Area(i)->GetSearchNode(), nullptr) << i;
  // Every waypoint between the ends lies on its area's outline (smoothing keeps each on the edge
  // it entered by); the last stands at the end's x and y.
  const CAreaSearchNode* last = PathfinderManager::Instance().Last();
  for (const CAreaSearchNode* n = AI::Pathfinding::CAreaSearchNodeList::Next(PathfinderManager::Instance().First());
       n != last; n = AI::Pathfinding::CAreaSearchNodeList::Next(n)) {
    CVector3 onOutline;
    EXPECT_NEAR(n->m_pArea->GetClosestPositionSquared(n->m_position, onOutline), 0.0f, 1e-6f) << n->m_areaIndex;
  }
  // Pulled tight, the way runs along the closed square's lower side: 1 and 2 are entered at its
  // corners, where 0 and 5 already stand, so they are dropped. The end is not in straight sight of
  // the corner, so the last waypoint stays there.
  EXPECT_EQ(path, (std::vector<int>{3, 0, 5}));
  EXPECT_EQ(last->m_position.x, 20.0f);
  EXPECT_EQ(last->m_position.y, 10.0f);
}

TEST_F(AStar, AnExhaustedPoolEndsTheSearchWithoutAPath) {
  tools::NavBlockWriter w;
  // A corridor of more squares than the pool has nodes: every square is expanded on the way.
  for (int i = 0; i < 1600; ++i) w.AddSquare(float(i), 0.0f, 1.0f);
  ASSERT_TRUE(Import(w));
  CDefaultPathfinderStrategy s(CVector3(0.5f, 0.5f, 0), CVector3(1599.5f, 0.5f, 0), 1e9f,
                               CDefaultPathfinderStrategy::kGoalRequired);
  EXPECT_EQ(Run(s), -1);
  PathfinderManager::Instance().CleanupAStarPath();
  EXPECT_EQ(CAreaSearchNode::GetNumFreeNodes(), CAreaSearchNode::kPoolSize);
}

}  // namespace
