#pragma once
// A squad of the soldiers a test gives it, led by the player, for the suites that read the
// player's squad: the squad pool is made for the test and emptied after it.

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "object/soldierobject.h"
#include "player/playersquad.h"

namespace tools {

class LedSquad {
 public:
  static constexpr unsigned kSquadId = 0x5c0ad;

  LedSquad() {
    GpsManager::Init();
    m_squad = GpsManager::CreateSquad(kSquadId, nullptr);
  }
  ~LedSquad() {
    PlayerSquad::Reset();
    GpsManager::Reset();
  }
  LedSquad(const LedSquad&) = delete;
  LedSquad& operator=(const LedSquad&) = delete;

  // The brain is linked to the soldier both ways and joins the squad.
  void Add(CSoldierObject& soldier, SoldierAI& ai) {
    ai.m_pGameObject = &soldier;
    soldier.m_pAI = &ai;
    ai.JoinSquad(kSquadId);
  }
  // The brain leaves the squad.
  static void Remove(SoldierAI& ai) { ai.m_pSquadMember.reset(); }
  void Lead() { PlayerSquad::Instance().AttachPlayerToSquad(m_squad); }
  Gps* Squad() const { return m_squad; }

 private:
  Gps* m_squad = nullptr;
};

}  // namespace tools
