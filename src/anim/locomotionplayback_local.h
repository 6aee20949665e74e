#pragma once
// The clip player of a planned walk's animation tasks: it evaluates a clip set at an absolute
// time, the root motion always from the plain clip, the body from the variant that fits where
// the soldier aims (blending between two variants while the aim changes, and from a snapshot pose
// while a walk starts out of a pose that is not a locomotion one), and tells the soldier's
// choreographer which clip is playing.

#include "anim/locomotion_local.h"
#include "anim/pose/task.h"
#include "corelib/math_vector.h"

class AimAnimController;
class LocomotionData;
class SoldierAnimationController;
namespace Dornal::Character {
class Skeleton;
}

class LocomotionPlayBack {
 public:
  using TaskPointer = Dornal::Resource::Pointer<Dornal::Anim::Pose::Task>;
  static constexpr int kSlots = 4;

  // Makes the four aim slots' tasks (for the skeleton of the current choreographer); a clip the
  // package lacks leaves its slot empty, and an empty slot writes no pose.
  explicit LocomotionPlayBack(LocomotionData* data);
  ~LocomotionPlayBack() = default;
  LocomotionPlayBack(const LocomotionPlayBack&) = delete;
  LocomotionPlayBack& operator=(const LocomotionPlayBack&) = delete;

  // t in seconds, clamped to the clip; rootPosition and rootRotation are the clip's root at t in
  // its own space. A null skeleton or pose evaluates the root motion only.
  void EvalAnimationAbs(SoldierAnimationController& sac, float t, Dornal::Character::Skeleton* skeleton, float* pose,
                        CVector3& rootPosition, float& rootRotation, AimAnimController& aim, float blendWeight,
                        TaskPointer& blendPose);
  // pose = a with weight w and b with weight 1 - w.
  static void PerformBlend(TaskPointer a, TaskPointer b, float t, float w, Dornal::Character::Skeleton* skeleton,
                           float* pose);
  // Side aims have their own slots; backward and forward-or-none play the plain one.
  static int ConvertAimDirectionToSlot(LOCOMOTION::AIM_DIRECTION aim);

  const TaskPointer& GetSlotTask(int slot) const { return m_tasks[slot]; }
  LocomotionData* GetData() const { return m_pData; }

 private:
  LocomotionData* m_pData;
  TaskPointer m_tasks[kSlots];
  float m_previousTime = 0.0f;
};
