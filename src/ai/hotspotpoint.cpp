/*
 * Ties a danger point's life to its place in the HotSpotManager's table and to an optional rig.
 * Init fills the fields, then registers, and makes the rig last. MarkForDestruction and the
 * destructor both take the point out of the table, which does nothing if it has already left.
 */
#include "ai/hotspotpoint.h"

#include "ai/hotspotmanager.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "scene/scenenode.h"

using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::RigManager;

HotSpotPoint::~HotSpotPoint() {
  if (HotSpotManager* manager = HotSpotManager::GetSingleton()) manager->UnRegister(this);
  IRigInstance* rig = m_rig.Get();
  // The handle is emptied before the rig is destroyed, so nothing reached from DestroyRig can find
  // the dying rig through this point.
  m_rig.Reset();
  if (rig) RigManager::GetSingleton().DestroyRig(rig);
}

void HotSpotPoint::Init(const CVector3& position, float radius, uint32_t type, float lifetime, SceneNode* owner,
                        uint32_t rigType) {
  m_position = position;
  m_fRadius = radius;
  m_type = type;
  m_fLifetime = lifetime;
  m_owner.Set(owner);
  // Registered before the rig is made, so that a refused point never owns one.
  if (!HotSpotManager::Instance().Register(this)) {
    SysPrintMsg("HotSpotPoint: hot spot 0x%08x refused, given up\n", unsigned(type));
    // The base version is called directly, since a refused point has no table entry to give up.
    ISubject::MarkForDestruction(1);
    return;
  }
  m_active = 1;
  if (rigType != 0 && !m_rig.Get()) CreateRig(rigType);
}

void HotSpotPoint::CreateRig(uint32_t rigType) {
  IRigInstance* rig = RigManager::GetSingleton().CreateRig(rigType);
  if (!rig) return;
  CMatrix placement;
  placement.GetSlot(0);
  placement.SetPos(m_position);
  rig->SetLocalToWorld(placement);
  rig->SetFlags(AI::RuntimeRig::kRigFlagHooked);
  m_rig.Set(rig);
}

void HotSpotPoint::MarkForDestruction(int frames) {
  if (HotSpotManager* manager = HotSpotManager::GetSingleton()) manager->UnRegister(this);
  m_active = 0;
  ISubject::MarkForDestruction(frames);
}
