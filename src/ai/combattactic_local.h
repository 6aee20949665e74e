#pragma once
// The base of the tactics that fight in the open, without a cover rig: the reload, throw, fire and
// turn-on-the-spot decisions its subclasses share. Each decision queues its action at the rig given
// (the soldier's own stationary rig) and answers whether it queued something; without a rig none
// of them queues anything.

#include <cstdint>

#include "ai/tactic_local.h"
#include "ai/weaponcontroller.h"

class CombatTactic : public ITactic {
 public:
  // The rig the open-ground actions play at.
  static constexpr unsigned kProtocolFlagStationary = AI::RuntimeRig::kProtocolFlagStationary;
  static constexpr unsigned kProtocolCrouchIdle = 0x671209f5;

  // 1 (crouched) when the soldier can fire crouched, else 0 (standing).
  static WeaponController::WEAPON_USE_CONTEXT UseContext(SoldierAI* soldier);
  static bool HasReloadWeapon(SoldierAI* soldier, IRigInstance* rig);
  static bool HasThrowWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig);
  static bool HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig);
  // Turns on the spot towards the target (else the squad's threat direction) when it lies more
  // than 30 degrees off the soldier's facing.
  static bool HasChangedPosition(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig);
  // The turn protocol for a turn of that many degrees (negative: right); 0 for 30 or less.
  static unsigned TurnProtocol(float degrees, bool crouched);

 protected:
  explicit CombatTactic(const char* name) : ITactic(name) {}
};
