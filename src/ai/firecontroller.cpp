// Holds only what a soldier's throws need so far.
#include "ai/firecontroller.h"

#include <algorithm>
#include <cmath>

#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "object/soldierobject.h"
#include "weapons/weapon.h"

namespace {

bool ThrowsProjectile(const CWeapon& weapon) { return weapon.m_pProperties && weapon.m_pProperties->m_projectile == 0; }

}  // namespace

void FireController::StartFiring(int bullets, int slot, float fireDirectionBase) {
  CSoldierObject* soldier = m_pSoldier ? m_pSoldier->GetSoldierObject() : nullptr;
  m_slot = slot;
  m_pWeapon = soldier ? soldier->GetWeaponSlot(slot) : nullptr;
  m_firing = 1;
  m_bulletsToFire = bullets;
  m_fireDirectionBase = fireDirectionBase;
  m_bulletsFired = 0;
  if (!m_pWeapon) return;
  const TargetableObject* target = m_pSoldier->Targeting()->GetLastComputedTarget();
  if (target && ThrowsProjectile(*m_pWeapon)) {
    const CMatrix& at = soldier->GetTMLocalToWorld();
    const CVector3 position(at.m[3][0], at.m[3][1], at.m[3][2]);
    const float distance = position.Distance(target->GetWeaponAimLocation(m_pSoldier));
    m_pWeapon->SetSpeedFactor(std::min(kThrowSpeedPerRootDistance * std::sqrt(distance), kMaxThrowSpeed));
  }
  m_pWeapon->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
}

void FireController::StopFiring() {
  if (m_pWeapon) {
    m_pWeapon->StopFiring();
    CSoldierObject* soldier = m_pSoldier ? m_pSoldier->GetSoldierObject() : nullptr;
    if (soldier && m_pWeapon->m_uWeaponKind == CWeapon::kKindGrenade) soldier->HideThrowWeapon(true);
  }
  m_bulletsToFire = 0;
  m_firing = 0;
  m_bulletsFired = 0;
}
