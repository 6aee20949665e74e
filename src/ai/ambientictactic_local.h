#pragma once
// Ambient scenes: a soldier with nothing to fight walks to a free interaction point near its
// squad's micro objective whose groups admit it, and plays the point's scene there (an optional
// wait for the point's "Play", the scene, the exit). A looping point repeats its scene each time
// the soldier's action list runs empty, and is never left through its exit.

#include <cstdint>

#include "ai/runtimerig.h"
#include "ai/tactic_local.h"
#include "ai/timercontroller_local.h"

namespace AI {

class AmbientICSTactic : public ITactic {
 public:
  // The soldier's timers while it plays: none of its own.
  static constexpr TIMER_TACTIC_ID kTimerOwner = 1;
  static constexpr unsigned kNumTimers = 0;
  static constexpr float kPathDistanceFactor = 1.5f;
  static constexpr uint32_t kQueryMaximum = 256;

  static AmbientICSTactic* GetInstance();
  // A soldier at a point plays it; another heads for a point and declines when there is none.
  int Eval(IAIObject* agent) override;
  // A soldier at a point plays it without looking at the player; one not at a point stays put.
  int EvalLowResolution(IAIObject* agent) override;

  // A free point admitting the soldier among the points around the squad's micro objective, the
  // search starting at a random one of them.
  bool SelectRig(SoldierAI* soldier, IRigInstance** out);
  // Free, owned by an interaction point, and admitting the soldier's groups.
  bool IsRigGoodForICS(SoldierAI* soldier, IRigInstance* rig);
  // Queues the wait, or the scene and (unless the point loops) the exit that lets go of the rig.
  // False, with nothing queued, when no interaction point answers for the rig.
  bool PlayICS(SoldierAI* soldier, IRigInstance* rig, bool allowTracking);

 protected:
  // For the forms that run it under another name.
  explicit AmbientICSTactic(const char* name) : ITactic(name) {}

 private:
  AmbientICSTactic() : ITactic("Tactic:AmbientICSTactic") {}
  int Accept(SoldierAI* soldier);
};

}  // namespace AI
