#include "ai/pathfinderstrategy.h"

#include "ai/runtimerig.h"

namespace AI::Pathfinding {

float IPathfinderStrategy::GetCost(const CAreaSearchNode* from, const CAreaSearchNode* to) {
  return from->m_position.DistanceXY(to->m_position) * from->m_pArea->GetPenalty();
}

float IPathfinderStrategy::GetCumulativeCost(const CAreaSearchNode* from, const CAreaSearchNode* to) {
  return GetCost(from, to) + from->m_g;
}

float IPathfinderStrategy::GetHeuristicValue(const CAreaSearchNode* node) {
  return node->m_position.DistanceXY(GetEndPosition());
}

RuntimeRigSearchPathfinderStrategy::RuntimeRigSearchPathfinderStrategy(AI::RuntimeRig::RigQuery* query)
    : m_pQuery(query), m_radiusSquared(query->radius * query->radius) {}

CVector3 RuntimeRigSearchPathfinderStrategy::GetStartPosition() const { return m_pQuery->position; }

void RuntimeRigSearchPathfinderStrategy::SetStartPosition(const CVector3& position) { m_pQuery->position = position; }

bool RuntimeRigSearchPathfinderStrategy::ShouldContinueSearch(CAreaSearchNode* node) {
  return node->m_f <= m_pQuery->maximumPathDistance && m_pQuery->maximum >= m_pQuery->count;
}

void RuntimeRigSearchPathfinderStrategy::VisitNode(CAreaSearchNode* node) {
  using AI::RuntimeRig::IRigInstance;
  AI::RuntimeRig::RigQuery& query = *m_pQuery;
  const CVector3 centre = query.position;
  for (IAreaPathNodeObject* object = CAreaPathNode::GetFirstObjectInAreaPathNode(node->m_pArea); object;
       object = object->PNO_GetNext()) {
    if (object->PNO_GetType() != IRigInstance::kAreaObjectType) continue;
    auto* rig = static_cast<IRigInstance*>(object);
    if (query.type != kAnyType && rig->GetType() != query.type) continue;
    const CVector3 position = rig->GetPosition();
    const float distance = position.DistanceXY(node->m_position) + node->m_g;
    if (position.DistanceSquaredXY(centre) >= m_radiusSquared || distance >= query.maximumPathDistance) continue;
    // The stop rule lets the count pass the maximum within one area; the tables end at 257.
    if (query.count >= uint32_t(AI::RuntimeRig::RigQuery::kTableSize)) continue;
    query.results[query.count] = rig;
    query.distances[query.count] = distance;
    ++query.count;
  }
}

void ObjectiveRefinementStrategy::VisitNode(CAreaSearchNode* node) {
  if (node->m_pArea->ContainsPoint(m_target)) {
    m_best = m_target;
    m_bestDistanceSquared = 0.0f;
    return;
  }
  CVector3 closest;
  const float d = node->m_pArea->GetClosestPositionSquared(m_target, closest);
  if (d < m_bestDistanceSquared) {
    m_best = closest;
    m_bestDistanceSquared = d;
  }
}

}  // namespace AI::Pathfinding
