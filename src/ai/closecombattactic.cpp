#include "ai/closecombattactic_local.h"

#include <cmath>

#include "ai/aiaction.h"
#include "ai/pathfindermanager.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "gfxlib/profile.h"

namespace {

// How far a snap to the navigation graph may move the target (squared), and the soldier's
// approach point 1.5 from it (squared, ground plane).
constexpr float kMeleeTargetSnapSquared = 0.04f;
constexpr float kMeleeApproachSnapSquared = 0.01f;
constexpr float kMeleeApproachDistance = 1.5f;
// The soldier stands at its melee rig within this (squared).
constexpr float kMeleeArrivedSquared = 0.09f;
// Nearer than this (squared) to the target the soldier has no room to strike.
constexpr float kMeleeTooNearSquared = 0.2f;
// A soldier under attack does not strike back at a rig this close (squared).
constexpr float kMeleeUnderAttackSquared = 1.0f;

// The point on the navigation graph nearest p, when p lies within `allowedSquared` of it.
bool MeleeSnapsToGraph(CVector3& p, float allowedSquared, bool groundPlane) {
  const CVector3 before = p;
  if (!AI::Pathfinding::PathfinderManager::GetClosestPointAndPathNode(p)) return false;
  const float moved = groundPlane ? p.DistanceSquaredXY(before) : p.DistanceSquared(before);
  return moved <= allowedSquared;
}

}  // namespace

CloseCombatTactic* CloseCombatTactic::GetInstance() {
  static CloseCombatTactic* s_pInstance = new CloseCombatTactic;
  return s_pInstance;
}

int CloseCombatTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("CloseCombat");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  TargetableObject* target = soldier->Targeting()->ComputeBestTarget();
  return target && TargetIsClose(soldier, target) && target->CanMelee() && HasMeleeAttacked(soldier, target) ? 1 : 0;
}

bool CloseCombatTactic::TargetIsClose(SoldierAI* soldier, const TargetableObject* target) {
  if (!target) return false;
  CVector3 ground;
  target->GetGroundLocation(ground);
  const CVector3& at = soldier->GetPosition();
  return std::fabs(ground.z - at.z) <= kCloseHeight && ground.DistanceSquaredXY(at) < kCloseDistance * kCloseDistance;
}

bool CloseCombatTactic::ExitCurrentRig(SoldierAI* soldier, const CVector3& towards) {
  AI::RuntimeRig::RigController& rigs = soldier->m_rigController;
  IRigInstance* rig = rigs.GetRig();
  AI::RuntimeRig::RigAlias alias;
  if (!rig || !rigs.GetBestAlias(false, towards, AI::RuntimeRig::RigAlias::kLocomotionType2, rig, alias)) return false;
  CStationaryAction* exit = AddStationaryAction(soldier, rig, alias.animation, nullptr, kNoVoiceCall);
  if (!exit) return false;
  exit->SetReleaseRigWhenDestroyed(true);
  return true;
}

bool CloseCombatTactic::HasMeleeAttacked(SoldierAI* soldier, TargetableObject* target) {
  AI::RuntimeRig::RigControllerNPC& own = soldier->m_rigController;
  if (!soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_MELEE_ALLOWED)) return false;
  CVector3 targetAt;
  target->GetGroundLocation(targetAt);
  const CVector3& at = soldier->GetPosition();
  const float distance = at.DistanceXY(targetAt);
  AI::TimerController& timers = *soldier->GetTimerController();
  timers.TrackTimers(kTimerOwner, kNumTimers);
  if (timers.GetTimer(kTimerSinceAttack) == 0.0f) {
    soldier->m_melee.m_meleeAttackCount = 0;
    soldier->m_melee.m_secondCount = 0;
  }
  if (distance > kShootBeyond && HasFiredWeapon(soldier, target, SpecialRig(soldier, kProtocolFlagStationary)))
    return true;

  AI::RuntimeRig::RigController* targetRigs = target->GetRigController();
  IRigInstance* meleeRig = targetRigs ? targetRigs->GetMeleeRig() : nullptr;
  // Without the target's melee rig there is nowhere to strike from; another holder is already
  // fighting that target hand to hand.
  if (!meleeRig || (meleeRig->GetLockedBy() && meleeRig->GetLockedBy() != &own)) return false;

  CVector3 snapped = targetAt;
  if (!MeleeSnapsToGraph(snapped, kMeleeTargetSnapSquared, false)) return false;
  const bool arrived =
      own.GetRig() == meleeRig && meleeRig->GetPosition().DistanceSquared(snapped) < kMeleeArrivedSquared;
  if (!arrived) {
    const float toTargetSquared = at.DistanceSquared(snapped);
    if (toTargetSquared < kMeleeTooNearSquared) return false;
    if (toTargetSquared < kMeleeApproachDistance * kMeleeApproachDistance) {
      CVector3 approach;
      approach.Sub(at, snapped);
      approach.SetLength(kMeleeApproachDistance);
      approach.Add(snapped);
      if (!MeleeSnapsToGraph(approach, kMeleeApproachSnapSquared, true)) return false;
    }
    meleeRig->SetPosition(snapped);
    IRigInstance* ownMeleeRig = own.GetMeleeRig();
    if (ownMeleeRig && ownMeleeRig->GetLockedBy() &&
        meleeRig->GetPosition().DistanceSquared(at) < kMeleeUnderAttackSquared)
      return false;
    if (own.GetRig() == meleeRig) own.ActionSetRig(nullptr, true);
    if (ExitCurrentRig(soldier, targetAt)) return true;
    AI::Pathfinding::PathFindInfo walk;
    if (!MoveToRig(soldier, meleeRig, GetMaxTravelSpeed(soldier), true, kApproachClip, kApproachMaxPath, true, &walk))
      return false;
    // A walk that stops short of the rig strikes on a later choice.
    if (walk.clipResult) return true;
  }
  timers.ResetTimer(kTimerSinceAttack);
  ++soldier->m_melee.m_meleeAttackCount;
  soldier->WeaponSystem()->AddMeleeAttack(target, meleeRig);
  return true;
}
