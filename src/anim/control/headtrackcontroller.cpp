/*
 * Keeps the look-at point and the on flag; a point set while tracking is off reaches the
 * choreographer at the first Update after switching on.
 */
#include "anim/control/headtrackcontroller_local.h"

#include "anim/control/characterspace_local.h"
#include "anim/pose/choreographer.h"

namespace Dornal::Anim::Control {

void HeadTrackController::SetActive(bool on) {
  m_active = on ? 1 : 0;
  m_choreographer.SetHeadTracking(on);
}

void HeadTrackController::Update(CMatrix& characterToWorld) {
  if (m_active) m_choreographer.SetLookAtPosition(InCharacterSpace(m_lookAt, characterToWorld));
}

}  // namespace Dornal::Anim::Control
