#pragma once
// Staying at a mounted gun: the mounted-gun tactic with two rules relaxed, so that a soldier stays
// at its gun. A gun near the squad's micro objective is useful whatever the threat's direction,
// and the soldier fires whenever the gun can bear on its target.

#include "ai/mmgtactic_local.h"

namespace AI::Creative {

class StayOnMMGTactic : public AI::MMGTactic {
 public:
  static StayOnMMGTactic* GetInstance();
  // Within the squad's reach (property 0) of the micro objective in the ground plane.
  bool IsMMGUseful(SoldierAI* soldier, IRigInstance* rig) override;
  // The mounted-gun burst, provided there is a target the gun's traverse covers.
  bool HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig) override;

 private:
  StayOnMMGTactic() : MMGTactic("Tactic:StayOnMMGTactic") {}
};

}  // namespace AI::Creative
