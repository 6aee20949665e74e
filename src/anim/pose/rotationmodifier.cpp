/*
 * Adds an owner-set turn to the rotation already stored for one joint. Init settles whether the
 * joint is usable, the setters supply axis and angle, and ModifyPose builds the quaternion afresh
 * on each call.
 */
#include "anim/pose/rotationmodifier_local.h"

#include <algorithm>
#include <cmath>

#include "anim/pose/posequat_local.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"

namespace Dornal::Anim::Pose {

namespace {

constexpr COORD3 kAxes[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

COORD3 AxisVector(int axis) { return kAxes[axis == 0 || axis == 1 ? axis : 2]; }

}  // namespace

CQuaternion CreateQuaternion(COORD3 axis, float angle) {
  // A quaternion carries half the angle: a turn of pi gives c = 0 and s = 1.
  const float half = angle * 0.5f;
  const float c = std::min(std::cos(half), 1.0f);
  const float s = std::min(std::sin(half), 1.0f);
  return PoseQuat::Normalised(CQuaternion(c, axis.x * s, axis.y * s, axis.z * s));
}

void RotationModifier::Init(const Dornal::Character::Skeleton* skeleton, int joint, unsigned priority) {
  // A null skeleton counts as 0 joints, so the index becomes -1 and ModifyPose returns early.
  const int joints = skeleton ? std::min(skeleton->GetNumJoints(), Dornal::Character::PoseBuffer::kMaxJoints) : 0;
  m_joint = joint >= 0 && joint < joints ? joint : -1;
  m_priority = priority;
}

void RotationModifier::ModifyPose(float /*dt*/, float* pose) {
  if (!pose || m_joint < 0) return;
  float* record = PoseQuat::Record(pose, m_joint);
  // The turn builds on what the pose holds, so a second call on the same pose turns the joint
  // twice.
  PoseQuat::Store(record, PoseQuat::Product(PoseQuat::Load(record), CreateQuaternion(AxisVector(m_axis), m_angle)));
}

}  // namespace Dornal::Anim::Pose
