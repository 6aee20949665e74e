// Holds only what the smart objects and the soldiers need so far.
#include "ai/runtimerig.h"

namespace AI::RuntimeRig {

void RigController::ActionLockRig(IRigInstance* rig) {
  if (rig && !rig->GetLockedBy()) rig->SetLockedBy(this);
}

void RigController::ActionUnLockRig(IRigInstance* rig) {
  if (rig && rig != m_pRig) rig->SetLockedBy(nullptr);
}

void RigController::ActionSetRig(IRigInstance* rig, bool force) {
  if (!force && rig == m_pRig) return;
  if (m_pRig) m_pRig->SetLockedBy(nullptr);
  m_pRig = rig;
}

IRigInstance* RigController::GetRigOfProtocol(unsigned mask, AI::IAIObject* /*agent*/) const {
  return m_pRig && (m_pRig->GetFlags() & mask) == mask ? m_pRig : nullptr;
}

bool RigController::GetBestAlias(bool /*entry*/, const CVector3& /*toward*/, RigAlias::LocomotionType /*locomotion*/,
                                 IRigInstance* /*rig*/, RigAlias& /*out*/) const {
  return false;
}

RigManager& RigManager::GetSingleton() {
  static RigManager manager;
  return manager;
}

IRigCollection* RigManager::CreateCollection(uint32_t id) {
  m_collections.push_back(std::make_unique<IRigCollection>(id));
  return m_collections.back().get();
}

void RigManager::DestroyCollection(IRigCollection* collection) {
  for (auto it = m_collections.begin(); it != m_collections.end(); ++it) {
    if (it->get() == collection) {
      m_collections.erase(it);
      return;
    }
  }
}

}  // namespace AI::RuntimeRig
