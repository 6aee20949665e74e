/*
 * Makes the shared low-detail ambient tactic on the first request for it.
 */
#include "ai/lowresambientics_local.h"

namespace AI::Creative {

LowResolutionAmbientICS* LowResolutionAmbientICS::GetInstance() {
  static LowResolutionAmbientICS* s_pInstance = new LowResolutionAmbientICS;
  return s_pInstance;
}

}  // namespace AI::Creative
