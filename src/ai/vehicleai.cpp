/*
 * Sets a vehicle's brain up from its level object and runs it each frame. Init has to come first,
 * as it finds the object from which permissions, range, tactics list and squad are read. Update
 * then advances the clocks, lets the tactics list choose when the action queue is empty, and runs
 * the queue, whose actions read those same clocks and flags.
 */
#include "ai/vehicleai.h"

#include "ai/gpsmanager.h"
#include "ai/objectivepoint_local.h"
#include "ai/tacticmanager.h"
#include "ai/tacticslist.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "gfxlib/profile.h"
#include "object/vehicle.h"

namespace {

TargetableObject* TargetableOf(SceneNode& node) { return dynamic_cast<TargetableObject*>(node.GetTargetableObject()); }

}  // namespace

CVehicle* CVehicleAI::GetVehicle() const { return m_pGameObject ? m_pGameObject->AsVehicle() : nullptr; }

const TriggerObject* CVehicleAI::GetTrigger() const {
  if (const CVehicle* vehicle = GetVehicle(); vehicle && vehicle->GetAssociatedTrigger())
    return vehicle->GetAssociatedTrigger();
  return m_pScriptObject ? m_pScriptObject->m_pTrigger : nullptr;
}

// A vehicle placed without a level object reads every property as absent.
void CVehicleAI::Init(SceneNode& vehicle, unsigned int /*squadId*/, unsigned int /*archetypeKey*/) {
  // Both pointers have to be set before GetTrigger, which looks through them.
  m_pGameObject = &vehicle;
  m_pScriptObject = vehicle.GetScriptObject();
  const TriggerObject* trigger = GetTrigger();
  const FlexProp properties = trigger ? trigger->GetFlexProp() : FlexProp();
  m_team = properties.GetInt("Team");
  // The permissions start out set, so they are cleared first and only a true property brings them
  // back. One property covers both guns.
  ClearFlags(kFlagMotionDrives | kFlagMainGunFires | kFlagMachineGunFires);
  if (properties.GetBool(int(kPropMayDrive))) SetFlags(kFlagMotionDrives);
  if (properties.GetBool(int(kPropMayFire))) SetFlags(kFlagMainGunFires | kFlagMachineGunFires);
  float range = properties.GetFloat(int(kPropRange));
  if (range <= 0.0f) range = kDefaultRange;
  // Comes after m_team is set, since GetTeam returns that field.
  m_targeting.Init(GetTeam(), range, TargetableOf(vehicle), this);
  const uint32_t tacticsKey = Qel::CRC32::CalcString("Tactics");
  const uint32_t list = trigger && trigger->HasField(tacticsKey) ? trigger->GetCRC(tacticsKey) : kDefaultTacticsList;
  TacticManager* tactics = TacticManager::GetInstance();
  m_pTactics = tactics ? tactics->GetTacticList(list, GetName()) : nullptr;
  InitTimers();
}

// Each timer starts at the value it is compared with, so the first order of each kind may come
// at once.
void CVehicleAI::InitTimers() {
  m_timers.Init();
  // Has to come before the SetTimer calls, because a change of owner puts the timers back to 0.
  // The actions test for more than the limit, so a timer set to exactly 3.0 passes it only with
  // the first UpdateTimers.
  m_timers.TrackTimers(kTimerOwner, kNumTimers);
  m_timers.SetTimer(kTimerAim, m_timings[kTimingAimTime]);
  m_timers.SetTimer(kTimerMachineGunBurst, m_timings[kTimingMachineGunBurst]);
  m_timers.SetTimer(kTimerDrive, m_timings[kTimingDriveInterval]);
  m_timers.SetTimer(kTimerMachineGunCycle, m_timings[kTimingMachineGunInterval]);
  m_timers.SetTimer(kTimerMainGunSettle, m_timings[kTimingMainGunSettle]);
  m_timers.SetTimer(kTimerMachineGunShot, m_timings[kTimingMachineGunShot]);
}

