#pragma once
// The tactics that move an agent towards its squad's current micro objective: a soldier walks
// there (usually the last tactic of its list, so a soldier with nothing better to do rejoins its
// squad), and a computer-driven vehicle drives there firing its guns.

#include <cstdint>

#include "ai/tactic_local.h"
#include "ai/timercontroller_local.h"

class TacticPathFinder : public ITactic {
 public:
  // Taking the timers over only marks the owner.
  static constexpr AI::TIMER_TACTIC_ID kTimerOwner = 6;

  static TacticPathFinder* GetInstance();
  // Accepts when a walk was queued.
  int Eval(AI::IAIObject* agent) override;

 private:
  TacticPathFinder() : ITactic("Tactic:TacticPathFinder") {}
};

class TacticVehiclePathFinder : public ITactic {
 public:
  // The vehicle brain's timers: since the main gun's last order, the machine gun's last order, the
  // last drive order, and the machine gun's cycle.
  static constexpr unsigned kTimerMainGun = 0;
  static constexpr unsigned kTimerMachineGun = 1;
  static constexpr unsigned kTimerSinceDrive = 2;
  static constexpr unsigned kTimerMachineGunCycle = 3;
  // A gun fires only at a target seen less than this long ago, seconds.
  static constexpr float kTargetSeenWithin = 3.0f;

  static TacticVehiclePathFinder* GetInstance();
  // The main gun standing, or a drive with the machine gun alongside; declines when the vehicle's
  // flags and timers allow none.
  int Eval(AI::IAIObject* agent) override;

 private:
  TacticVehiclePathFinder() : ITactic("Tactic:TacticVehiclePathFinder") {}
};
