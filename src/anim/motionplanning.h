#pragma once
// A locomotion request (a start, middle and end way point, each with a position and maybe a speed,
// the ends maybe with a heading and core pose) and the planner interface that turns a request into
// movement, with the choice among the planners.

#include <cstdint>
#include <list>

#include "anim/control/util.h"
#include "anim/locomotion_local.h"
#include "corelib/math_vector.h"

class SoldierAnimationController;
namespace AI {
class IAIObject;
}

// The start of a move; an end way point has the same layout. The heading is in radians, kept in
// [0, 2 pi).
class StartWayPoint {
 public:
  explicit StartWayPoint(const CVector3& position) : m_position(position) {}
  void GetPosition(CVector3& out) const { out = m_position; }
  void SetSpeed(float speed) {
    m_speed = speed;
    m_speedSpecified = 1;
  }
  float GetSpeed() const { return m_speed; }
  bool IsSpeedSpecified() const { return m_speedSpecified != 0; }
  void SetOrientationAndCorePose(float heading, unsigned corePose) {
    m_heading = UTIL::ForceOrientationWithinRangeRadians(heading);
    m_corePose = corePose;
    m_orientationSpecified = 1;
  }
  float GetOrientation() const { return m_heading; }
  unsigned GetCorePose() const { return m_corePose; }
  bool IsOrientationAndCorePoseSpecified() const { return m_orientationSpecified != 0; }

 private:
  CVector3 m_position;
  float m_heading = 0.0f;
  unsigned m_corePose = 0;
  float m_speed = 0.0f;
  int32_t m_orientationSpecified = 0;
  int32_t m_speedSpecified = 0;
};

class EndWayPoint : public StartWayPoint {
 public:
  using StartWayPoint::StartWayPoint;
};

class MiddleWayPoint {
 public:
  explicit MiddleWayPoint(const CVector3& position) : m_position(position) {}
  void GetPosition(CVector3& out) const { out = m_position; }
  void SetSpeed(float speed) {
    m_speed = speed;
    m_speedSpecified = 1;
  }
  float GetSpeed() const { return m_speed; }
  bool IsSpeedSpecified() const { return m_speedSpecified != 0; }

 private:
  CVector3 m_position;
  float m_speed = 0.0f;
  int32_t m_speedSpecified = 0;
};

// A locomotion planner: it moves a soldier along a request, one Execute a frame.
class MotionPlanning {
 public:
  virtual ~MotionPlanning() = default;
  virtual void Init(AI::IAIObject* ai, const StartWayPoint& /*start*/, const std::list<MiddleWayPoint*>& /*middles*/,
                    const EndWayPoint& /*end*/, SoldierAnimationController& /*controller*/) {
    m_pAI = ai;
  }
  // dt in seconds; true once the move is complete.
  virtual bool Execute(float dt, SoldierAnimationController& controller) = 0;
  virtual void SetHaveATarget(bool /*on*/) {}
  virtual void SetTargetLocation(const CVector3& /*target*/) {}

  // The planner for a request; the caller owns it.
  static MotionPlanning* ChooseSolver(bool highResolution, const StartWayPoint& start,
                                      const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end);

 protected:
  AI::IAIObject* m_pAI = nullptr;
};

// Index 0 and below: the start; 1 to n: the middle way points in order; n + 1 and above: the end.
void GetWayPointPosition(int i, CVector3& out, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
                         const EndWayPoint& end);
// The length of the way point polyline on the ground plane: heights never count.
float GetPathLength(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end);
