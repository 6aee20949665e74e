/*
 * Chooses the next action of a soldier that holds a spot near its squad's micro objective. Eval
 * and EvalLowResolution try their choices in a fixed order and stop at the first that applies:
 * walking back when too far away, reloading, fighting or shifting position, and finally idling.
 * The low-resolution pass looks for a new position before it fires, and fires by chance. An answer
 * of 0 means that the tactic declines.
 */
#include "ai/fixedfiretactic_local.h"

#include <cmath>

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "corelib/crc32.h"
#include "corelib/math_fun.h"
#include "corelib/math_matrix.h"
#include "corelib/random.h"
#include "gfxlib/profile.h"

FixedFireTactic* FixedFireTactic::GetInstance() {
  static FixedFireTactic* s_pInstance = new FixedFireTactic;
  return s_pInstance;
}

bool FixedFireTactic::IsTooFarFromMicroObjective(SoldierAI* soldier) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  // Both sides are squared, so no root is needed: a limit of 10 is passed once the squared
  // distance exceeds 100. A soldier without a squad is never too far.
  return squad && soldier->GetDistanceToMicroObjectiveSquared() > squad->GetPropertySquared(1);
}

int FixedFireTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("FixedFire");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  soldier->GetTimerController()->TrackTimers(kTimerOwner, kNumTimers);
  // A walk that cannot be started declines the tactic; the soldier does not go on to fire from
  // outside its area.
  if (IsTooFarFromMicroObjective(soldier)) return MoveToMicroObjective(soldier, true) ? 1 : 0;
  IRigInstance* rig = SpecialRig(soldier, kProtocolFlagStationary);
  if (!rig) return 0;
  if (HasReloadWeapon(soldier, rig)) return 1;
  const TargetableObject* target = soldier->Targeting()->ComputeBestTarget();
  // The order is the priority, and evaluation stops at the first success, so a throw rules out a
  // shot or a change of position in the same pass.
  if (HasThrowWeapon(soldier, target, rig) || HasFiredWeapon(soldier, target, rig) ||
      HasChangedPosition(soldier, target, rig))
    return 1;
  const unsigned idle = UseContext(soldier) == 1 ? kProtocolCrouchIdle : Qel::CRC32::CalcIString("NONCOVER-STAND-IDLE");
  return AddStationaryAction(soldier, rig, idle, nullptr, kNoVoiceCall) ? 1 : 0;
}

int FixedFireTactic::EvalLowResolution(AI::IAIObject* agent) {
  QPROFILE("FixedFire-low");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  soldier->GetTimerController()->TrackTimers(kTimerOwner, kNumTimers);
  if (IsTooFarFromMicroObjective(soldier)) return MoveToMicroObjective(soldier, false) ? 1 : 0;
  IRigInstance* rig = SpecialRig(soldier, kProtocolFlagStationary);
  if (!rig) return 0;
  if (HasReloadWeapon(soldier, rig)) return 1;
  TargetableObject* target = soldier->Targeting()->ComputeBestTargetLowRes();
  if (HasChangedPosition(soldier, target, rig)) return 1;
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  const float r = MathFunRandomReal(0.0f, 1.0f);
  // Far from the player nobody checks the line of fire: the squad's setting decides.
  if (squad && squad->IsPropertySet(kSquadPropertyFireFromSpot) && target && r < kLowResolutionFireChance) {
    soldier->WeaponSystem()->AddStationaryFireAction(1, target, rig);
    return 1;
  }
  return AddStationaryAction(soldier, rig, kProtocolCrouchIdle, nullptr, kNoVoiceCall) ? 1 : 0;
}

bool FixedFireTactic::MoveToMicroObjective(SoldierAI* soldier, bool fireWhileMoving) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad) return false;
  const CVector3 centre = squad->GetMicroObjective();
  float heading = squad->GetThreatDirection();
  // The soldier should arrive facing its last computed target as seen from the objective. The
  // squad's threat direction stands in when there is none.
  if (const TargetableObject* target = soldier->Targeting()->GetLastComputedTarget()) {
    const CVector3 aim = target->GetVisualAimLocation(soldier);
    // With x passed before y the heading is 0 along +y and a quarter turn along +x, matching the
    // front axis below.
    heading = MathFunAtan2F(aim.x - centre.x, aim.y - centre.y);
  }
  // Front (0, 1, 0) and right (1, 0, 0) turned about z by the heading, at the objective.
  CMatrix placement;
  placement.BuildRotZ(heading);
  placement.SetPos(centre);
  IRigInstance* rig = soldier->m_rigController.GetFixedFireRigAtDestination(placement);
  if (!rig) return false;
  PositionRigOnTerrain(rig);
  if (!MoveToRig(soldier, rig, GetMaxTravelSpeed(soldier), fireWhileMoving, squad->GetProperty(2), HUGE_VALF, false,
                 nullptr))
    return false;
  // Reached only when the walk was accepted; a refused one leaves the time since the last move
  // running.
  soldier->GetTimerController()->ResetTimer(kTimerSinceMove);
  return true;
}
