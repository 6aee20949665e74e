// Holds only what the targeting asks so far: the tactic's one instance, which never accepts.
#pragma once

#include "ai/tactic.h"

// Hand-to-hand fighting at close range. An agent in it is never interrupted by another's choice.
class CloseCombatTactic : public ITactic {
 public:
  static CloseCombatTactic* GetInstance() {
    static CloseCombatTactic s_instance;
    return &s_instance;
  }
  int Eval(AI::IAIObject* /*agent*/) override { return 0; }

 private:
  CloseCombatTactic() : ITactic("Tactic:CloseCombatTactic") {}
};
