#pragma once
// Mounted guns: the tactic puts a soldier on a free gun near its squad's micro objective that can
// bear on the target (or on the squad's threat direction) and fires it in bursts of 2 seconds,
// alternating with short aiming pauses in which the gun turns towards the target. A gun that no
// longer bears is left for another one.

#include <cstdint>

#include "ai/runtimerig.h"
#include "ai/tactic_local.h"
#include "ai/timercontroller_local.h"

namespace AI {

class MMGTactic : public ITactic {
 public:
  // The soldier's timer while it mans a gun: the seconds of the current burst; kNoBurst until the
  // first shot of a burst.
  static constexpr TIMER_TACTIC_ID kTimerOwner = 8;
  static constexpr unsigned kNumTimers = 1;
  static constexpr unsigned kTimerBurst = 0;
  static constexpr float kNoBurst = -1000.0f;
  static constexpr float kBurstSeconds = 2.0f;
  // An aiming pause lasts a random time in this range, seconds.
  static constexpr float kPauseMin = 0.25f;
  static constexpr float kPauseMax = 1.0f;
  static constexpr float kFramesPerSecond = 59.94f;
  // The aiming pause at the gun (its name is not carried).
  static constexpr unsigned kAimingPauseProtocol = 0xcac38865;
  static constexpr float kDegreesToRadians = 0.017453294f;
  static constexpr float kPathDistanceFactor = 1.5f;
  static constexpr uint32_t kQueryMaximum = 256;

  static MMGTactic* GetInstance();
  int Eval(IAIObject* agent) override;

  // Heads for the nearest useful gun; declines when none qualifies or no walk is queued.
  int InitiateEntry(SoldierAI* soldier);
  bool SelectRig(SoldierAI* soldier, IRigInstance** out);
  // Free, owned by a gun point, and admitting the soldier's groups.
  bool DoesGroupMatch(SoldierAI* soldier, IRigInstance* rig);
  // Queues a burst, an aiming pause or (without a target) one idle pause at the gun; accepts.
  int UseMMG(SoldierAI* soldier, IRigInstance* rig);
  // A timed, repeating pause at the gun with the gun turning towards the target; false without
  // a target.
  bool HasTrackedTarget(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig);
  // Near the micro objective and bearing on the target, or on the squad's threat without one.
  virtual bool IsMMGUseful(SoldierAI* soldier, IRigInstance* rig);
  // A burst at the visible target while the current burst is shorter than kBurstSeconds.
  virtual bool HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig);

  // Whether the gun's traverse covers the position, the heading (radians about z, 0 along +y)
  // and the pitch (radians, positive up). False for a rig no gun point answers for.
  static bool CanAttackPosition(IRigInstance* rig, const CVector3& position);
  static bool CanAttackHorizontalAngle(IRigInstance* rig, float heading);
  static bool CanAttackVerticalAngle(IRigInstance* rig, float pitch);

 protected:
  explicit MMGTactic(const char* name) : ITactic(name) {}

 private:
  MMGTactic() : ITactic("Tactic:MMGTactic") {}
};

}  // namespace AI
