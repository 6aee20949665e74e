#pragma once
// Turns one joint about one of its axes by an angle the owner sets (a free joint turn, the jaw).

#include <cstdint>

#include "anim/pose/ikoperator_local.h"
#include "corelib/coords.h"
#include "corelib/math_quaternion.h"

namespace Dornal::Character {
class Skeleton;
}

namespace Dornal::Anim::Pose {

// The turn by angle (radians) about a unit axis, normalised.
CQuaternion CreateQuaternion(COORD3 axis, float angle);

class RotationModifier : public IKOperator {
 public:
  // joint: index into the skeleton, -1 none.
  void Init(const Dornal::Character::Skeleton* skeleton, int joint, unsigned priority);
  // Kept for the owner; the turn is applied whatever it says.
  void SetEnabled(bool on) { m_enabled = on ? 1 : 0; }
  bool IsEnabled() const { return m_enabled != 0; }
  // 0 x, 1 y, anything else z.
  void SetAxis(int axis) { m_axis = axis; }
  int GetAxis() const { return m_axis; }
  // Radians.
  void SetAngle(float angle) { m_angle = angle; }
  float GetAngle() const { return m_angle; }
  int GetJoint() const { return m_joint; }

  uint32_t Priority() const override { return m_priority; }
  bool IsNull() const override { return false; }
  // The joint's rotation followed by the turn; a joint outside the skeleton is left alone.
  void ModifyPose(float dt, float* pose) override;

 private:
  uint32_t m_priority = 75;
  uint32_t m_enabled = 0;
  int32_t m_joint = -1;
  float m_angle = 0.0f;
  int32_t m_axis = 2;
};

}  // namespace Dornal::Anim::Pose
