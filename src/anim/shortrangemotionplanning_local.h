#pragma once
// The planner of moves shorter than a little more than half a walk step: slides the soldier along
// the way point polyline at walk speed, facing along the leg it is on, with no clip of its own.

#include <vector>

#include "anim/motionplanning.h"

class ShortRangeMotionPlanning : public MotionPlanning {
 public:
  void Init(AI::IAIObject* ai, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
            const EndWayPoint& end, SoldierAnimationController& sac) override;
  // True once every leg is walked. The place depends only on the time walked so far.
  bool Execute(float dt, SoldierAnimationController& sac) override;

  const std::vector<CVector3>& GetRoute() const { return m_route; }

 private:
  std::vector<CVector3> m_route;
  float m_travelled = 0.0f;
};
