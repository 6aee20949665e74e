#pragma once
// What an A* search over the navigation areas does besides its mechanics: where it starts and
// ends, step costs and the heuristic, which areas it may enter, when it stops, whether it wants a
// path, and what a visited area means. Strategies live on their caller's stack for one search.

#include <cstdint>

#include "ai/areasearchnode_local.h"
#include "corelib/math_vector.h"

namespace AI::RuntimeRig {
struct RigQuery;
}

namespace AI::Pathfinding {

class IPathfinderStrategy {
 public:
  virtual void VisitNode(CAreaSearchNode* /*node*/) {}
  virtual bool ShouldFindSolution() = 0;
  virtual bool ShouldFindPartialSolution() = 0;
  virtual bool ShouldContinueSearch(CAreaSearchNode* node) = 0;
  virtual bool ShouldAddChild(CAreaSearchNode* /*from*/, CAreaPathNode* area, int /*link*/) {
    return area->IsEnabled();
  }
  // The horizontal step between the nodes times the penalty of the area left.
  virtual float GetCost(const CAreaSearchNode* from, const CAreaSearchNode* to);
  virtual float GetCumulativeCost(const CAreaSearchNode* from, const CAreaSearchNode* to);
  // Horizontal distance to the end position.
  virtual float GetHeuristicValue(const CAreaSearchNode* node);
  virtual float GetTotalCost(const CAreaSearchNode* node) { return node->m_g + node->m_h; }
  virtual CVector3 GetStartPosition() const = 0;
  virtual void SetStartPosition(const CVector3& position) = 0;
  virtual CVector3 GetEndPosition() const = 0;
  virtual void SetEndPosition(const CVector3& /*position*/) {}
  virtual bool HasEndPosition() = 0;
  virtual ~IPathfinderStrategy() = default;
};

// A point-to-point path.
class CDefaultPathfinderStrategy : public IPathfinderStrategy {
 public:
  // 0 accepts a path to the most promising area when the goal is out of reach; 1 requires it.
  enum PathStyle : int32_t { kPartialPathAllowed = 0, kGoalRequired = 1 };

  CDefaultPathfinderStrategy(const CVector3& start, const CVector3& end, float maximumCost, PathStyle style)
      : m_start(start), m_end(end), m_maximumCost(maximumCost), m_style(style) {}

  bool ShouldFindSolution() override { return true; }
  bool ShouldFindPartialSolution() override { return m_style == kPartialPathAllowed; }
  // Runs on past the maximum cost while the path so far is short.
  bool ShouldContinueSearch(CAreaSearchNode* node) override {
    return node->m_f <= m_maximumCost || node->m_g <= 0.25f * m_maximumCost;
  }
  CVector3 GetStartPosition() const override { return m_start; }
  void SetStartPosition(const CVector3& position) override { m_start = position; }
  CVector3 GetEndPosition() const override { return m_end; }
  void SetEndPosition(const CVector3& position) override { m_end = position; }
  bool HasEndPosition() override { return true; }

 private:
  CVector3 m_start;
  CVector3 m_end;
  float m_maximumCost;
  PathStyle m_style;
};

// A uniform-cost search outward from the query's position that collects the rigs of the query's
// type within its radius and path distance.
class RuntimeRigSearchPathfinderStrategy : public IPathfinderStrategy {
 public:
  // The type value that accepts rigs of every type.
  static constexpr uint32_t kAnyType = 0x99561ebe;

  explicit RuntimeRigSearchPathfinderStrategy(AI::RuntimeRig::RigQuery* query);

  void VisitNode(CAreaSearchNode* node) override;
  bool ShouldFindSolution() override { return false; }
  bool ShouldFindPartialSolution() override { return false; }
  bool ShouldContinueSearch(CAreaSearchNode* node) override;
  float GetHeuristicValue(const CAreaSearchNode* /*node*/) override { return 0.0f; }
  CVector3 GetStartPosition() const override;
  void SetStartPosition(const CVector3& position) override;
  CVector3 GetEndPosition() const override { return GetStartPosition(); }
  bool HasEndPosition() override { return false; }

 private:
  AI::RuntimeRig::RigQuery* m_pQuery;
  float m_radiusSquared;
};

// The reachable point nearest to a target, among the areas within the maximum cost of the start.
class ObjectiveRefinementStrategy : public IPathfinderStrategy {
 public:
  ObjectiveRefinementStrategy(const CVector3& start, const CVector3& target, float maximumCost)
      : m_start(start), m_target(target), m_best(start), m_maximumCost(maximumCost) {}

  void VisitNode(CAreaSearchNode* node) override;
  bool ShouldFindSolution() override { return false; }
  bool ShouldFindPartialSolution() override { return false; }
  bool ShouldContinueSearch(CAreaSearchNode* node) override {
    return node->m_f <= m_maximumCost && m_bestDistanceSquared > 0.0f;
  }
  CVector3 GetStartPosition() const override { return m_start; }
  void SetStartPosition(const CVector3& position) override { m_start = position; }
  // The heuristic measures from the start.
  CVector3 GetEndPosition() const override { return m_start; }
  bool HasEndPosition() override { return false; }
  // The start given to the constructor when the search found nothing nearer.
  const CVector3& GetBestPoint() const { return m_best; }

 private:
  CVector3 m_start;
  CVector3 m_target;
  CVector3 m_best;
  float m_bestDistanceSquared = 3.4028235e38f;
  float m_maximumCost;
};

}  // namespace AI::Pathfinding
