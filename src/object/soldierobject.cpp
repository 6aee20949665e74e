// Holds only what object creation and explosions need so far.
#include "object/soldierobject.h"

void CSoldierObject::SetWeaponSlot(int slot, int weaponKey) {
  if (slot >= 0 && slot < 2) m_weapons[slot] = weaponKey;
}

void CSoldierObject::AttachObject(int objectKey, const char* /*attachPoint*/, int) { m_attachedObject = objectKey; }

void CSoldierObject::InitAI(unsigned squadKey, unsigned archetypeKey) {
  m_squadKey = squadKey;
  m_archetypeKey = archetypeKey;
}

void CSoldierObject::GetLookMatrix(CMatrix& out) const {
  out = GetTMLocalToWorld();
  out.m[3][2] += m_eyeHeight;
}

int CSoldierObject::EjectHelmet(const CVector3& impactVelocity) {
  ++m_helmetEjections;
  m_lastHelmetImpact = impactVelocity;
  return 0;
}
