/*
 * Decides at each evaluation what a soldier does about a high firing position. A soldier without
 * such a rig picks the nearest usable one, moves to it and queues an idle; one that holds it
 * queues a reload, burst, duck, peek or idle according to its clip, target and shooting timer. The
 * methods only add actions to the soldier's list. The tactic object is shared, so what must last
 * between evaluations lives in the soldier's rig controller, timers and action list.
 */
#include "ai/deathfromabovetactic_local.h"

#include <cfloat>
#include <cmath>

#include "ai/aiactionlist.h"
#include "ai/creativerigpoint_local.h"
#include "ai/fireaction_local.h"
#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "ai/weaponcontroller.h"
#include "corelib/math_fun.h"
#include "corelib/random.h"
#include "gfxlib/profile.h"

namespace AI::Creative {

using RuntimeRig::IRigInstance;

DeathFromAboveTactic* DeathFromAboveTactic::GetInstance() {
  static DeathFromAboveTactic* s_pInstance = new DeathFromAboveTactic;
  return s_pInstance;
}

int DeathFromAboveTactic::Eval(AI::IAIObject* agent) {
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  // Must run first: IsUseful and UseDeathFromAbove read the last computed target.
  soldier->Targeting()->ComputeBestTarget();
  RuntimeRig::RigController& rigs = *soldier->GetRigController();
  if (IRigInstance* held = rigs.GetRig(); held && held->GetType() == kRigType)
    return IsUseful(soldier, held) ? UseDeathFromAbove(soldier, held) : 0;

  IRigInstance* rig = nullptr;
  if (!SelectRigLocation(soldier, &rig)) return 0;
  // Only this soldier can hold a rig the selection took.
  if (rig->GetLockedBy()) rigs.ActionSetRig(nullptr, false);
  if (!MoveToRig(agent, rig, GetMaxTravelSpeed(soldier), true, FLT_MAX, FLT_MAX, false, nullptr)) return 0;
  soldier->GetTimerController()->TrackTimers(kTimerOwner, kNumTimers);
  // Queued behind the move, as is the timer restart, so the shooting seconds count from after the
  // arrival.
  Idle(soldier, rig);
  ResetShootTimerAfterActions(soldier);
  return 1;
}

bool DeathFromAboveTactic::CanAttackHorizontalAngle(IRigInstance* rig, float heading) {
  if (!rig) return false;
  // Normalising handles the wrap: heading 3.0 against orientation -3.0 differs by 6.0, which
  // becomes about -0.28 and lies inside the arc.
  return std::fabs(MathFunNormalizeAngleNegativePiToPi(heading - rig->GetOrientation())) < kHalfArc;
}

bool DeathFromAboveTactic::CanAttackPosition(IRigInstance* rig, const CVector3& position) {
  if (!rig) return false;
  const CVector3& at = rig->GetPosition();
  // x comes first because heading 0 lies along +y; height plays no part. With the rig facing 0, an
  // offset of (5, 10) gives about 0.46 and passes, while (10, 5) gives about 1.11 and fails the
  // 1.047 limit.
  return CanAttackHorizontalAngle(rig, MathFunAtan2F(position.x - at.x, position.y - at.y));
}

bool DeathFromAboveTactic::IsUseful(SoldierAI* soldier, IRigInstance* rig) {
  if (const TargetableObject* target = soldier->Targeting()->GetLastComputedTarget())
    return CanAttackPosition(rig, target->GetVisualAimLocation(soldier));
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  return squad && CanAttackHorizontalAngle(rig, squad->GetThreatDirection());
}

bool DeathFromAboveTactic::SelectRigLocation(SoldierAI* soldier, IRigInstance** out) {
  const GpsMemberController* squad = soldier ? soldier->GetSquadMemberController() : nullptr;
  if (!squad || !out) return false;
  RuntimeRig::RigQuery query;
  query.position = squad->GetMicroObjective();
  query.radius = squad->GetProperty(0);
  query.maximumPathDistance = query.radius * kPathDistanceFactor;
  query.type = kRigType;
  query.maximum = kQueryMaximum;
  query.cacheUse = 0;
  RuntimeRig::RigManager::GetSingleton().RunQuery(query);

  const RuntimeRig::RigController* own = soldier->GetRigController();
  const CVector3& at = soldier->GetPosition();
  IRigInstance* best = nullptr;
  float bestDistance = kNoDistance;
  const uint32_t count =
      query.count < RuntimeRig::RigQuery::kTableSize ? query.count : RuntimeRig::RigQuery::kTableSize;
  for (uint32_t i = 0; i < count; ++i) {
    IRigInstance* rig = query.results[i];
    if (!rig) continue;
    if (const RuntimeRig::RigController* holder = rig->GetLockedBy(); holder && holder != own) continue;
    const RuntimeRig::CreativeRigPoint* point =
        RuntimeRig::PointAnswering<RuntimeRig::QueryCreativeRigEvent>(rig->GetEventReceiver());
    if (!point || !point->DoesGroupMatch(soldier->GetSoldierGroups()) || !IsUseful(soldier, rig)) continue;
    const float distance = rig->GetPosition().Distance(at);
    // Distance is measured from the soldier, though the query was centred on the micro objective.
    // On a tie the rig listed first wins.
    if (distance < bestDistance) {
      best = rig;
      bestDistance = distance;
    }
  }
  if (!best) return false;
  *out = best;
  return true;
}

bool DeathFromAboveTactic::NeedsToReload(SoldierAI* soldier, IRigInstance* rig) {
  if (!soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_CLIP_EMPTY)) return false;
  // The duck is queued ahead of the refill and the timer restart after both, so a full shooting
  // phase follows the reload.
  Hide(soldier, rig);
  soldier->Actions()->AddAction(new CWeaponAction(CWeaponAction::kRefillPrimary));
  ResetShootTimerAfterActions(soldier);
  return true;
}

