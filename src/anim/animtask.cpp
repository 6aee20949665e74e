/*
 * Turns frame time into a soldier's pose, position and heading on a planned path. The list ticks
 * its current task; the task advances its clip, evaluates it into the shared pose buffer, reads
 * its progress and maps the root motion through a chain of 2D frames onto the path. Once the tasks
 * are added, GenerateEndPathDistance must set their ends and Reset must select the first; until
 * then the list counts as finished.
 */
#include <algorithm>
#include <cmath>

#include "anim/animtask_local.h"
#include "anim/control/aimanimcontroller_local.h"
#include "anim/control/util.h"
#include "anim/heading_local.h"
#include "anim/locomotiondata_local.h"
#include "anim/motionplanning.h"
#include "anim/pathrepresentation.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/speedrepresentation_local.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"

// The clip data is only pointed to and must outlive the task. The clip time is kept, so Reset is
// needed to start a new clip from 0.
void AnimTask::SetAnimation(LocomotionData* data) {
  m_pData = data;
  m_playback = data ? std::make_unique<LocomotionPlayBack>(data) : nullptr;
}

// Gives the corner's frame as seen from the path point at s, with y along the path. A planned
// length of 2 puts the corner at y = 1.5 for s = 0.5 and at y = -0.5 for s = 2.5. Past a pivot
// corner the path follows the other leg, so the axes change places.
void AnimTask::GetTaskToPathMatrix(float s, PathMatrix& out) const {
  const float sine = std::sin(m_angle), cosine = std::cos(m_angle);
  if (m_frameType == LOCOMOTION::FRAME_X_PIVOT_RIGHT && s >= m_planned) {
    out = PathMatrix(CVector2(0.0f, 1.0f), CVector2(-sine, cosine), CVector2(0.0f, -(s - m_planned)));
  } else if (m_frameType == LOCOMOTION::FRAME_X_PIVOT_LEFT && s >= m_planned) {
    out = PathMatrix(CVector2(0.0f, -1.0f), CVector2(sine, -cosine), CVector2(0.0f, -(s - m_planned)));
  } else {
    out = PathMatrix(CVector2(sine, cosine), CVector2(0.0f, 1.0f), CVector2(0.0f, m_planned - s));
  }
}

void AnimTask::GetNormalisedToTaskMatrix(PathMatrix& out) const {
  const CVector2 origin(0.0f, 0.0f);
  switch (m_pData->GetMotionType()) {
    case LOCOMOTION::LinearStart:
      out = PathMatrix(CVector2(1.0f, 0.0f), CVector2(0.0f, m_planned), CVector2(0.0f, -m_planned));
      return;
    case LOCOMOTION::LinearEnd:
      out = PathMatrix(CVector2(0.0f, -m_planned), CVector2(1.0f, 0.0f), origin);
      return;
    // n.x falls from 1 at the start to 0 at the corner, and n.y runs along the other leg: with a
    // planned length of 3, (1, 0) lands at (0, -3) and (0, 1) at (k, 0).
    default: {
      float k = 1.0f;
      if (m_frameType == LOCOMOTION::FRAME_X_PIVOT_RIGHT) k = m_xLeg;
      if (m_frameType == LOCOMOTION::FRAME_X_PIVOT_LEFT) k = -m_xLeg;
      out = PathMatrix(CVector2(0.0f, -m_planned), CVector2(k, 0.0f), origin);
      return;
    }
  }
}

// A walk clip with a gait of 1.5 on a stretch asking for 3 plays at rate 2. The result stays above
// zero, which GetDataFromTicked needs to divide by it.
float AnimTask::PlaybackRate(float speed) const {
  float gait = 0.0f;
  if (m_pData->GetSpeedType() == LOCOMOTION::Walk) gait = GetWalkSpeed();
  if (m_pData->GetSpeedType() == LOCOMOTION::Run) gait = GetRunSpeed();
  // Other clips, and any clip while the bank has no speeds, play at their own pace.
  return gait > 0.0f && speed > 0.0f ? speed / gait : 1.0f;
}

float AnimTask::Progress(const CVector3& n) const {
  const float duration = m_pData->GetDuration();
  // A pivot comes in along one axis and leaves along the other, so neither coordinate alone
  // measures it; the clip time does.
  if (m_frameType != LOCOMOTION::FRAME_X_NONE)
    return duration > 0.0f ? std::clamp(m_clipTime / duration, 0.0f, 1.0f) : 1.0f;
  const float f = m_pData->GetMotionType() == LOCOMOTION::LinearStart ? n.y : 1.0f - n.x;
  return std::clamp(f, 0.0f, 1.0f);
}

