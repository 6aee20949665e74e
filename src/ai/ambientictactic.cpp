/*
 * Brings a soldier to an ambient scene and plays it there, in steps spread over separate
 * evaluations. Eval first asks whether the soldier's rig controller holds a locomotion ICS rig. If
 * so, PlayICS queues the scene's stationary actions; otherwise SelectRig looks for a free point
 * and MoveToRig heads for it. Nothing about a soldier's progress is stored here: the rig it holds
 * decides which step comes next, so keeping or releasing that rig steers the following evaluation.
 */
#include "ai/ambientictactic_local.h"

#include <cmath>

#include "ai/aiaction.h"
#include "ai/gpsmanager.h"
#include "ai/icspoint.h"
#include "ai/soldierai.h"
#include "anim/locomotionbank.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "gfxlib/profile.h"

namespace AI {

namespace {

using RuntimeRig::ICSPoint;
using RuntimeRig::IRigInstance;

// Protocol keys are the CRC-32 of the upper-cased names.
uint32_t AmbientProtocol(const char* name) { return Qel::CRC32::CalcIString(name); }

ICSPoint* AmbientPointOf(IRigInstance* rig) {
  return RuntimeRig::PointAnswering<RuntimeRig::QueryICSEvent>(rig ? rig->GetEventReceiver() : nullptr);
}

IRigInstance* AmbientRigInUse(SoldierAI* soldier) {
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  return rig && (rig->GetFlags() & RuntimeRig::kProtocolFlagLocomotionICS) ? rig : nullptr;
}

}  // namespace

AmbientICSTactic* AmbientICSTactic::GetInstance() {
  static AmbientICSTactic* s_pInstance = new AmbientICSTactic;
  return s_pInstance;
}

int AmbientICSTactic::Accept(SoldierAI* soldier) {
  soldier->GetTimerController()->TrackTimers(kTimerOwner, kNumTimers);
  return 1;
}

int AmbientICSTactic::Eval(IAIObject* agent) {
  QPROFILE("AmbientICS");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  if (IRigInstance* rig = AmbientRigInUse(soldier)) return PlayICS(soldier, rig, true) ? Accept(soldier) : 0;
  IRigInstance* rig = nullptr;
  if (!SelectRig(soldier, &rig)) return 0;
  // Needs no null check, since SelectRig has already failed for a soldier without a squad
  // controller.
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  const float speed = LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::MOTION_SPEED_2);
  if (!MoveToRig(soldier, rig, speed, true, squad->GetProperty(2), HUGE_VALF, false, nullptr)) return 0;
  return Accept(soldier);
}

int AmbientICSTactic::EvalLowResolution(IAIObject* agent) {
  QPROFILE("AmbientICS-low");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  IRigInstance* rig = AmbientRigInUse(soldier);
  return rig && PlayICS(soldier, rig, false) ? Accept(soldier) : 0;
}

bool AmbientICSTactic::SelectRig(SoldierAI* soldier, IRigInstance** out) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad || !out) return false;
  RuntimeRig::RigQuery query;
  query.position = squad->GetMicroObjective();
  query.radius = squad->GetProperty(0);
  // The path may be longer than the straight radius: a radius of 20 allows a path of 30.
  query.maximumPathDistance = query.radius * kPathDistanceFactor;
  query.type = RuntimeRig::kRigTypeAmbientICS;
  query.maximum = kQueryMaximum;
  query.cacheUse = 1;
  RuntimeRig::RigManager::GetSingleton().RunQuery(query);
  if (query.count == 0) return false;
  // Each soldier starts its search at a random result, so that soldiers spread over the points.
  const uint32_t start = uint32_t(float(query.count - 1) * MathFunRandomReal(0.0f, 1.0f));
  uint32_t index = start;
  bool first = true;
  while (IRigInstance* rig = query.GetRigOfType(index, RuntimeRig::kRigTypeAmbientICS, true, start, first)) {
    first = false;
    if (IsRigGoodForICS(soldier, rig)) {
      *out = rig;
      return true;
    }
  }
  return false;
}

bool AmbientICSTactic::IsRigGoodForICS(SoldierAI* soldier, IRigInstance* rig) {
  if (!rig || rig->GetLockedBy()) return false;
  const ICSPoint* point = AmbientPointOf(rig);
  return point && point->DoesGroupMatch(soldier->GetSoldierGroups());
}

bool AmbientICSTactic::PlayICS(SoldierAI* soldier, IRigInstance* rig, bool allowTracking) {
  const ICSPoint* point = AmbientPointOf(rig);
  if (!point) return false;
  // Only the wait is queued; once it has ended, the next evaluation asks the point again.
  if (point->IsPlayPending()) {
    AddStationaryAction(soldier, rig, AmbientProtocol("Idle"), nullptr, kNoVoiceCall);
    return true;
  }
  if (CStationaryAction* scene = AddStationaryAction(soldier, rig, AmbientProtocol("Action"), nullptr, kNoVoiceCall))
    scene->RequestHeadTracking(allowTracking && point->IsTracking());
  // The rig stays with the soldier, so the next evaluation finds it in use and replays the scene.
  if (point->IsLooping()) return true;
  if (CStationaryAction* exit = AddStationaryAction(soldier, rig, AmbientProtocol("Exit"), nullptr, kNoVoiceCall)) {
    exit->RequestHeadTracking(false);
    // Without the release, AmbientRigInUse would still find this rig and the soldier would start
    // the scene again instead of searching for a point.
    exit->SetReleaseRigWhenDestroyed(true);
  }
  return true;
}

}  // namespace AI
