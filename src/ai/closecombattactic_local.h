#pragma once
// Hand-to-hand fighting: a soldier runs at a nearby enemy and hits it with a melee attack at the
// enemy's melee rig. Holding that rig keeps a second soldier off the same enemy. An agent in this
// tactic is never interrupted by another's choice of target.

#include "ai/combattactic_local.h"
#include "ai/timercontroller_local.h"

class CloseCombatTactic : public CombatTactic {
 public:
  // One timer: seconds since the last melee attack was queued.
  static constexpr AI::TIMER_TACTIC_ID kTimerOwner = 2;
  static constexpr unsigned kNumTimers = 1;
  static constexpr unsigned kTimerSinceAttack = 0;
  // Close: at most this much higher or lower, and nearer than this in the ground plane.
  static constexpr float kCloseHeight = 1.0f;
  static constexpr float kCloseDistance = 5.0f;
  // Beyond this the soldier shoots rather than closes in.
  static constexpr float kShootBeyond = 3.0f;
  static constexpr float kApproachClip = 2.0f;
  static constexpr float kApproachMaxPath = 6.5f;

  static CloseCombatTactic* GetInstance();
  int Eval(AI::IAIObject* agent) override;
  static bool TargetIsClose(SoldierAI* soldier, const TargetableObject* target);
  // Queues the exit of the soldier's current rig towards the point; false when it has no rig or
  // the rig no exit that way.
  static bool ExitCurrentRig(SoldierAI* soldier, const CVector3& towards);
  // Shoots, closes in or strikes; false when none of them can be done now.
  bool HasMeleeAttacked(SoldierAI* soldier, TargetableObject* target);

 private:
  CloseCombatTactic() : CombatTactic("Tactic:CloseCombat") {}
};
