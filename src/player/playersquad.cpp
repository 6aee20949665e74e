// Holds only what start-up, the level and frame loops, the casualty list, the squad HUD and the
// soldiers call so far.
#include "player/playersquad.h"

#include <cstddef>

#include "object/soldierobject.h"

void PlayerSquad::InitClass() {}
void PlayerSquad::Startup() {}
void PlayerSquad::Reset() {}
void PlayerSquad::Shutdown() { Instance().m_soldiers.clear(); }

PlayerSquad& PlayerSquad::Instance() {
  static PlayerSquad s_squad;
  return s_squad;
}

const SquadSoldier* PlayerSquad::operator[](int index) const {
  return index >= 0 && index < GetNumSoldiersInSquad() ? &m_soldiers[static_cast<std::size_t>(index)] : nullptr;
}

bool PlayerSquad::IsSoldierInSquad(const CSoldierObject* soldier) const {
  if (!soldier) return false;
  for (const SquadSoldier& member : m_soldiers) {
    if (member.m_pSoldier == soldier) return true;
  }
  return false;
}

void PlayerSquad::DetachPlayerFromSquad() {
  for (SquadSoldier& member : m_soldiers) {
    if (!member.m_pSoldier) continue;
    member.m_pSoldier->m_hudIconWanted = 0;
    member.m_pSoldier->m_hudDrawStatus = 0;
  }
}
