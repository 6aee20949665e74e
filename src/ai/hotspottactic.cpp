/*
 * Turns the hot spot nearest to the soldier into one queued action or none. Eval compares squared
 * distances and hands over to Flee inside the danger radius or to Brace in the narrow ring around
 * it; both report whether something was queued, and that becomes Eval's result. A soldier without
 * a squad controller declines.
 */
#include "ai/hotspottactic_local.h"

#include <cmath>

#include "ai/gpsmanager.h"
#include "ai/hotspotcontroller_local.h"
#include "ai/hotspotpoint.h"
#include "ai/soldierai.h"
#include "gfxlib/profile.h"

HotSpotTactic* HotSpotTactic::GetInstance() {
  static HotSpotTactic* s_pInstance = new HotSpotTactic;
  return s_pInstance;
}

int HotSpotTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("HotSpot");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad) return 0;
  CVector3 at;
  soldier->GetStablePosition(at);
  const HotSpotPoint* spot = soldier->GetHotSpotController()->ComputeBestHotSpot(at, kSearchRadius, 0);
  if (!spot) return 0;
  const CVector3& centre = spot->m_position;
  const float radius = spot->m_fRadius;
  if (squad->GetMicroObjective().DistanceSquared(centre) > radius * radius) return 0;
  const float distance = centre.DistanceSquared(at);
  if (distance < radius * radius) return Flee(agent, soldier, centre, radius);
  const float brace = radius + kBraceMargin;
  // With a radius of 5, squared distances below 25 flee, 25 to 36 brace, and anything beyond 36
  // declines.
  if (distance > brace * brace) return 0;
  return Brace(soldier);
}

bool HotSpotTactic::Flee(AI::IAIObject* agent, SoldierAI* soldier, const CVector3& centre, float radius) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad) return false;
  const CVector3 goal = GetSafePosition(soldier, centre, radius + kFleeMargin);
  return MoveToPoint(agent, goal, GetMaxTravelSpeed(soldier), false, squad->GetProperty(kSquadPropertyWalkLength),
                     HUGE_VALF) != nullptr;
}

bool HotSpotTactic::Brace(SoldierAI* soldier) {
  IRigInstance* rig = SpecialRig(soldier, AI::RuntimeRig::kProtocolFlagStationary);
  return AddStationaryAction(soldier, rig, kBraceProtocol, nullptr, kNoVoiceCall) != nullptr;
}

CVector3 HotSpotTactic::GetSafePosition(SoldierAI* soldier, const CVector3& centre, float distance) {
  const CVector3& at = soldier->GetPosition();
  if (at.DistanceSquaredXY(centre) <= kOnCentreSquared) return centre;
  CVector3 away;
  away.Sub(at, centre);
  // Keeps the direction and replaces the length: with the centre at x 10, the soldier at x 13 and
  // a distance of 5.5, the offset of 3 becomes 5.5 and the goal is x 15.5.
  away.SetLength(distance);
  CVector3 safe;
  safe.Add(centre, away);
  return safe;
}
