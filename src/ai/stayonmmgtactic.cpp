/*
 * Ties a gunner to the squad's micro objective and to what the gun can bear on, leaving the rest
 * to MMGTactic.
 */
#include "ai/stayonmmgtactic_local.h"

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"

namespace AI::Creative {

StayOnMMGTactic* StayOnMMGTactic::GetInstance() {
  static StayOnMMGTactic* s_pInstance = new StayOnMMGTactic;
  return s_pInstance;
}

bool StayOnMMGTactic::IsMMGUseful(SoldierAI* soldier, IRigInstance* rig) {
  const GpsMemberController* squad = soldier ? soldier->GetSquadMemberController() : nullptr;
  if (!squad || !rig) return false;
  // Squares are compared, so no root is needed: with a reach of 10, a gun 6 by 7 away gives 85
  // against 100 and counts.
  return rig->GetPosition().DistanceSquaredXY(squad->GetMicroObjective()) <= squad->GetPropertySquared(0);
}

bool StayOnMMGTactic::HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  if (!target || !CanAttackPosition(rig, target->GetVisualAimLocation(soldier))) return false;
  return MMGTactic::HasFiredWeapon(soldier, target, rig);
}

}  // namespace AI::Creative
