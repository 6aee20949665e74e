#pragma once
// Idling in place: the soldier plays one of two idles on its fixed-fire rig, the one where it
// stands, chosen at random each time it is asked.

#include "ai/tactic_local.h"

namespace AI::Creative {

class FixedFireIdleTactic : public ITactic {
 public:
  static constexpr unsigned kProtocolIdle = 0xc2f8e197;       // "NONCOVER-STAND-IDLE"
  static constexpr unsigned kProtocolOtherIdle = 0x671209f5;  // its name is not carried

  static FixedFireIdleTactic* GetInstance();
  // Declines for a soldier without a stationary rig to idle on (no fixed-fire rig in the level).
  int Eval(AI::IAIObject* agent) override;

 private:
  FixedFireIdleTactic() : ITactic("Tactic:FixedFireIdleTactic") {}
};

}  // namespace AI::Creative
