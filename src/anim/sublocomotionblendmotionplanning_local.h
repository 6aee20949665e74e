#pragma once
// The planner of moves that end in a core pose no locomotion clip ends in: the soldier goes from
// the start to the end over the transition the motion graph offers between its core pose and the
// end's, or over half a second of sliding when there is none.

#include <cstdint>

#include "anim/motionplanning.h"

class LowResLocomotionPlayBack;

class SubLocomotionBlendMotionPlanning : public MotionPlanning {
 public:
  // The time a move without a transition clip takes.
  static constexpr float kSlideTime = 0.5f;

  // interpolate: the soldier moves smoothly from start to end; else it stands at the start and
  // is put at the end when a quarter of a second remains.
  explicit SubLocomotionBlendMotionPlanning(bool interpolate) : m_interpolate(interpolate ? 1 : 0) {}
  ~SubLocomotionBlendMotionPlanning() override;

  void Init(AI::IAIObject* ai, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
            const EndWayPoint& end, SoldierAnimationController& sac) override;
  // True in the frame the remaining time goes below 0.
  bool Execute(float dt, SoldierAnimationController& sac) override;

  float GetRemainingTime() const { return m_remaining; }
  // The share of the move done: 0 at the start, 1 when the remaining time reaches 0.
  float GetFraction() const;
  const LowResLocomotionPlayBack* GetPlayBack() const { return m_pPlayBack; }

 private:
  int32_t m_interpolate;
  CVector3 m_start{0.0f, 0.0f, 0.0f};
  CVector3 m_end{0.0f, 0.0f, 0.0f};
  float m_startHeading = 0.0f;
  float m_endHeading = 0.0f;
  LowResLocomotionPlayBack* m_pPlayBack = nullptr;  // owned
  float m_remaining = kSlideTime;
  float m_total = kSlideTime;
};
