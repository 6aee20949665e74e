#pragma once
// The per-character front end that starts a ragdoll: it hands every argument on to the
// character's choreographer, which replaces the playing task by a ragdoll task.

#include "anim/pose/choreographer.h"
#include "character/skeleton.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Control {

class RagdollController {
 public:
  explicit RagdollController(Pose::Choreographer& choreographer) : m_choreographer(choreographer) {}

  // origin: the shot or blast; the observer hears when the ragdoll settles; hitJoint is the
  // CRC-32 of the struck joint's name (0 for none); impulses in the physics kit's units.
  void SetRagdoll(const CVector3& origin, Reflex::IReflexObserver* observer, bool impulseAllBodies, float bodyImpulse,
                  unsigned hitJoint, float hitImpulse, const Character::Skeleton::Partition* partition) {
    m_choreographer.SetRagdoll(origin, observer, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse, partition);
  }
  void SetRagdoll(const CVector3& origin, Pose::Observer* observer, bool impulseAllBodies, float bodyImpulse,
                  unsigned hitJoint, float hitImpulse, const Character::Skeleton::Partition* partition) {
    m_choreographer.SetRagdoll(origin, observer, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse, partition);
  }

 private:
  Pose::Choreographer& m_choreographer;
};

}  // namespace Dornal::Anim::Control
