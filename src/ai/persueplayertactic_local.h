#pragma once
// A creative tactic that levels may name but that never takes a soldier.

#include "ai/tactic_local.h"

namespace AI::Creative {

class PersuePlayerTactic : public ITactic {
 public:
  static PersuePlayerTactic* GetInstance();
  // Always declines.
  int Eval(AI::IAIObject* agent) override;

 private:
  PersuePlayerTactic() : ITactic("Tactic:PersuePlayerTactic") {}
};

}  // namespace AI::Creative
