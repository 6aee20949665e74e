#pragma once
// Firing down from a high position: a soldier goes to a designer-placed death-from-above rig near
// its squad's micro objective that faces its target (or the squad's threat), and there fires
// bursts for about 3 seconds, then ducks or idles for about 3, and starts again. Without a target
// it peeks and ducks; an empty clip makes it duck and refill before it fires again.

#include <cstdint>

#include "ai/aiaction.h"
#include "ai/runtimerig.h"
#include "ai/tactic_local.h"
#include "ai/timercontroller_local.h"

namespace AI::Creative {

class DeathFromAboveTactic : public ITactic {
 public:
  static constexpr AI::RuntimeRig::Type kRigType = AI::RuntimeRig::kRigTypeDeathFromAbove;
  // Protocols of the rig's animations (their names are not carried).
  static constexpr unsigned kProtocolShootEntry = 0x624be5f6;
  static constexpr unsigned kProtocolFireLoop = 0x05318b76;
  static constexpr unsigned kProtocolPeek = 0x396ef49e;
  static constexpr unsigned kProtocolHide = 0x2bf67965;
  static constexpr unsigned kProtocolIdle = 0x1b7e1d44;
  // The soldier's timers while it uses a rig; timer 0 counts the seconds since shooting began.
  static constexpr TIMER_TACTIC_ID kTimerOwner = 1;
  static constexpr unsigned kNumTimers = 2;
  static constexpr unsigned kShootTimer = 0;
  // Fire until this many seconds, then duck or idle until the second mark, then start again.
  static constexpr float kShootSeconds = 3.0f;
  static constexpr float kCycleSeconds = 6.0f;
  static constexpr float kPeekChance = 0.25f;
  static constexpr float kHideChance = 0.75f;
  // A rig bears on headings within 60 degrees of its facing.
  static constexpr float kHalfArc = 1.0471977f;
  static constexpr float kPathDistanceFactor = 1.5f;
  static constexpr uint32_t kQueryMaximum = 256;
  static constexpr float kNoDistance = 1000000.0f;

  static DeathFromAboveTactic* GetInstance();
  int Eval(AI::IAIObject* agent) override;

  // Faces the target, or the squad's threat when the soldier has no target.
  bool IsUseful(SoldierAI* soldier, IRigInstance* rig);
  static bool CanAttackPosition(IRigInstance* rig, const CVector3& position);
  // heading: radians about z, 0 along +y.
  static bool CanAttackHorizontalAngle(IRigInstance* rig, float heading);
  // The nearest free rig near the micro objective that a creative rig point admitting the
  // soldier's groups owns and that is useful; false when there is none.
  bool SelectRigLocation(SoldierAI* soldier, IRigInstance** out);
  // With an empty clip: duck, refill and restart the shooting timer; true when that was queued.
  bool NeedsToReload(SoldierAI* soldier, IRigInstance* rig);
  // The entry, a burst, and the fire loop beside the burst.
  void Shoot(SoldierAI* soldier, const TargetableObject* target, IRigInstance* rig);
  void Peek(SoldierAI* soldier, IRigInstance* rig);
  void Hide(SoldierAI* soldier, IRigInstance* rig);
  void Idle(SoldierAI* soldier, IRigInstance* rig);
  // The shooting timer restarts once whatever is queued now has played.
  void ResetShootTimerAfterActions(SoldierAI* soldier);
  // At the rig: always accepts.
  int UseDeathFromAbove(SoldierAI* soldier, IRigInstance* rig);

 private:
  DeathFromAboveTactic() : ITactic("Tactic:DeathFromAboveTactic") {}
};

// Restarts one of the agent's timers; a negative index restarts none. Ends in the frame it runs.
class ResetTimerAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x52544141;  // RTAA

  ResetTimerAction() = default;
  explicit ResetTimerAction(int32_t timer) : m_timer(timer) {}
  unsigned GetType() override { return kType; }
  int Run(float frames, AI::IAIObject* agent) override;
  int32_t GetTimerIndex() const { return m_timer; }

 private:
  int32_t m_timer = -1;
};

}  // namespace AI::Creative