float AnimTask::WarpedHeading(const PathMatrix& clipToPath, const StartWayPoint& start, const EndWayPoint& end,
                              float rootRotation) const {
  const float y = HeadingOf(clipToPath.GetYAxis());
  const float x = HeadingOf(clipToPath.GetXAxis());
  float a = y, b = x;
  switch (m_pData->GetMotionType()) {
    case LOCOMOTION::Turn:
      a = y;
      // The x axis points backwards along a left pivot's way out, so half a turn is added to get
      // the leaving heading.
      b = m_frameType == LOCOMOTION::FRAME_X_PIVOT_LEFT ? x + UTIL::kPi : x;
      break;
    case LOCOMOTION::LinearStart:
      a = start.GetOrientation();
      b = y;
      break;
    case LOCOMOTION::LinearEnd:
      a = y;
      b = end.GetOrientation();
      break;
    default:
      a = y + kHalfPi;
      b = x - kHalfPi;
      break;
  }
  float heading = rootRotation;
  m_pData->RemapOrientationToDestinationSpace(UTIL::ForceOrientationWithinRangeRadians(a),
                                              UTIL::ForceOrientationWithinRangeRadians(b), heading);
  return heading;
}

bool AnimTask::GetDataFromTicked(float& dt, CVector3& position, float& heading, SoldierAnimationController& sac,
                                 const PathRepresentation& path, const StartWayPoint& start, const EndWayPoint& end,
                                 AimAnimController& aim, const SpeedRepresentation& speed, float& distanceTravelled,
                                 float blendWeight, TaskPointer& blendPose) {
  if (!m_pData || !m_playback) {
    CVector2 p;
    path.GetPositionFromDistance(m_end, p);
    position = CVector3(p.x, p.y, 0.0f);
    heading = path.GetOrientationFromDistance(m_end);
    distanceTravelled = m_end;
    return true;
  }
  const float duration = std::max(0.0f, m_pData->GetDuration());
  const float share = duration > 0.0f ? m_clipTime / duration : 1.0f;
  const float rate = PlaybackRate(speed.GetSpeedFromDistance(m_start + share * (m_end - m_start)));
  float step = dt * rate;
  m_clipTime += step;
  const bool finished = m_clipTime > duration;
  if (finished) {
    // Hands back the overshoot, converted from clip time to frame time: at 0.9 of a 1 second clip,
    // dt 0.2 at rate 2 overshoots by 0.3, so 0.1 is played, costing 0.05, and dt keeps 0.15.
    step -= m_clipTime - duration;
    dt -= step / rate;
    m_clipTime = duration;
  }

  Dornal::Character::Skeleton* skeleton = sac.GetSkeleton();
  float* pose = Dornal::Character::PoseBuffer::Output();
  CVector3 root(0.0f, 0.0f, 0.0f);
  float rootRotation = 0.0f;
  m_playback->EvalAnimationAbs(sac, m_clipTime, skeleton, pose, root, rootRotation, aim, blendWeight, blendPose);
  // Must follow the clip's evaluation, which writes the pose it bends, and precede StorePose, or
  // the stored pose would lack the aim.
  aim.ApplyModifier(step, pose);
  if (skeleton && skeleton->GetData()) skeleton->StorePose(pose, nullptr);

  CVector3 n = root;
  m_pData->RemapPositionToNormalizedSpace(n);
  const float s = Progress(n) * (m_end - m_start);
  distanceTravelled = m_start + s;

  PathMatrix onPath, clipToPath, normalisedToTask;
  path.GetPathMatrixFromDistance(m_start + s, onPath);
  GetTaskToPathMatrix(s, clipToPath);
  // From here on the matrix also includes the path's own frame, so WarpedHeading can read path
  // headings from its axes.
  clipToPath.PostMultiply(onPath);
  GetNormalisedToTaskMatrix(normalisedToTask);
  normalisedToTask.PostMultiply(clipToPath);
  const CVector2 placed = normalisedToTask.TransformPoint(CVector2(n.x, n.y));
  position = CVector3(placed.x, placed.y, root.z);
  heading = WarpedHeading(clipToPath, start, end, rootRotation);
  return finished;
}

void TaskList::Reset() {
  m_current = m_tasks.begin();
  for (auto& task : m_tasks) task->Reset();
}

// Starts at 0, 3 and 7 on a path of length 10 give ends at 3, 7 and 10, so the tasks must be in
// order of start distance.
void TaskList::GenerateEndPathDistance(const PathRepresentation& path) {
  for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
    const auto next = std::next(it);
    (*it)->SetEndPathDistance(next != m_tasks.end() ? (*next)->GetStartPathDistance() : path.GetLength());
  }
}

bool TaskList::GetDataFromTickedList(float dt, CVector3& position, float& heading, SoldierAnimationController& sac,
                                     const PathRepresentation& path, const StartWayPoint& start, const EndWayPoint& end,
                                     AimAnimController& aim, const SpeedRepresentation& speed, float& distanceTravelled,
                                     float blendWeight, TaskPointer& blendPose) {
  float left = dt;
  while (m_current != m_tasks.end()) {
    if (!(*m_current)
             ->GetDataFromTicked(left, position, heading, sac, path, start, end, aim, speed, distanceTravelled,
                                 blendWeight, blendPose))
      return false;
    // The next task runs on the remaining time and overwrites the position and heading of the
    // finished one.
    ++m_current;
  }
  return true;
}
