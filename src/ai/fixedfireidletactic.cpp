/*
 * Queues one of two idles, picked by the low bit of std::rand, on the stationary rig found for the
 * soldier. The class adds no data of its own, so one instance, made on first use, serves every
 * caller.
 */
#include "ai/fixedfireidletactic_local.h"

#include <cstdlib>

#include "ai/soldierai.h"
#include "gfxlib/profile.h"

namespace AI::Creative {

FixedFireIdleTactic* FixedFireIdleTactic::GetInstance() {
  static FixedFireIdleTactic* s_pInstance = new FixedFireIdleTactic;
  return s_pInstance;
}

int FixedFireIdleTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("FixedFireIdle");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  IRigInstance* rig = soldier->GetRigController()->GetRigOfProtocol(RuntimeRig::kProtocolFlagStationary, soldier);
  if (!rig) return 0;
  const unsigned idle = (std::rand() & 1) ? kProtocolIdle : kProtocolOtherIdle;
  AddStationaryAction(soldier, rig, idle, nullptr, kNoVoiceCall);
  return 1;
}

}  // namespace AI::Creative
