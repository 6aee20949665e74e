// Holds only what the soldiers, the squad and the heads-up display need so far.
#include "userinterface/hudnpcinfo.h"

#include <algorithm>

#include "object/soldierobject.h"
#include "player/playersquad.h"

namespace hud {

namespace {

bool WantsIcon(const CSoldierObject& soldier) { return soldier.m_visualLOD != 3 && soldier.m_visualLOD != 4; }

// Moves alpha towards the target by at most `step`, never past it and never out of [0, 255].
int32_t StepAlpha(int32_t alpha, int32_t target, float step) {
  alpha = std::clamp(alpha, 0, HudNPCInfo::kMaxAlpha);
  // A negative or broken tick count moves nothing.
  if (!(step > 0.0f)) return alpha;
  const float moved = std::min(step, float(HudNPCInfo::kMaxAlpha));
  const int32_t delta = static_cast<int32_t>(moved);
  return target > alpha ? std::min(alpha + delta, target) : std::max(alpha - delta, target);
}

}  // namespace

void HudNPCInfo::CalculateDrawStatus(float ticks) {
  const PlayerSquad& squad = PlayerSquad::Instance();
  const float step = ticks * float(kAlphaPerTick);
  for (int i = 0; i < squad.GetNumSoldiersInSquad(); ++i) {
    const SquadSoldier* member = squad[i];
    if (!member || !member->m_pSoldier) continue;
    CSoldierObject& soldier = *member->m_pSoldier;
    soldier.m_hudIconWanted = WantsIcon(soldier) ? 1 : 0;
    soldier.m_hudInfoAlpha = StepAlpha(soldier.m_hudInfoAlpha, soldier.m_hudIconWanted ? kMaxAlpha : 0, step);
    soldier.m_hudDrawStatus = soldier.m_hudInfoAlpha > 0 ? 1 : 0;
  }
}

}  // namespace hud
