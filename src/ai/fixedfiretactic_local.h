#pragma once
// Fighting from where the soldier stands, near its squad's micro objective: a soldier too far from
// it walks there first (into its fixed-fire rig placed at the objective, facing the threat), else
// it reloads, throws, fires, turns towards the enemy or idles.

#include "ai/combattactic_local.h"
#include "ai/timercontroller_local.h"

class FixedFireTactic : public CombatTactic {
 public:
  // One timer: seconds since the last move to the micro objective.
  static constexpr AI::TIMER_TACTIC_ID kTimerOwner = 4;
  static constexpr unsigned kNumTimers = 1;
  static constexpr unsigned kTimerSinceMove = 0;
  // Below full detail a soldier of a squad with property 4 set fires with this probability.
  static constexpr float kLowResolutionFireChance = 0.3f;

  static FixedFireTactic* GetInstance();
  // Declines only when the soldier has no stationary rig to fight from, or must walk and cannot.
  int Eval(AI::IAIObject* agent) override;
  int EvalLowResolution(AI::IAIObject* agent) override;
  // False when no walk was queued.
  bool MoveToMicroObjective(SoldierAI* soldier, bool fireWhileMoving);

 private:
  FixedFireTactic() : CombatTactic("Tactic:FixedFireTactic") {}
  // The soldier farther from its micro objective than squad property 1.
  static bool IsTooFarFromMicroObjective(SoldierAI* soldier);
};
