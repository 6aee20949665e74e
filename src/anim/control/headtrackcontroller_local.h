#pragma once
// Turns a character's head towards a world point: the choreographer's head-tracking modifier is
// switched with it and given the point in character space every frame while it is on.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Pose {
class Choreographer;
}

namespace Dornal::Anim::Control {

class HeadTrackController {
 public:
  explicit HeadTrackController(Pose::Choreographer& choreographer) : m_choreographer(choreographer) {}

  void SetActive(bool on);
  bool IsActive() const { return m_active != 0; }
  // World space.
  void SetLookAtPosition(const CVector3& position) { m_lookAt = position; }
  const CVector3& GetLookAtPosition() const { return m_lookAt; }
  void Update(CMatrix& characterToWorld);

 private:
  Pose::Choreographer& m_choreographer;
  uint32_t m_active = 0;
  CVector3 m_lookAt{0.0f, 0.0f, 0.0f};
};

}  // namespace Dornal::Anim::Control
