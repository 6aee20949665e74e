#include "ai/persueplayertactic_local.h"

#include "gfxlib/profile.h"

namespace AI::Creative {

PersuePlayerTactic* PersuePlayerTactic::GetInstance() {
  static PersuePlayerTactic* s_pInstance = new PersuePlayerTactic;
  return s_pInstance;
}

int PersuePlayerTactic::Eval(AI::IAIObject* /*agent*/) {
  QPROFILE("PersuePlayer");
  return 0;
}

}  // namespace AI::Creative
