/*
 * Forwards the aim switch and the target, moved into character space, to the choreographer;
 * without one, only the flag is kept.
 */
#include "anim/control/aimingcontrol.h"

#include "anim/control/characterspace_local.h"
#include "anim/pose/choreographer.h"

void AimingControl::SetActive(bool on) {
  m_active = on ? 1 : 0;
  if (m_pChoreographer) m_pChoreographer->SetAiming(on);
}

void AimingControl::Update(CMatrix& characterToWorld) {
  if (!m_active || !m_pChoreographer) return;
  m_pChoreographer->SetAimPosition(Dornal::Anim::Control::InCharacterSpace(m_target, characterToWorld));
}
