// Holds only what the soldier's brain and the animation reaction rules need so far.
#include "ai/weaponcontroller.h"

#include "ai/aiaction.h"
#include "ai/calllog.h"

void WeaponController::Init(SoldierAI* soldier) {
  m_pSoldier = soldier;
  AI::CallLog::Record("WeaponController::Init");
}

void WeaponController::Update(float /*frames*/) { AI::CallLog::Record("WeaponController::Update"); }

bool WeaponController::WeaponQuery(WEAPON_QUERY query) {
  m_lastQuery = query;
  ++m_numQueries;
  return false;
}

void WeaponController::AddLocomotionFireAction(CLocomotionAction* action, const TargetableObject* target) {
  if (action) action->SetAimTarget(const_cast<TargetableObject*>(target));
}
