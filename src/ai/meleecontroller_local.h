#pragma once
// A soldier's close combat: its melee counters, and the blow a computer soldier lands when its
// melee animation reaches the impact.

#include <cstdint>

class SoldierAI;

namespace AI {

class MeleeController {
 public:
  // The blow lands on a target within this reach of the melee rig in the ground plane, and less
  // than kMaxHeightDifference above or below it.
  static constexpr float kReachSquared = 0.25f;
  static constexpr float kMaxHeightDifference = 1.0f;

  MeleeController() = default;
  virtual ~MeleeController() = default;

  // At the impact of the soldier's melee animation: the soldier's last computed target, standing
  // at the rig the soldier holds, takes the melee damage of the soldier's weapon in slot 0.
  // Nothing without a rig or a target; a target out of reach is missed silently.
  static void DoMeleeImpact(SoldierAI* soldier);

  int32_t m_meleeAttackCount = 0;  // melee attacks the close-combat tactic queued
  int32_t m_secondCount = 0;
};

}  // namespace AI
