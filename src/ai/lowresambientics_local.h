#pragma once
// The ambient scene tactic that also runs at low AI detail: a soldier far from the player still
// finds and plays ambient scenes.

#include "ai/ambientictactic_local.h"

namespace AI::Creative {

class LowResolutionAmbientICS : public AI::AmbientICSTactic {
 public:
  static LowResolutionAmbientICS* GetInstance();
  // The full evaluation, walks included.
  int EvalLowResolution(AI::IAIObject* agent) override { return Eval(agent); }

 private:
  LowResolutionAmbientICS() : AmbientICSTactic("Tactic:LowResolutionAmbientICS") {}
};

}  // namespace AI::Creative
