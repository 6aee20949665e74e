// Holds only what start-up, the level and frame loops and the casualty list call so far.
#include "player/playersquad.h"

#include <cstddef>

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
