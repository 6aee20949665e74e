#pragma once
// The task that hands a dying character's body to the physics kit: on its first evaluation it
// builds capsule bodies and joints along the skeleton from the level's prototypes, carries on
// the animation's motion with the killing push, and from then on reads the bodies back into the
// pose until they settle.

#include <cstddef>
#include <cstdint>

#include "anim/pose/task.h"
#include "corelib/math_vector.h"

class hkRigidBody;

namespace Dornal::Anim::Pose {

class Ragdoll : public Task {
 public:
  // Animation event sent when the body hits something or comes to rest; its argument is the
  // strength (0 slow, 1 middling, 2 hard).
  static constexpr uint16_t kBodyFallOpcode = 0xCA0A;
  // The number of table bones, prototype bodies and prototype joints.
  static constexpr int kNumBones = 19;
  static constexpr int kNumCapsules = 11;
  static constexpr int kNumConstraints = 10;

  // source: the task that played before (taken until the set-up is done); origin: the shot or
  // blast; hitJoint: the CRC-32 of the struck joint's name, 0 for none. No physics object exists
  // until the first evaluation.
  static Dornal::Resource::Pointer<Task> Create(Dornal::Resource::Pointer<Task>& source, const CVector3& origin,
                                                bool impulseAllBodies, float bodyImpulse, unsigned hitJoint,
                                                float hitImpulse);
  // True when the level defined every body and joint prototype a ragdoll is built from; else
  // prints the first key missing.
  static bool PrototypesPresent();
  // Level end: the still poses kept per skeleton go with the level's skeleton data.
  static void ForgetStillPoses();

  static void* operator new(size_t size);
  static void operator delete(void* object);

  ~Ragdoll() override;
  // The same task, not a copy.
  Pointer<Task> Clone() override { return Pointer<Task>(this); }
  // False once more than 55 evaluations ran and the body is nearly still, or more than 110 ran.
  bool Busy() override;
  void EvalPose(float dt, float* pose) override;
  void Dump(unsigned indent) override;
  bool IsNull() const override { return false; }
  void Freeze(float*) {}
  // Pulls a body back onto its joint partner when a joint has come apart; every 21st call.
  void Rescue();

  // What the ragdoll is now, for its owner's checks: null before the set-up or for a joint
  // without a body.
  hkRigidBody* GetBody(int joint) const;
  bool IsInitialised() const;
  unsigned GetFrameCount() const;
  float GetEnergy() const;
  // The ragdoll joints built; 0 before the set-up.
  int GetNumConstraints() const;

 private:
  Ragdoll(Dornal::Resource::Pointer<Task>& source, const CVector3& origin, bool impulseAllBodies, float bodyImpulse,
          unsigned hitJoint, float hitImpulse);

  uint32_t m_word = 0;
  int32_t m_rescueCountdown = 20;
};

}  // namespace Dornal::Anim::Pose
