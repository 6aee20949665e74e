/*
 * Fills in the base class's shared EvalTactic with the rig type that counts as a spot and with the
 * actions queued there: scene, linked burst, exit.
 */
#include "ai/standandfireicstactic_local.h"

#include "ai/aiaction.h"
#include "ai/fireaction_local.h"
#include "ai/soldierai.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "weapons/weapon.h"

namespace AI::Creative {

StandAndFireICSTactic* StandAndFireICSTactic::GetInstance() {
  static StandAndFireICSTactic* s_pInstance = new StandAndFireICSTactic;
  return s_pInstance;
}

int StandAndFireICSTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("StandAndFireICS");
  return EvalTactic(agent);
}

bool StandAndFireICSTactic::IsAtSpot(const IRigInstance& rig) const { return rig.GetType() == SpotType(); }

bool StandAndFireICSTactic::PlayAtSpot(SoldierAI* soldier, IRigInstance* rig) {
  auto* scene = new CStationaryAction;
  scene->SetAction(soldier, rig, kProtocolAction, 0);
  if (!soldier->Actions()->AddAction(scene)) return false;
  CSoldierObject* body = soldier->GetSoldierObject();
  // The clip must hold the whole burst of 30 whatever was left in it; the reserve is passed back
  // as it stands, so the rounds are not taken from it.
  if (CWeapon* primary = body ? body->GetWeaponSlot(kPrimarySlot) : nullptr)
    primary->SetAmmo(unsigned(kBurst), unsigned(primary->m_reserveAmmo));
  soldier->Actions()->AddLinkedAction(new CFireAction(kBurst, kPrimarySlot, AI::Weapon::FIRE_DIRECTION_BASE_EMITTER));
  // The exit may be refused and come back null. When it is queued, the rig is let go as that
  // action is destroyed, not before.
  if (CStationaryAction* exit = AddStationaryAction(soldier, rig, kProtocolExit, nullptr, kNoVoiceCall))
    exit->SetReleaseRigWhenDestroyed(true);
  return true;
}

}  // namespace AI::Creative