void DeathFromAboveTactic::Shoot(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  AddStationaryAction(soldier, rig, kProtocolShootEntry, target, kNoVoiceCall);
  AIActionList& actions = *soldier->Actions();
  // The burst sets how long the firing lasts, so if the list refuses it the repeating loop must
  // not be added.
  if (!actions.AddAction(new CFireAction(soldier->WeaponSystem()->GenerateNumBulletsForBurst(),
                                         FireController::kSlotPrimary, AI::Weapon::FIRE_DIRECTION_BASE_TARGET)))
    return;
  // The firing animation loops for as long as the burst lasts.
  auto* loop = new CStationaryAction;
  loop->SetAction(soldier, rig, kProtocolFireLoop, 0);
  loop->SetRepeat(true);
  loop->SetAimTarget(const_cast<TargetableObject*>(target));
  actions.AddLinkedAction(loop);
}

void DeathFromAboveTactic::Peek(SoldierAI* soldier, IRigInstance* rig) {
  AddStationaryAction(soldier, rig, kProtocolPeek, nullptr, kNoVoiceCall);
}

void DeathFromAboveTactic::Hide(SoldierAI* soldier, IRigInstance* rig) {
  AddStationaryAction(soldier, rig, kProtocolHide, nullptr, kNoVoiceCall);
}

void DeathFromAboveTactic::Idle(SoldierAI* soldier, IRigInstance* rig) {
  AddStationaryAction(soldier, rig, kProtocolIdle, nullptr, kNoVoiceCall);
}

void DeathFromAboveTactic::ResetShootTimerAfterActions(SoldierAI* soldier) {
  // Queued instead of reset at once, so time spent on earlier actions isn't counted as shooting.
  soldier->Actions()->AddAction(new ResetTimerAction(int32_t(kShootTimer)));
}

int DeathFromAboveTactic::UseDeathFromAbove(SoldierAI* soldier, IRigInstance* rig) {
  TimerController& timers = *soldier->GetTimerController();
  timers.TrackTimers(kTimerOwner, kNumTimers);
  if (NeedsToReload(soldier, rig)) return 1;
  const TargetableObject* target = soldier->Targeting()->GetLastComputedTarget();
  if (!target) {
    if (MathFunRandomReal(0.0f, 1.0f) < kPeekChance)
      Peek(soldier, rig);
    else
      Hide(soldier, rig);
    // The clock keeps restarting while there is no target, so a new target is met with the
    // shooting phase first.
    ResetShootTimerAfterActions(soldier);
    return 1;
  }
  // The timer picks the phase at each evaluation: 2.0 shoots, 4.5 ducks three times in four and
  // otherwise idles, 6.2 starts over. Exactly 3.0 already belongs to the second phase.
  const float shooting = timers.GetTimer(kShootTimer);
  if (shooting < kShootSeconds) {
    Shoot(soldier, target, rig);
  } else if (shooting < kCycleSeconds) {
    if (MathFunRandomReal(0.0f, 1.0f) < kHideChance)
      Hide(soldier, rig);
    else
      Idle(soldier, rig);
  } else {
    // Reset at once, not queued, because shooting begins now; left above 6, the timer would choose
    // this branch each time and the ducking phase would not return.
    timers.ResetTimer(kShootTimer);
    Shoot(soldier, target, rig);
  }
  return 1;
}

int ResetTimerAction::Run(float /*frames*/, AI::IAIObject* agent) {
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  // An index past the agent's timers names none.
  if (soldier && m_timer >= 0 && uint32_t(m_timer) < TimerController::kMaxTimers)
    soldier->GetTimerController()->ResetTimer(unsigned(m_timer));
  // 0 ends the action even when no timer was reset, so an index out of range can't hold up the
  // list.
  return 0;
}

}  // namespace AI::Creative
