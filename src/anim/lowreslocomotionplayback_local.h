#pragma once
// The small clip player of the simple planners: one looping task, added to the soldier's
// choreographer when made, evaluated at the times the planner asks for.

#include "anim/pose/task.h"
#include "corelib/math_vector.h"

class LocomotionData;
class SoldierAnimationController;
namespace Dornal::Character {
class Skeleton;
}
namespace Dornal::Anim::Pose {
class Choreographer;
}

class LowResLocomotionPlayBack {
 public:
  // The clip set's first clip that aims nowhere; its duration is the set's.
  LowResLocomotionPlayBack(LocomotionData* data, SoldierAnimationController& sac);
  // The pair's task; its duration is the task's.
  LowResLocomotionPlayBack(unsigned int state, unsigned int substate, SoldierAnimationController& sac);
  virtual ~LowResLocomotionPlayBack() = default;
  LowResLocomotionPlayBack(const LowResLocomotionPlayBack&) = delete;
  LowResLocomotionPlayBack& operator=(const LowResLocomotionPlayBack&) = delete;

  // Advances the looping clip by dt and gives its root motion at the new time; with a skeleton
  // the pose is produced and stored into it. A clip without duration stays at time 0. Always
  // false.
  bool EvalAnimation(float dt, Dornal::Character::Skeleton* skeleton, CVector3& rootTranslation, float& rootRotation);

  bool HasTask() const { return bool(m_task); }
  float GetClipDuration() const { return m_duration; }
  float GetClipTime() const { return m_time; }

 private:
  void Start(unsigned int state, unsigned int substate, SoldierAnimationController& sac);

  Dornal::Resource::Pointer<Dornal::Anim::Pose::Task> m_task;
  float m_duration = 0.0f;
  float m_time = 0.0f;
  Dornal::Anim::Pose::Choreographer* m_pChoreographer = nullptr;
};
