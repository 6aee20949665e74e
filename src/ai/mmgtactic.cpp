/*
 * Puts soldiers on mounted guns and keeps them firing there. Eval refreshes the soldier's target,
 * then either goes on using the gun its rig controller already holds, while that gun is still
 * useful, or looks for another and walks to it. The search queries rigs round the squad's micro
 * objective, drops those that are locked, closed to the soldier's groups or unable to bear, and
 * takes the nearest. The burst timer lives in the soldier's own timer controller, so one tactic
 * instance serves every soldier. A return of 1 accepts the soldier, 0 declines.
 */
#include "ai/mmgtactic_local.h"

#include <cmath>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/gpsmanager.h"
#include "ai/icspoint.h"
#include "ai/mmgpoint.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "ai/weaponcontroller.h"
#include "anim/locomotionbank.h"
#include "corelib/math_fun.h"
#include "corelib/random.h"
#include "gfxlib/profile.h"

namespace AI {

namespace {

using RuntimeRig::IRigInstance;
using RuntimeRig::MMGPoint;

// Finds the gun point behind a rig by querying the rig's event receiver. Callers must test the
// result, since a rig may have no gun point answering.
MMGPoint* GunPointOf(IRigInstance* rig) {
  return RuntimeRig::PointAnswering<RuntimeRig::QueryMMGEvent>(rig ? rig->GetEventReceiver() : nullptr);
}

// An angle within the limits on its side: above 0 against the positive limit, else the negative.
bool GunWithinLimits(float angle, float positiveDegrees, float negativeDegrees) {
  // The difference of two headings can leave the half-turn range: 170 minus -170 degrees is 340,
  // which wraps to -20 and is tested against the negative limit. Both tests are strict, so an
  // angle exactly on a limit is outside.
  const float a = MathFunNormalizeAngleNegativePiToPi(angle);
  if (a > 0.0f) return a < positiveDegrees * MMGTactic::kDegreesToRadians;
  return negativeDegrees * MMGTactic::kDegreesToRadians > -a;
}

}  // namespace

// Built on the first call and kept until the program ends.
MMGTactic* MMGTactic::GetInstance() {
  static MMGTactic* s_pInstance = new MMGTactic;
  return s_pInstance;
}

int MMGTactic::Eval(IAIObject* agent) {
  QPROFILE("MMG");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  // Must come first: IsMMGUseful and UseMMG both read the last computed target.
  soldier->Targeting()->ComputeBestTarget();
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  if (rig && (rig->GetFlags() & RuntimeRig::kProtocolFlagMMG) && IsMMGUseful(soldier, rig)) return UseMMG(soldier, rig);
  return InitiateEntry(soldier);
}

int MMGTactic::InitiateEntry(SoldierAI* soldier) {
  IRigInstance* rig = nullptr;
  if (!SelectRig(soldier, &rig)) return 0;
  // Needs no null test, because SelectRig succeeds only for a soldier with a squad controller.
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  const float speed = LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::MOTION_SPEED_2);
  if (!MoveToRig(soldier, rig, speed, true, squad->GetProperty(2), HUGE_VALF, false, nullptr)) return 0;
  TimerController& timers = *soldier->GetTimerController();
  timers.TrackTimers(kTimerOwner, kNumTimers);
  // Starting at kNoBurst lets the first evaluation at the gun open a full burst.
  timers.SetTimer(kTimerBurst, kNoBurst);
  return 1;
}

bool MMGTactic::SelectRig(SoldierAI* soldier, IRigInstance** out) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad || !out) return false;
  RuntimeRig::RigQuery query;
  query.position = squad->GetMicroObjective();
  query.radius = squad->GetProperty(0);
  // Bounds the walk as well as the straight distance: a radius of 20 admits paths up to 30.
  query.maximumPathDistance = query.radius * kPathDistanceFactor;
  query.type = RuntimeRig::kRigTypeMMG;
  query.maximum = kQueryMaximum;
  query.cacheUse = 1;
  RuntimeRig::RigManager::GetSingleton().RunQuery(query);
  const CVector3& at = soldier->GetPosition();
  IRigInstance* best = nullptr;
  float bestDistance = 0.0f;
  // The count is held to the table size so that the loop stays inside the results array.
  const uint32_t count =
      query.count < RuntimeRig::RigQuery::kTableSize ? query.count : RuntimeRig::RigQuery::kTableSize;
  for (uint32_t i = 0; i < count; ++i) {
    IRigInstance* rig = query.results[i];
    // A cacheable query answers for every type.
    if (!rig || rig->GetType() != RuntimeRig::kRigTypeMMG) continue;
    if (!DoesGroupMatch(soldier, rig) || !IsMMGUseful(soldier, rig)) continue;
    // The search is centred on the micro objective, but the winner is the gun nearest the soldier.
    // On a tie the earlier result stays.
    const float distance = rig->GetPosition().DistanceSquaredXY(at);
    if (!best || distance < bestDistance) {
      best = rig;
      bestDistance = distance;
    }
  }
  if (!best) return false;
  *out = best;
  return true;
}

