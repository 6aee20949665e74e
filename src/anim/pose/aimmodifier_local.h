#pragma once
// Turns a chain of joints so that an aim joint points at a target in character space: each frame
// the stored corrections decay a little and then grow towards the target, no joint turning faster
// than the turn speed, the chain's lowest joint taking the largest share.

#include <array>
#include <cstdint>

#include "anim/pose/ikoperator_local.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"

namespace Dornal::Character {
class Skeleton;
}

namespace Dornal::Anim::Pose {

class AimModifier : public IKOperator {
 public:
  static constexpr int kMaxChain = 8;
  static constexpr int kMaxPath = 24;
  // Switching off fades the corrections out at this rate per second.
  static constexpr float kFadeOutRate = 4.0f;

  // Joints are indices into the skeleton (-1 none); turn speed in radians per second, joint
  // limit in radians. A joint missing, a chain start that is not above the chain end, or a
  // chain or path longer than the arrays hold leaves the modifier without records (debug
  // print), so it changes nothing.
  void Init(const Dornal::Character::Skeleton* skeleton, float turnSpeed, float jointLimit, int chainStart,
            int chainEnd, int aimJoint, unsigned priorityValue, bool enabled);
  void Init(const Dornal::Character::Skeleton* skeleton, unsigned priorityValue, float turnSpeed, float jointLimit,
            int chainStart, int chainEnd, int aimJoint);
  // Every correction back to the identity.
  void Reset();
  // Switching off starts the fade-out; switching off a modifier already off does nothing.
  void SetEnabled(bool on);
  bool IsEnabled() const { return m_enabled != 0; }
  bool IsFadingOut() const { return m_fadingOut != 0; }
  void SetTargetPositionLocalSpace(const CVector3& target) { m_target = target; }
  const CVector3& GetTargetPositionLocalSpace() const { return m_target; }

  uint32_t Priority() const override { return 100; }
  bool IsNull() const override { return false; }
  void ModifyPose(float dt, float* pose) override;

  unsigned GetPriorityValue() const { return m_priorityValue; }
  float GetTurnSpeed() const { return m_turnSpeed; }
  float GetJointLimit() const { return m_jointLimit; }
  int GetChainStart() const { return m_chainStart; }
  int GetChainEnd() const { return m_chainEnd; }
  int GetAimJoint() const { return m_aimJoint; }
  // Records run from the chain end joint up to the chain start joint.
  int GetChainLength() const { return m_chainCount; }
  int GetChainJoint(int record) const { return m_chain[record].joint; }
  const CQuaternion& GetCorrection(int record) const { return m_chain[record].correction; }

 private:
  struct ChainRecord {
    int32_t joint;
    CQuaternion correction;
  };

  bool BuildPath(const Dornal::Character::Skeleton* skeleton);
  bool BuildChain(const Dornal::Character::Skeleton* skeleton);
  void FadeOut(float dt, float* pose);
  void Aim(float dt, float* pose);
  void ApplyCorrections(float* pose) const;
  // The target's direction and the aim axis, both in the chain end joint's space.
  CVector3 TargetDirection(float* pose) const;
  CVector3 AimDirection(float* pose) const;
  float NextShare(float share, float correctionW) const;

  uint32_t m_priorityValue = 100;
  uint32_t m_enabled = 0;
  uint32_t m_fadingOut = 0;
  CVector3 m_target{0.0f, 0.0f, 0.0f};
  int32_t m_chainStart = -1;
  int32_t m_chainEnd = -1;
  int32_t m_aimJoint = -1;
  float m_turnSpeed = 0.0f;
  float m_fade = 0.0f;
  float m_jointLimit = 0.0f;
  float m_cosHalfLimit = 1.0f;
  float m_sinHalfLimit = 0.0f;
  std::array<ChainRecord, kMaxChain> m_chain{};
  int32_t m_chainCount = 0;
  std::array<int32_t, kMaxPath> m_path{};
  int32_t m_pathCount = 0;
};

}  // namespace Dornal::Anim::Pose
