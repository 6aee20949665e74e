#pragma once
// Firing from a spot on the way: a soldier advancing towards its squad's micro objective goes to a
// free stand-and-fire spot well in line with its way, fires a burst of 30 shots from it with a
// clip filled to 30, and leaves.

#include <cstdint>

#include "ai/locomotionicstactic_local.h"

namespace AI::Creative {

class StandAndFireICSTactic : public LocomotionICSTactic {
 public:
  static constexpr float kAlignment = 0.85f;
  static constexpr int kBurst = 30;
  static constexpr int kPrimarySlot = 0;

  static StandAndFireICSTactic* GetInstance();
  int Eval(AI::IAIObject* agent) override;
  bool IsDistanceBased() const override { return false; }

 protected:
  AI::RuntimeRig::Type SpotType() const override { return AI::RuntimeRig::kRigTypeStandAndFireICS; }
  float AlignmentThreshold() const override { return kAlignment; }
  bool IsAtSpot(const IRigInstance& rig) const override;
  // The scene with the burst linked to it, the clip filled first, then the exit.
  bool PlayAtSpot(SoldierAI* soldier, IRigInstance* rig) override;

 private:
  StandAndFireICSTactic() : LocomotionICSTactic("Tactic:StandAndFireICSTactic") {}
};

}  // namespace AI::Creative
