/*
 * Drains the modifier heap over the pose, then refills it from the registered list, which draining
 * leaves whole; a modifier added twice therefore runs twice a frame.
 */
#include "anim/pose/choreographerimpl_local.h"

namespace Dornal::Anim::Pose {

void ChoreographerImpl::AddPoseModifier(IKOperator* op) {
  m_queue.Push(op);
  m_registered.push_back(op);
}

void ChoreographerImpl::Modify(float dt, float* pose, const CharacterState& /*state*/) {
  if (m_queue.Empty()) return;
  while (IKOperator* op = m_queue.Pop()) op->ModifyPose(dt, pose);
  for (IKOperator* op : m_registered) RebuildPoseModifierQueue(op);
}

}  // namespace Dornal::Anim::Pose
