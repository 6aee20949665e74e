/*
 * Settles a melee blow at the moment of impact. It measures from the rig the soldier holds to the
 * target's ground position, then passes the hit to the target and plays the weapon's sound.
 */
#include "ai/meleecontroller_local.h"

#include <cmath>

#include "ai/soldierai.h"
#include "object/soldierobject.h"
#include "weapons/weapon.h"

namespace AI {

namespace {

bool WithinReach(const CVector3& target, const CVector3& rig) {
  // Both limits are exclusive: an offset of (0.3, 0.4) squares to 0.25 and misses.
  return target.DistanceSquaredXY(rig) < MeleeController::kReachSquared &&
         std::fabs(target.z - rig.z) < MeleeController::kMaxHeightDifference;
}

}  // namespace

void MeleeController::DoMeleeImpact(SoldierAI* soldier) {
  if (!soldier) return;
  const RuntimeRig::IRigInstance* rig = soldier->GetRigController()->GetRig();
  TargetableObject* target = soldier->Targeting()->GetLastComputedTarget();
  if (!rig || !target) return;
  CVector3 ground;
  target->GetGroundLocation(ground);
  if (!WithinReach(ground, rig->GetPosition())) return;
  CSoldierObject* body = soldier->GetSoldierObject();
  CWeapon* weapon = body ? body->GetWeaponSlot(0) : nullptr;
  // The definition's "MeleeDamage" float.
  const float damage = weapon && weapon->GetProperties() ? weapon->GetProperties()->m_thirdValue : 0.0f;
  // Without a weapon or its properties the hit is still delivered, with damage 0.
  target->HandleMeleeHit(soldier, damage);
  if (weapon) weapon->PlayNPCMeleeImpactSound();
}

}  // namespace AI
