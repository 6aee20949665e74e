/*
 * Picks the planner for a locomotion request and measures the way point polyline that the pick can
 * depend on. ChooseSolver looks at the detail level first, then at the end pose, then at the
 * length from GetPathLength, which steps through the points with GetWayPointPosition.
 */
#include "anim/motionplanning.h"

#include "anim/highresmotionplanning.h"
#include "anim/locomotionbank.h"
#include "anim/lowresmotionplanning_local.h"
#include "anim/shortrangemotionplanning_local.h"
#include "anim/sublocomotionblendmotionplanning_local.h"

namespace {
// Moves shorter than this share of a walk step are slid, not walked.
constexpr float kShortRangeSteps = 0.6f;

// Whether the core pose is one a locomotion clip can end in: running, alert or aiming.
bool IsLocomotionCorePose(unsigned corePose) {
  return LocomotionBank::IsValidLocomotionCorePoseCRC(corePose, LOCOMOTION::RUN) ||
         LocomotionBank::IsValidLocomotionCorePoseCRC(corePose, LOCOMOTION::STAND_ALERT) ||
         LocomotionBank::IsValidLocomotionCorePoseCRC(corePose, LOCOMOTION::STAND_AIM);
}
}  // namespace

void GetWayPointPosition(int i, CVector3& out, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
                         const EndWayPoint& end) {
  if (i <= 0) {
    start.GetPosition(out);
    return;
  }
  if (i > int(middles.size())) {
    end.GetPosition(out);
    return;
  }
  auto it = middles.begin();
  std::advance(it, i - 1);
  (*it)->GetPosition(out);
}

float GetPathLength(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end) {
  float length = 0.0f;
  CVector3 previous;
  start.GetPosition(previous);
  // The index of the end point, so without middle points the loop runs once, from start to end.
  const int last = int(middles.size()) + 1;
  for (int i = 1; i <= last; ++i) {
    CVector3 point;
    GetWayPointPosition(i, point, start, middles, end);
    length += previous.DistanceXY(point);
    previous = point;
  }
  return length;
}

MotionPlanning* MotionPlanning::ChooseSolver(bool highResolution, const StartWayPoint& start,
                                             const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end) {
  if (!highResolution) return new LowResMotionPlanning;
  // Comes before the length test, so a move that ends in another pose goes to the blend planner
  // however short it is.
  if (end.IsOrientationAndCorePoseSpecified() && !IsLocomotionCorePose(end.GetCorePose()))
    return new SubLocomotionBlendMotionPlanning(true);
  // With a walk step of 1.5 the limit is 0.9; a path exactly at the limit still goes to
  // HighResMotionPlanning.
  const float shortRange = kShortRangeSteps * LocomotionBank::GetInstance().GetStepLength(LOCOMOTION::Walk);
  if (GetPathLength(start, middles, end) < shortRange) return new ShortRangeMotionPlanning;
  return new HighResMotionPlanning;
}
