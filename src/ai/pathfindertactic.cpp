#include "ai/pathfindertactic_local.h"

#include <cmath>

#include "ai/aiactionlist.h"
#include "ai/aiobject.h"
#include "ai/gpsmanager.h"
#include "ai/targetingsystem.h"
#include "ai/vehicleactions_local.h"
#include "ai/vehicleai.h"
#include "gfxlib/profile.h"
#include "object/vehicle.h"

namespace {

// The agent's best target when it was seen recently enough to shoot at.
TargetableObject* VehicleTarget(AI::IAIObject* agent) {
  TargetingSystem* targeting = agent->Targeting();
  TargetableObject* target = targeting ? targeting->ComputeBestTarget() : nullptr;
  if (!target || !(targeting->TimeSinceLastVisible(target) < TacticVehiclePathFinder::kTargetSeenWithin))
    return nullptr;
  return target;
}

bool VehicleHasTurret(AI::IAIObject* agent) {
  auto* vehicle = dynamic_cast<CVehicle*>(agent->GetGameObject());
  return vehicle && vehicle->HasTurret();
}

}  // namespace

TacticPathFinder* TacticPathFinder::GetInstance() {
  static TacticPathFinder* s_pInstance = new TacticPathFinder;
  return s_pInstance;
}

int TacticPathFinder::Eval(AI::IAIObject* agent) {
  QPROFILE("PathFinder");
  if (!agent) return 0;
  agent->GetTimerController()->TrackTimers(kTimerOwner, 0);
  const GpsMemberController* squad = agent->GetSquadMemberController();
  if (!squad) return 0;
  return MoveToPoint(agent, squad->GetMicroObjective(), GetMaxTravelSpeed(agent->AsSoldierAI()), false,
                     squad->GetProperty(2), HUGE_VALF)
             ? 1
             : 0;
}

TacticVehiclePathFinder* TacticVehiclePathFinder::GetInstance() {
  static TacticVehiclePathFinder* s_pInstance = new TacticVehiclePathFinder;
  return s_pInstance;
}

int TacticVehiclePathFinder::Eval(AI::IAIObject* agent) {
  QPROFILE("VehiclePathFinder");
  CVehicleAI* vehicle = agent ? agent->AsCVehicleAIObject() : nullptr;
  if (!vehicle) return 0;
  AI::TimerController& timers = *agent->GetTimerController();
  AIActionList& actions = *agent->Actions();
  const uint32_t flags = vehicle->m_flags;
  const bool holdFire = flags & CVehicleAI::kFlagHoldFire;
  bool accepted = false;

  if (VehicleHasTurret(agent) && (flags & CVehicleAI::kFlagMainGunFires) && !holdFire &&
      timers.GetTimer(kTimerSinceDrive) > vehicle->m_timings[CVehicleAI::kTimingDriveInterval]) {
    if (TargetableObject* target = VehicleTarget(agent)) {
      timers.ResetTimer(kTimerMainGun);
      accepted = actions.AddAction(new CVehicleTankGunFireAction(target));
    }
  }
  // A vehicle outside any squad has nowhere to drive to.
  const GpsMemberController* squad = agent->GetSquadMemberController();
  if ((flags & CVehicleAI::kFlagMotionDrives) && !accepted && squad) {
    timers.ResetTimer(kTimerSinceDrive);
    auto* drive = new CVehicleMotionAction;
    drive->SetVehicleMoveTo(squad->GetMicroObjective());
    accepted = actions.AddAction(drive);
  }
  if ((flags & CVehicleAI::kFlagMachineGunFires) && !holdFire &&
      timers.GetTimer(kTimerMachineGunCycle) > vehicle->m_timings[CVehicleAI::kTimingMachineGunInterval]) {
    if (TargetableObject* target = VehicleTarget(agent)) {
      timers.ResetTimer(kTimerMachineGun);
      // Alongside whatever was just ordered, else on its own.
      if (accepted)
        actions.AddLinkedAction(new CVehicleMachineGunFireAction(target));
      else
        accepted = actions.AddAction(new CVehicleMachineGunFireAction(target));
    }
  }
  return accepted ? 1 : 0;
}