void CVehicleAI::Update(float frames) {
  QPROFILE("VehicleAI");
  const GpsMemberController* squad = GetSquadMemberController();
  // Without a micro objective the timers stand still too, and queued actions wait unrun.
  if (!squad || !squad->HasMicroObjective()) return;
  {
    QPROFILE("Timers");
    m_timers.UpdateTimers(frames);
  }
  {
    // The targeting clocks run in seconds, as the tactic's "seen within 3 s" reads them.
    QPROFILE("Targeting");
    m_targeting.Update(frames * AI::TimerController::kSecondsPerFrame);
  }
  if (m_actions.IsEmpty()) {
    QPROFILE("Tactics");
    // Searched before RunAction, so an action queued by the tactic can run in the same frame.
    // While actions remain queued, the last tactic found stays current.
    m_pCurrentTactic = m_pTactics ? m_pTactics->SearchTactic(this) : nullptr;
  }
  {
    QPROFILE("Actions");
    m_actions.RunAction(frames, this);
  }
}

GpsMemberController* CVehicleAI::GetSquadMemberController() {
  if (!HasFlags(kFlagSquadRegistered)) {
    // Set before the attempt, so a failed registration is not tried again and later calls return
    // null. A call before Init would find no trigger and use up the one attempt.
    SetFlags(kFlagSquadRegistered);
    const TriggerObject* trigger = GetTrigger();
    if (trigger) m_pSquadMember.reset(GpsManager::RegisterNPCSquadMember(trigger->GetCRC("Squad"), this));
  }
  return m_pSquadMember.get();
}

// The first registered point of the current point's id becomes current again, which restarts
// a squad that a script sent back along its chain.
void CVehicleAI::ResetObjectivePath() {
  // Looks the squad up by its key and not through the member controller, so this works without
  // registering the vehicle.
  const TriggerObject* trigger = GetTrigger();
  Gps* squad = trigger ? GpsManager::GetSquad(trigger->GetCRC("Squad")) : nullptr;
  if (!squad) return;
  AI::ObjectiveController& objectives = squad->GetObjectiveController();
  if (const AI::ObjectivePoint* current = objectives.GetCurrentObjPoint())
    objectives.SetCurrentObjPointByID(current->GetId());
}

const CVector3& CVehicleAI::GetPosition() const {
  if (m_pGameObject) {
    const CMatrix& world = m_pGameObject->GetTMLocalToWorld();
    // Row 3 of the matrix holds the translation. Callers get a reference to this cache, so a later
    // call changes what they see; without a game object the last position stays.
    m_position = CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
  }
  return m_position;
}

float CVehicleAI::GetDistanceToMicroObjectiveSquared() {
  const GpsMemberController* squad = GetSquadMemberController();
  // Height is left out: a goal 3 and 4 units off in the plane gives 25 at any height. The 0 for no
  // squad looks the same as having arrived.
  return squad ? GetPosition().DistanceSquaredXY(squad->GetMicroObjective()) : 0.0f;
}

CVector3 CVehicleAI::GetVisionPoint() {
  if (!m_pGameObject) return GetPosition();
  CMatrix attach;
  if (!m_pGameObject->GetAttachPointMatrix(kAttachTurret, attach) &&
      !m_pGameObject->GetAttachPointMatrix(kAttachCoax, attach))
    return GetPosition();
  CMatrix world = m_pGameObject->GetTMLocalToWorld();
  // The attach offset is in the vehicle's own space, so it is applied ahead of the world matrix
  // and turns with the vehicle; adding it to the world position would ignore the heading.
  world.PreTranslate(CVector3(attach.m[3][0], attach.m[3][1], attach.m[3][2]));
  return CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
}

void CVehicleAI::SetHasBeenHit(bool hit) {
  if (!hit) {
    ClearFlags(kFlagHasBeenHit);
    return;
  }
  SetFlags(kFlagHasBeenHit);
  // With the queue emptied, the next Update that has an objective searches for a tactic again.
  InterruptAI();
}
