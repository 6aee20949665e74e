/*
 * Picks what a soldier in the open does at the rig it is given: reload, throw, fire or turn on the
 * spot. Each decision tests its own conditions, queues at most one action and answers true only
 * when it did, so a caller can try them in turn and stop at the first true. No state is kept here;
 * clip, sight and facing are read from the soldier on each call.
 */
#include "ai/combattactic_local.h"

#include <cmath>

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "corelib/crc32.h"
#include "corelib/math_fun.h"
#include "scene/scenenode.h"

namespace {

constexpr float kCombatRadiansToDegrees = 57.295776f;

// The turns on the spot, tried in order with strict comparisons: above a positive limit turns
// left, below a negative one turns right. The crouched set's names are not carried.
struct CombatTurn {
  float limit;
  const char* standing;
  unsigned crouched;
};
// Wider turns must stand before narrower ones, since the first row that applies wins. At -130 the
// first row applies; at -70 the 120 pair fails and the -60 row gives the right 90. With the 30
// pair first, both would turn only 45.
constexpr CombatTurn kCombatTurns[] = {
    {-120.0f, "NONCOVER-STAND-TURN-RIGHT-180-AIM", 0x9f2a76e1},
    {120.0f, "NONCOVER-STAND-TURN-LEFT-180-AIM", 0xfb28548a},
    {-60.0f, "NONCOVER-STAND-TURN-RIGHT-90-AIM", 0xfc92dabf},
    {60.0f, "NONCOVER-STAND-TURN-LEFT-90-AIM", 0x951871a6},
    {-30.0f, "NONCOVER-STAND-TURN-RIGHT-45-AIM", 0x88ec4611},
    {30.0f, "NONCOVER-STAND-TURN-LEFT-45-AIM", 0xe166ed08},
};

}  // namespace

WeaponController::WEAPON_USE_CONTEXT CombatTactic::UseContext(SoldierAI* soldier) {
  return soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_CAN_CROUCH_FIRE) ? 1 : 0;
}

bool CombatTactic::HasReloadWeapon(SoldierAI* soldier, IRigInstance* rig) {
  WeaponController& weapons = *soldier->WeaponSystem();
  if (!rig || !weapons.WeaponQuery(WeaponController::QUERY_CLIP_EMPTY)) return false;
  weapons.AddStationaryReloadAction(UseContext(soldier), rig);
  return true;
}

// A target seen recently is enough for a throw; HasFiredWeapon also wants it visible now.
bool CombatTactic::HasThrowWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  WeaponController& weapons = *soldier->WeaponSystem();
  if (!rig || !target || !weapons.WeaponQuery(WeaponController::QUERY_USE_SECONDARY_WEAPON) ||
      !RecentlySeen(soldier, target) || !weapons.IsValidFireOrientation(target))
    return false;
  weapons.AddStationaryThrowAction(UseContext(soldier), target, rig);
  return true;
}

bool CombatTactic::HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  WeaponController& weapons = *soldier->WeaponSystem();
  if (!rig || !target || !RecentlySeen(soldier, target) || !soldier->Targeting()->IsCurrentTargetVisible() ||
      !weapons.IsValidFireOrientation(target))
    return false;
  // Must come before the clip test, which then judges the clip as this call left it.
  weapons.DoCheatReload();
  if (!weapons.WeaponQuery(WeaponController::QUERY_CLIP_NOT_EMPTY)) return false;
  weapons.AddStationaryFireAction(UseContext(soldier), target, rig);
  return true;
}

unsigned CombatTactic::TurnProtocol(float degrees, bool crouched) {
  for (const CombatTurn& turn : kCombatTurns) {
    const bool applies = turn.limit < 0.0f ? degrees < turn.limit : degrees > turn.limit;
    if (applies) return crouched ? turn.crouched : Qel::CRC32::CalcIString(turn.standing);
  }
  return 0;
}

bool CombatTactic::HasChangedPosition(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) {
  const SceneNode* object = soldier->GetGameObject();
  if (!rig || !object) return false;
  CVector3 forward;
  object->GetForward(forward);
  const float current = MathFunAtan2F(forward.x, forward.y);
  float wanted = 0.0f;
  if (target) {
    const CVector3 aim = target->GetVisualAimLocation(soldier);
    const CVector3& at = soldier->GetPosition();
    wanted = MathFunAtan2F(aim.x - at.x, aim.y - at.y);
  } else if (const GpsMemberController* squad = soldier->GetSquadMemberController()) {
    wanted = squad->GetThreatDirection();
  }
  // Without the wrap, a soldier facing 170 degrees with its target at -170 would get -340 and turn
  // right by 180. Wrapped, the difference is 20, too small for a turn, so nothing is queued.
  const float degrees = MathFunNormalizeAngleNegativePiToPi(wanted - current) * kCombatRadiansToDegrees;
  const unsigned protocol = TurnProtocol(degrees, UseContext(soldier) == 1);
  if (!protocol) return false;
  // The target is given so that the turn keeps aiming at it.
  AddStationaryAction(soldier, rig, protocol, target, kNoVoiceCall);
  return true;
}