bool MMGTactic::DoesGroupMatch(SoldierAI* soldier, IRigInstance* rig) {
  // Any lock disqualifies the gun, whoever holds it.
  if (!rig || rig->GetLockedBy()) return false;
  const MMGPoint* point = GunPointOf(rig);
  return point && point->DoesGroupMatch(soldier->GetSoldierGroups());
}

bool MMGTactic::IsMMGUseful(SoldierAI* soldier, IRigInstance* rig) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad || !rig) return false;
  // Compares squares, against the same squad property that SelectRig searches with, so a manned
  // gun is also given up when the objective moves too far away.
  if (rig->GetPosition().DistanceSquaredXY(squad->GetMicroObjective()) > squad->GetPropertySquared(0)) return false;
  if (const TargetableObject* target = soldier->Targeting()->GetLastComputedTarget())
    return CanAttackPosition(rig, target->GetVisualAimLocation(soldier));
  // Without a target there is only a direction to cover, so pitch is not tested.
  return CanAttackHorizontalAngle(rig, squad->GetThreatDirection());
}

bool MMGTactic::CanAttackPosition(IRigInstance* rig, const CVector3& position) {
  if (!rig) return false;
  CVector3 d;
  d.Sub(position, rig->GetPosition());
  const float ground = std::sqrt(d.x * d.x + d.y * d.y);
  // The added quarter turn converts the angle in the ground/height plane into a pitch that is
  // positive upwards.
  return CanAttackHorizontalAngle(rig, MathFunAtan2F(d.x, d.y)) &&
         CanAttackVerticalAngle(rig, MathFunAtan2F(ground, d.z) + 1.5707964f);
}

bool MMGTactic::CanAttackHorizontalAngle(IRigInstance* rig, float heading) {
  const MMGPoint* point = GunPointOf(rig);
  if (!point) return false;
  // Yaw limits are relative to the way the rig faces, so its orientation is taken off the world
  // heading; the pitch test has no such step.
  return GunWithinLimits(heading - rig->GetOrientation(), point->GetYawLimitPositive(), point->GetYawLimitNegative());
}

bool MMGTactic::CanAttackVerticalAngle(IRigInstance* rig, float pitch) {
  const MMGPoint* point = GunPointOf(rig);
  if (!point) return false;
  return GunWithinLimits(pitch, point->GetPitchLimitPositive(), point->GetPitchLimitNegative());
}

int MMGTactic::UseMMG(SoldierAI* soldier, IRigInstance* rig) {
  const TargetableObject* target = soldier->Targeting()->GetLastComputedTarget();
  TimerController& timers = *soldier->GetTimerController();
  timers.TrackTimers(kTimerOwner, kNumTimers);
  // Firing has priority. When it declines, the timer reset below makes the next evaluation
  // eligible for a new burst, which gives the alternation of bursts and pauses.
  if (HasFiredWeapon(soldier, target, rig)) return 1;
  timers.SetTimer(kTimerBurst, kNoBurst);  // the burst is over
  if (HasTrackedTarget(soldier, target, rig)) return 1;
  // Reached without a target, or when the action list refused the tracking pause; the soldier then
  // still has something to do at the gun.
  AddStationaryAction(soldier, rig, kAimingPauseProtocol, nullptr, kNoVoiceCall);
  return 1;
}

bool MMGTactic::HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  const TargetingSystem& targeting = *soldier->Targeting();
  // Visibility is asked of the targeting system, so the target passed in must be the one it last
  // computed.
  if (!target || target != targeting.GetLastComputedTarget() || !targeting.IsCurrentTargetVisible()) return false;
  TimerController& timers = *soldier->GetTimerController();
  // kNoBurst (-1000) passes this test too, so it admits both a new burst and a running one. Only a
  // negative timer is set to 0 below; resetting a running one would keep the burst from ever
  // reaching 2 seconds.
  if (!(timers.GetTimer(kTimerBurst) < kBurstSeconds)) return false;
  if (timers.GetTimer(kTimerBurst) < 0.0f) timers.SetTimer(kTimerBurst, 0.0f);  // the burst starts
  soldier->WeaponSystem()->AddMMGFireAction(target, rig);
  return true;
}

bool MMGTactic::HasTrackedTarget(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  if (!target) return false;
  auto* pause = new CStationaryAction;
  pause->SetAction(soldier, rig, kAimingPauseProtocol, 0);
  pause->SetAimTarget(const_cast<TargetableObject*>(target));
  // The random 0.25 to 1 second becomes about 15 to 60 frames.
  pause->SetTimed(MathFunRandomReal(kPauseMin, kPauseMax) * kFramesPerSecond);
  pause->SetRepeat(true);
  AIActionList& actions = *soldier->Actions();
  if (!actions.AddAction(pause)) return false;
  // Linked only once the list has accepted the pause, so a refused pause leaves no tracking action
  // behind.
  actions.AddLinkedAction(new CMMGTrackingAction(rig, const_cast<TargetableObject*>(target)));
  return true;
}

}  // namespace AI
