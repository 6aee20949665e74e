#pragma once
// The planner of soldiers at a coarse AI level of detail: slides the soldier along the way point
// polyline at one speed, turning at most 3 pi radians a second, while the forward run cycle plays
// at the rate that fits a whole number of cycles into the trip.

#include <cstdint>
#include <vector>

#include "anim/motionplanning.h"

class LowResLocomotionPlayBack;

class LowResMotionPlanning : public MotionPlanning {
 public:
  // Points closer than this on the ground plane to the last point kept are dropped.
  static constexpr float kMinimumSpacingSquared = 0.01f;
  static constexpr float kTurnRate = 9.424778f;  // radians a second

  LowResMotionPlanning();
  ~LowResMotionPlanning() override;

  void Init(AI::IAIObject* ai, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
            const EndWayPoint& end, SoldierAnimationController& sac) override;
  // True once the route is walked and the soldier faces the end heading (if one was given).
  bool Execute(float dt, SoldierAnimationController& sac) override;

  float GetSpeed() const { return m_speed; }
  float GetPlaybackRate() const { return m_playbackRate; }
  const std::vector<CVector3>& GetRoute() const { return m_route; }
  const LowResLocomotionPlayBack* GetPlayBack() const { return m_pPlayBack; }

 private:
  void DetermineSpeeed(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end);
  void StartPlayBack(const CVector3& from, SoldierAnimationController& sac);

  CVector3 m_start{0.0f, 0.0f, 0.0f};
  std::vector<CVector3> m_route;
  uint32_t m_next = 0;
  int32_t m_endHeadingSpecified = 0;
  float m_endHeading = 0.0f;
  float m_speed;
  float m_playbackRate = 1.0f;
  LowResLocomotionPlayBack* m_pPlayBack = nullptr;  // owned
  bool m_started = false;
};
