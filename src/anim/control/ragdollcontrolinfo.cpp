/*
 * Gives access to the ragdoll prototypes through a singleton that holds no prototypes itself and
 * passes each lookup to one file-wide resource handler. InitClass creates both, and lookups made
 * without a handler return null.
 */
#include "anim/control/ragdollcontrolinfo.h"

#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/pose/ragdoll.h"

namespace Dornal::Anim::Control {

RagdollControlInfo* RagdollControlInfo::m_sRagdollControllerInfo = nullptr;

namespace {
RagdollControlInfoResourceHandler* g_pHandler = nullptr;
}

void RagdollControlInfo::InitClass() {
  if (m_sRagdollControllerInfo) return;
  m_sRagdollControllerInfo = new RagdollControlInfo;
  if (!g_pHandler) g_pHandler = new RagdollControlInfoResourceHandler;
  m_sRagdollControllerInfo->Init();
}

RagdollControlInfo* RagdollControlInfo::Instance() {
  if (!m_sRagdollControllerInfo) InitClass();
  return m_sRagdollControllerInfo;
}

void RagdollControlInfo::Shutdown() {
  // The handler is emptied, not deleted, so the pointer from GetHandler stays valid and the next
  // level can fill it again.
  if (g_pHandler) g_pHandler->Shutdown();
  Dornal::Anim::Pose::Ragdoll::ForgetStillPoses();
}

RagdollControlInfoResourceHandler* RagdollControlInfo::GetHandler() { return g_pHandler; }

hkRigidBody* RagdollControlInfo::GetRigidBody(unsigned key) const {
  return g_pHandler ? g_pHandler->FindRigidBody(key) : nullptr;
}

hkRagdollConstraint* RagdollControlInfo::GetRagdollConstraint(unsigned key) const {
  return g_pHandler ? g_pHandler->FindRagdollConstraint(key) : nullptr;
}

bool RagdollControlInfo::GetRigidBodyInfo(unsigned key, hkRigidBodyCinfo& out) const {
  const hkRigidBody* body = GetRigidBody(key);
  // Leaving before getCinfo keeps the caller's info as it was when the key is missing.
  if (!body) return false;
  body->getCinfo(out);
  return true;
}

bool RagdollControlInfo::GetRagdollConstraintInfo(unsigned key, hkRagdollConstraintCinfo& out) const {
  const hkRagdollConstraint* constraint = GetRagdollConstraint(key);
  if (!constraint) return false;
  constraint->getCinfo(out);
  return true;
}

void NormaliseAxis(hkVector4& axis) {
  const float length = axis.length3();
  // Skipping a zero length avoids a division by zero. For (0, 3, 4) the length is 5 and the result
  // (0, 0.6, 0.8).
  if (length > 0.0f) axis.mul4(1.0f / length);
}

}  // namespace Dornal::Anim::Control
