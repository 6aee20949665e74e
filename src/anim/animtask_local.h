#pragma once
// The animation tasks of a planned walk: each plays one locomotion clip over a stretch of the
// path, at the rate the speed profile asks for, with the clip's root motion warped from the
// clip's own geometry onto the corner it was planned for and carried along the path. The list
// plays them in turn and hands a finished task's unused frame time to the next.

#include <cstdint>
#include <list>
#include <memory>

#include "anim/locomotionplayback_local.h"
#include "corelib/math_vector.h"

class AimAnimController;
class EndWayPoint;
class LocomotionData;
class PathMatrix;
class PathRepresentation;
class SoldierAnimationController;
class SpeedRepresentation;
class StartWayPoint;

namespace LOCOMOTION {
// How a task's frame follows its corner: pivot turns to the right and left have their own.
enum ANIM_FRAME_X_TYPE : int32_t { FRAME_X_NONE = 0, FRAME_X_PIVOT_RIGHT = 1, FRAME_X_PIVOT_LEFT = 2 };
}  // namespace LOCOMOTION

class AnimTask {
 public:
  using TaskPointer = LocomotionPlayBack::TaskPointer;

  AnimTask(float startDistance, float plannedLength) : m_start(startDistance), m_planned(plannedLength) {}
  AnimTask(const AnimTask&) = delete;
  AnimTask& operator=(const AnimTask&) = delete;

  // Makes the task's playback for the clip set (for the skeleton of the current choreographer).
  void SetAnimation(LocomotionData* data);
  LocomotionData* GetAnimation() const { return m_pData; }
  LocomotionPlayBack* GetPlayBack() const { return m_playback.get(); }
  void SetFrameType(LOCOMOTION::ANIM_FRAME_X_TYPE type) { m_frameType = type; }
  LOCOMOTION::ANIM_FRAME_X_TYPE GetFrameType() const { return m_frameType; }
  void SetXAxisLegLength(float length) { m_xLeg = length; }
  float GetXAxisLegLength() const { return m_xLeg; }
  void SetXYAxisAngle(float angle) { m_angle = angle; }
  float GetXYAxisAngle() const { return m_angle; }
  void SetEndPathDistance(float d) { m_end = d; }
  float GetStartPathDistance() const { return m_start; }
  float GetEndPathDistance() const { return m_end; }
  float GetPlannedLength() const { return m_planned; }
  float GetLength() const { return m_end - m_start; }
  float GetClipTime() const { return m_clipTime; }
  void Reset() { m_clipTime = 0.0f; }

  // The frame of the task's corner at the distance s travelled within the task.
  void GetTaskToPathMatrix(float s, PathMatrix& out) const;
  // Plays dt of the clip; true when it finished in this frame, and dt then holds the frame time
  // not used. A task without a clip finishes at once at its end, using no time.
  bool GetDataFromTicked(float& dt, CVector3& position, float& heading, SoldierAnimationController& sac,
                         const PathRepresentation& path, const StartWayPoint& start, const EndWayPoint& end,
                         AimAnimController& aim, const SpeedRepresentation& speed, float& distanceTravelled,
                         float blendWeight, TaskPointer& blendPose);

 private:
  float PlaybackRate(float speed) const;
  float Progress(const CVector3& normalised) const;
  void GetNormalisedToTaskMatrix(PathMatrix& out) const;
  float WarpedHeading(const PathMatrix& clipToPath, const StartWayPoint& start, const EndWayPoint& end,
                      float rootRotation) const;

  float m_start;
  float m_end = 0.0f;
  float m_planned;
  LOCOMOTION::ANIM_FRAME_X_TYPE m_frameType = LOCOMOTION::FRAME_X_NONE;
  float m_xLeg = 1.0f;
  float m_angle = 1.5707964f;
  LocomotionData* m_pData = nullptr;
  std::unique_ptr<LocomotionPlayBack> m_playback;
  float m_clipTime = 0.0f;
};

class TaskList {
 public:
  using TaskPointer = AnimTask::TaskPointer;

  TaskList() = default;
  TaskList(const TaskList&) = delete;
  TaskList& operator=(const TaskList&) = delete;

  // Takes ownership.
  void AddTask(AnimTask* task) { m_tasks.emplace_back(task); }
  // Null when empty.
  AnimTask* GetFirst() const { return m_tasks.empty() ? nullptr : m_tasks.front().get(); }
  AnimTask* GetLast() const { return m_tasks.empty() ? nullptr : m_tasks.back().get(); }
  int GetCount() const { return int(m_tasks.size()); }
  const std::list<std::unique_ptr<AnimTask>>& GetTasks() const { return m_tasks; }
  // The task playing; null once the list is done.
  AnimTask* GetCurrent() const { return m_current != m_tasks.end() ? m_current->get() : nullptr; }
  void Reset();
  void GenerateEndPathDistance(const PathRepresentation& path);
  // Plays dt through as many tasks as finish within it; true once the last has finished. An
  // empty list is finished and leaves position and heading as they were.
  bool GetDataFromTickedList(float dt, CVector3& position, float& heading, SoldierAnimationController& sac,
                             const PathRepresentation& path, const StartWayPoint& start, const EndWayPoint& end,
                             AimAnimController& aim, const SpeedRepresentation& speed, float& distanceTravelled,
                             float blendWeight, TaskPointer& blendPose);

 private:
  std::list<std::unique_ptr<AnimTask>> m_tasks;
  std::list<std::unique_ptr<AnimTask>>::iterator m_current = m_tasks.end();
};
