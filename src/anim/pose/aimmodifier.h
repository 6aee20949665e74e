// Holds only what the choreographer needs so far: the set-up values, the switch and the target;
// the pose is left as it is.
#pragma once
// Turns a chain of joints so that an aim joint points at a target in character space.

#include <cstdint>

#include "anim/pose/ikoperator.h"
#include "corelib/math_vector.h"

namespace Dornal::Character {
class Skeleton;
}

namespace Dornal::Anim::Pose {

class AimModifier : public IKOperator {
 public:
  // Joints are indices into the skeleton (-1 none); turn speed in radians per second, joint
  // limit in radians.
  void Init(const Dornal::Character::Skeleton* /*skeleton*/, float turnSpeed, float jointLimit, int chainStart,
            int chainEnd, int aimJoint, unsigned priorityValue, bool enabled) {
    m_enabled = enabled ? 1 : 0;
    m_priorityValue = priorityValue;
    m_turnSpeed = turnSpeed;
    m_jointLimit = jointLimit;
    m_chainStart = chainStart;
    m_chainEnd = chainEnd;
    m_aimJoint = aimJoint;
  }
  void SetEnabled(bool on) { m_enabled = on ? 1 : 0; }
  bool IsEnabled() const { return m_enabled != 0; }
  void SetTargetPositionLocalSpace(const CVector3& target) { m_target = target; }
  const CVector3& GetTargetPositionLocalSpace() const { return m_target; }

  uint32_t Priority() const override { return 100; }
  bool IsNull() const override { return false; }
  void ModifyPose(float /*dt*/, float* /*pose*/) override {}

  unsigned GetPriorityValue() const { return m_priorityValue; }
  float GetTurnSpeed() const { return m_turnSpeed; }
  float GetJointLimit() const { return m_jointLimit; }
  int GetChainStart() const { return m_chainStart; }
  int GetChainEnd() const { return m_chainEnd; }
  int GetAimJoint() const { return m_aimJoint; }

 private:
  unsigned m_priorityValue = 100;
  uint32_t m_enabled = 0;
  CVector3 m_target{0.0f, 0.0f, 0.0f};
  int32_t m_chainStart = -1;
  int32_t m_chainEnd = -1;
  int32_t m_aimJoint = -1;
  float m_turnSpeed = 0.0f;
  float m_jointLimit = 0.0f;
};

}  // namespace Dornal::Anim::Pose
