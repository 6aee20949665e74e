// Holds only what the AI's death and hit reactions call so far: the ragdoll is not simulated
// yet; the request is recorded.
#pragma once

#include "character/skeleton.h"
#include "corelib/math_vector.h"

namespace Dornal::Reflex {
class IReflexObserver;
}
namespace Dornal::Anim::Pose {
class Choreographer;
}

namespace Dornal::Anim::Control {

class RagdollController {
 public:
  explicit RagdollController(Pose::Choreographer& choreographer) : m_choreographer(choreographer) {}
  // Starts the ragdoll at `point`; the observer hears when it settles.
  void SetRagdoll(const CVector3& point, Reflex::IReflexObserver* observer, bool explosion, float firstStrength,
                  unsigned int boneCrc, float secondStrength, const Character::Skeleton::Partition* partition) {
    ++m_numRagdolls;
    m_point = point;
    m_pObserver = observer;
    m_explosion = explosion;
    m_firstStrength = firstStrength;
    m_boneCrc = boneCrc;
    m_secondStrength = secondStrength;
    m_pPartition = partition;
  }

  Pose::Choreographer& m_choreographer;
  int m_numRagdolls = 0;
  CVector3 m_point{0.0f, 0.0f, 0.0f};
  Reflex::IReflexObserver* m_pObserver = nullptr;
  bool m_explosion = false;
  float m_firstStrength = 0.0f;
  unsigned int m_boneCrc = 0;
  float m_secondStrength = 0.0f;
  const Character::Skeleton::Partition* m_pPartition = nullptr;
};

}  // namespace Dornal::Anim::Control
