/*
 * Moves the current jaw value towards its target in limited steps, with m_stepped keeping Update
 * from adding a second step after SetJawValue.
 */
#include "anim/control/lipsynccontroller_local.h"

#include "anim/pose/choreographer.h"

namespace Dornal::Anim::Control {

LipSyncController::LipSyncController(Pose::Choreographer& choreographer) : m_choreographer(choreographer) {
  m_choreographer.InitializeJawModifier();
}

void LipSyncController::SetJawValue(float value) {
  m_target = value;
  UpdateCurrentJawValue();
}

void LipSyncController::Update() {
  if (!m_stepped) UpdateCurrentJawValue();
  m_stepped = 0;
}

void LipSyncController::UpdateCurrentJawValue() {
  // From 0 towards 0.6 the steps give 0.25, 0.5 and then 0.6 itself.
  const float d = m_target - m_current;
  if (d > kMaxStep) {
    m_current += kMaxStep;
  } else if (d < -kMaxStep) {
    m_current -= kMaxStep;
  } else {
    m_current = m_target;
  }
  m_choreographer.SetJawValue(m_current);
  m_stepped = 1;
}

}  // namespace Dornal::Anim::Control
