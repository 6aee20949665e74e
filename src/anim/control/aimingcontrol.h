#pragma once
// A character's aim: on or off, and the world point it aims at, handed to the choreographer's
// aim modifier in character space every frame while it is on.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Pose {
class Choreographer;
}

class AimingControl {
 public:
  AimingControl() = default;
  explicit AimingControl(Dornal::Anim::Pose::Choreographer& choreographer) : m_pChoreographer(&choreographer) {}

  void Init(Dornal::Anim::Pose::Choreographer& choreographer) { m_pChoreographer = &choreographer; }
  // Switches the choreographer's aiming with it.
  void SetActive(bool on);
  bool IsActive() const { return m_active != 0; }
  // World space.
  void SetTargetPosition(const CVector3& target) { m_target = target; }
  const CVector3& GetTargetPosition() const { return m_target; }
  // Kept for the locomotion aim controller, which sets it.
  void SetLocomotionReadyToFire(bool ready) { m_locomotionReadyToFire = ready ? 1 : 0; }
  bool IsLocomotionReadyToFire() const { return m_locomotionReadyToFire != 0; }
  // While active: the target in the space of characterToWorld goes to the choreographer.
  void Update(CMatrix& characterToWorld);

 private:
  Dornal::Anim::Pose::Choreographer* m_pChoreographer = nullptr;
  uint32_t m_active = 0;
  CVector3 m_target{0.0f, 0.0f, 0.0f};
  uint32_t m_locomotionReadyToFire = 1;
};
