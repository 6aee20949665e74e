#pragma once
// Keeps a character's anchor joint where a rig (a cover spot, a mounted gun, a death pose) put
// it: the movement the animation asks for is corrected so that the anchor keeps the requested
// place, heading or both, the character sliding there at a bounded speed.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Pose {
class Choreographer;
}

class AnchorController {
 public:
  // Which of the anchor's position and heading are held.
  enum ConstraintPolicy : int32_t {
    kConstrainNothing = 0,
    kConstrainPosition = 1,
    kConstrainHeading = 2,
    kConstrainPositionAndHeading = 3,
  };
  // Units per second the character slides towards its constrained place.
  static constexpr float kSlideSpeed = 4.0f;

  AnchorController() { m_anchor.GetSlot(0); }

  // heading: radians about z.
  void RequestAnchor(const CVector3& position, float heading, ConstraintPolicy policy);
  // From the place and heading the animation proposes, the ones that keep the anchor joint
  // held; the height and heading follow at once.
  void DetermineConstrainedPositionAndOrientation(float dt, Dornal::Anim::Pose::Choreographer& choreographer,
                                                  const CVector3& proposedPosition, float proposedHeading,
                                                  CVector3& position, float& heading);

  ConstraintPolicy GetPolicy() const { return m_policy; }
  // The anchor joint's world transform to hold.
  const CMatrix& GetAnchor() const { return m_anchor; }

 private:
  ConstraintPolicy m_policy = kConstrainNothing;
  CMatrix m_anchor;
};
