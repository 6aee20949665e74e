#include "ai/pathfindermanager.h"

#include "ai/calllog_local.h"
#include "ai/pathfinderstrategy.h"
#include "ai/pathpoints_local.h"

namespace AI::Pathfinding {

namespace {

CAreaSearchNode* Parent(const CAreaSearchNode* node) { return node ? node->m_pParent : nullptr; }

// Marks the nodes of the list strictly between `from` and `to` as dropped.
void MarkBetween(CAreaSearchNode* from, const CAreaSearchNode* to) {
  for (CAreaSearchNode* node = from->GetNextNonOptimizedNode(); node && node != to;
       node = node->GetNextNonOptimizedNode()) {
    node->m_optimized = 1;
  }
}

}  // namespace

PathfinderManager& PathfinderManager::Instance() {
  static PathfinderManager manager;
  return manager;
}

void PathfinderManager::Init() {
  CallLog::Record("PathfinderManager::Init");
  CAreaPathNode::InitClass();
  Instance().CleanupAStarPath();
  CAreaSearchNode::ResetSearchNodePool();
  ResetNetworkAndResult();
}

void PathfinderManager::Reset() {
  CallLog::Record("PathfinderManager::Reset");
  ResetNetworkAndResult();
}

void PathfinderManager::ResetNetworkAndResult() {
  CAreaPathNode::Reset();
  Instance().CleanupAStarPath();
}

void PathfinderManager::Shutdown() {
  CallLog::Record("PathfinderManager::Shutdown");
  // The result's nodes write to their areas when they go, so they go before the network.
  Instance().CleanupAStarPath();
  CAreaPathNode::Shutdown();
  ResetNetworkAndResult();
}

void PathfinderManager::Update(float frames) {
  CallLog::Record("PathfinderManager::Update");
  CAreaPathNode::UpdatePenaltyNodes(frames);
}

bool PathfinderManager::ImportAreaPathNodeNetwork(void* block, uint32_t size) {
  Instance().CleanupAStarPath();
  return CAreaPathNode::ImportAreaPathNodeNetwork(block, size);
}

bool PathfinderManager::ImportAreaPathNodeNetwork(void* block, uint32_t size, const NavigationTables& tables) {
  Instance().CleanupAStarPath();
  return CAreaPathNode::ImportAreaPathNodeNetwork(block, size, tables);
}

void PathfinderManager::CleanupAStarPath() {
  while (CAreaSearchNode* node = PopFirst()) CAreaSearchNode::DeleteNode(node);
}

int PathfinderManager::FindDestinationOnNetwork(AI::IAIObject* /*agent*/, const CVector3& destination, CVector3& out,
                                                CAreaPathNode* /*startArea*/, CAreaPathNode*& area) {
  CVector3 moved = destination;
  area = CAreaPathNode::GetClosestPointAndPathNode(moved);
  if (!area) return -2;
  if (area->ContainsPoint(destination) || SameXY(moved, destination)) {
    out = destination;
    return 1;
  }
  out = moved;
  return 2;
}

int PathfinderManager::ExecuteStrategy(AI::IAIObject* agent, IPathfinderStrategy& strategy,
                                       AStarDestinationInfo destination) {
  CVector3 start = strategy.GetStartPosition();
  CAreaPathNode* startArea = CAreaPathNode::GetClosestPointAndPathNode(start);
  if (!startArea || !startArea->ContainsPoint(start)) return -1;
  strategy.SetStartPosition(start);
  CAreaPathNode* goalArea = nullptr;
  if (strategy.HasEndPosition()) {
    CVector3 end;
    const int found = FindDestinationOnNetwork(agent, strategy.GetEndPosition(), end, startArea, goalArea);
    if (found == -2 || (found == 2 && destination == 0)) return -1;
    strategy.SetEndPosition(end);
  }
  return ComputeAStarPath(startArea, goalArea, strategy) ? 1 : -1;
}

CAreaSearchNode* PathfinderManager::AddChildrenToSearchNodeQueue(CAreaSearchNode* node, const CAreaPathNode* goal,
                                                                 CAreaSearchNodeQueue& queue,
                                                                 IPathfinderStrategy& strategy) {
  CAreaPathNode* area = node->m_pArea;
  const CAreaPathNode* parentArea = node->m_pParent ? node->m_pParent->m_pArea : nullptr;
  for (int i = 0; i < area->GetNumLinks(); ++i) {
    CAreaPathNode* neighbour = area->GetLinkTarget(i);
    if (!strategy.ShouldAddChild(node, neighbour, i) || neighbour == parentArea) continue;
    CAreaSearchNode* child = CAreaSearchNode::GetFreeNode();
    if (!child) return nullptr;
    CAreaSearchNode* existing = child->Setup(node, neighbour, i, strategy, area->GetLinkFlags(i));
    if (existing) {
      if (existing->m_closed || !(child->m_f < existing->m_f)) {
        CAreaSearchNode::DeleteNode(child);
      } else {
        neighbour->SetSearchNode(child);
        queue.ReplaceElement(existing, child);
        CAreaSearchNode::DeleteNode(existing);
      }
    } else if (neighbour == goal) {
      return child;
    } else {
      queue.Insert(child);
    }
  }
  return nullptr;
}

bool PathfinderManager::ComputeAStarPath(CAreaPathNode* start, const CAreaPathNode* goal,
                                         IPathfinderStrategy& strategy) {
  CleanupAStarPath();
  if (!start) return false;
  CAreaSearchNodeQueue queue;
  CAreaSearchNode* goalNode = nullptr;
  if (start == goal) {
    goalNode = CAreaSearchNode::GetFreeNode();
    if (!goalNode) return false;
    goalNode->Setup(nullptr, start, -1, strategy, 0);
    strategy.VisitNode(goalNode);
  } else {
    CAreaSearchNode* first = CAreaSearchNode::GetFreeNode();
    if (!first) return false;
    first->Setup(nullptr, start, -1, strategy, 0);
    queue.Insert(first);
    while (CAreaSearchNode* node = queue.PopFirst()) {
      strategy.VisitNode(node);
      if (!strategy.ShouldContinueSearch(node)) {
        CAreaSearchNode::DeleteNode(node);
        break;
      }
      node->m_closed = 1;
      AddElementAtEnd(node);
      goalNode = AddChildrenToSearchNodeQueue(node, goal, queue, strategy);
      if (strategy.ShouldFindSolution() && goalNode) break;
    }
    queue.Clear();
  }
  if (!strategy.ShouldFindSolution()) {
    // A goal node that no path wants is not kept.
    if (goalNode && !goalNode->m_closed) CAreaSearchNode::DeleteNode(goalNode);
    return false;
  }
  if (goalNode) {
    if (!goalNode->m_closed) goalNode->MarkAsSolutionNode();
    AddElementAtEnd(goalNode);
  } else if (strategy.ShouldFindPartialSolution()) {
    goalNode = GetBestPath();
    if (goalNode) {
      CVector3 end;
      goalNode->m_pArea->GetClosestPositionSquared(strategy.GetEndPosition(), end);
      strategy.SetEndPosition(end);
    }
  }
  if (!goalNode) return false;
  TrimSolutionNodeQueue(goalNode);
  SmoothPath(goalNode);
  OptimizePath(strategy.GetEndPosition());
  return true;
}

CAreaSearchNode* PathfinderManager::GetBestPath() const {
  CAreaSearchNode* best = nullptr;
  for (CAreaSearchNode* node = First(); node; node = Next(node)) {
    if (!best || node->m_h < best->m_h) best = node;
  }
  return best;
}

void PathfinderManager::TrimSolutionNodeQueue(CAreaSearchNode* goal) {
  for (CAreaSearchNode* node = goal; node; node = node->m_pParent) {
    if (node->m_pArea->GetSearchNode() == node) node->m_pArea->SetSearchNode(nullptr);
    node->m_closed = node->m_closed ? 0 : 1;
  }
  while (CAreaSearchNode* node = PopFirst()) {
    if (node->m_closed) CAreaSearchNode::DeleteNode(node);
  }
  for (CAreaSearchNode* node = goal; node; node = node->m_pParent) AddElementAtBeginning(node);
}

void PathfinderManager::SmoothPath(CAreaSearchNode* goal) {
  CAreaSearchNode* q = goal;
  CAreaSearchNode* r = Parent(q);
  CAreaSearchNode* s = Parent(r);
  while (s) {
    CVector3 a, b;
    s->m_pArea->GetEdgeVertices(r->m_linkIndex, a, b);
    if (!SameXY(r->m_position, s->m_position)) {
      const float dx = q->m_position.x - s->m_position.x, dy = q->m_position.y - s->m_position.y;
      const float ex = b.x - a.x, ey = b.y - a.y;
      const float c = ex * dy - ey * dx;
      if (c != 0.0f) {
        float t = (dx * (a.y - s->m_position.y) + dy * (s->m_position.x - a.x)) / c;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        r->m_position = CVector3(a.x + t * ex, a.y + t * ey, a.z + t * (b.z - a.z));
      }
    }
    q = r;
    r = s;
    s = Parent(s);
  }
}

void PathfinderManager::OptimizePath(const CVector3& end) {
  CAreaSearchNode* head = First();
  CAreaSearchNode* tail = Last();
  CAreaSearchNode* a = Parent(tail);
  CAreaSearchNode* b = Parent(a);
  if (!a) return;
  if (!b) {
    if (SameXY(head->m_position, tail->m_position) || head->DirectPathToPositionOk(end, tail)) tail->WalkDirect(end);
    return;
  }
  if (a->DirectPathToPositionOk(end, tail)) tail->WalkDirect(end);
  CAreaSearchNode* x = tail;
  while (b && a && x) {
    if (head->DirectPathToSearchNodeOk(x)) {
      MarkBetween(head, x);
      break;
    }
    if (b->DirectPathToSearchNodeOk(x) || SameXY(a->m_position, b->m_position)) {
      a->m_optimized = 1;
      a = b;
      b = Parent(a);
    } else if (b != head && head->DirectPathToSearchNodeOk(a)) {
      MarkBetween(head, a);
      break;
    } else {
      x = a;
      a = b;
      b = Parent(a);
    }
  }
  DeleteOptimizedNodes();
}

}  // namespace AI::Pathfinding
