/*
 * Sends a soldier to a scene spot on its way and plays the spot's scene once it is there. Each
 * evaluation first looks at the rig the soldier holds: a rig flagged as a scene spot gets the two
 * scene actions queued, otherwise a spot is searched for and a walk to it is queued. Both forms
 * run this same flow and differ through the virtual methods. The result is 1 when something was
 * queued and 0 when the tactic declines.
 */
#include "ai/locomotionicstactic_local.h"

#include <cfloat>

#include "ai/aiaction.h"
#include "ai/gpsmanager.h"
#include "ai/icspoint.h"
#include "ai/soldierai.h"
#include "anim/locomotionbank.h"
#include "gfxlib/profile.h"

namespace AI::Creative {

using RuntimeRig::IRigInstance;

LocomotionICSTactic* LocomotionICSTactic::GetInstance() {
  static LocomotionICSTactic* s_pInstance = new LocomotionICSTactic("Tactic:LocomotionICSTactic");
  return s_pInstance;
}

DistanceBasedLocomotionICSTactic* DistanceBasedLocomotionICSTactic::GetInstance() {
  static DistanceBasedLocomotionICSTactic* s_pInstance = new DistanceBasedLocomotionICSTactic;
  return s_pInstance;
}

int LocomotionICSTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("LocomotionICS");
  return EvalTactic(agent);
}

int LocomotionICSTactic::EvalTactic(AI::IAIObject* agent) {
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  if (rig && IsAtSpot(*rig)) return PlayAtSpot(soldier, rig) ? 1 : 0;
  IRigInstance* spot = nullptr;
  if (!SelectRig(soldier, &spot)) return 0;
  // SelectRig succeeds only for a soldier with a squad controller, so the pointer is not null
  // here.
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  const float speed = LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::MOTION_SPEED_2);
  return MoveToRig(agent, spot, speed, true, squad->GetProperty(2), FLT_MAX, false, nullptr) ? 1 : 0;
}

bool LocomotionICSTactic::IsAtSpot(const IRigInstance& rig) const {
  return (rig.GetFlags() & RuntimeRig::kProtocolFlagLocomotionICS) != 0;
}

bool LocomotionICSTactic::PlayAtSpot(SoldierAI* soldier, IRigInstance* rig) {
  if (!AddStationaryAction(soldier, rig, kProtocolAction, nullptr, kNoVoiceCall)) return false;
  // The release hangs on the second action, so the spot stays held while the first one plays.
  if (CStationaryAction* exit = AddStationaryAction(soldier, rig, kProtocolExit, nullptr, kNoVoiceCall))
    exit->SetReleaseRigWhenDestroyed(true);
  return true;
}

bool LocomotionICSTactic::SelectRig(SoldierAI* soldier, IRigInstance** out) {
  const GpsMemberController* squad = soldier ? soldier->GetSquadMemberController() : nullptr;
  if (!squad || !out) return false;
  const CVector3 position = soldier->GetPosition();
  RuntimeRig::RigQuery query;
  query.position = position;
  query.radius = kSearchRadius;
  query.maximumPathDistance = kSearchPathDistance;
  query.type = SpotType();
  query.maximum = kQueryMaximum;
  query.cacheUse = 0;
  RuntimeRig::RigManager::GetSingleton().RunQuery(query);
  if (query.count == 0) return false;

  CVector3 way;
  way.Sub(squad->GetMicroObjective(), position);
  way.SetLength(1.0f);  // a way of length 0 stays 0: every spot then aligns at 0
  IRigInstance* best = nullptr;
  // Starting at 0 with a strict comparison means a way of length 0 gives the directional form no
  // spot, while the distance form can still choose one.
  float bestAlignment = 0.0f;
  float bestDistance = kNoDistance;
  // The loop also stops at the table size, so a larger count cannot read past the results.
  for (uint32_t i = 0; i < query.count && i < uint32_t(RuntimeRig::RigQuery::kTableSize); ++i) {
    IRigInstance* rig = query.results[i];
    if (!IsValid(soldier, rig)) continue;
    CVector3 toSpot;
    toSpot.Sub(rig->GetPosition(), position);
    const float distance = toSpot.Length();
    toSpot.SetLength(1.0f);
    // The cosine between the way and the spot's direction. With the soldier at the origin and the
    // way along (0, 1, 0), a spot at (3, 4, 0) scores 0.8 at distance 5 and one at (4, 1, 0) about
    // 0.24 at distance 4.1. The directional form takes the first, as 0.24 is not above 0.45; the
    // distance form takes the second.
    const float alignment = toSpot.Dot(way);
    if (alignment < 0.0f) continue;  // behind the soldier
    if (IsDistanceBased()) {
      if (distance < bestDistance) {
        best = rig;
        bestDistance = distance;
      }
    } else if (alignment > bestAlignment && alignment > AlignmentThreshold()) {
      best = rig;
      bestAlignment = alignment;
    }
  }
  if (!best) return false;
  *out = best;
  return true;
}

bool LocomotionICSTactic::IsValid(SoldierAI* soldier, IRigInstance* rig) {
  if (!rig || rig->GetLockedBy()) return false;
  const RuntimeRig::ICSPoint* point = RuntimeRig::PointAnswering<RuntimeRig::QueryICSEvent>(rig->GetEventReceiver());
  return point && point->DoesGroupMatch(soldier->GetSoldierGroups());
}

}  // namespace AI::Creative
