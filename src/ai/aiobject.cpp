// Holds only what the soldiers, vehicles, animation and their tests need so far.
#include "ai/aiobject.h"

#include "object/soldierobject.h"

namespace AI::Life {

void Health::HandleEvent(IEvent& event, IAIObject& /*agent*/) {
  ++m_numEventsHandled;
  m_lastEventUID = event.GetUID();
}

}  // namespace AI::Life

void SoldierAI::Init(CSoldierObject* soldier, unsigned squadKey, unsigned archetypeKey) {
  m_pSoldier = soldier;
  m_squadKey = squadKey;
  m_archetypeKey = archetypeKey;
}

void SoldierAI::Update(float ticks) {
  ++m_numUpdates;
  m_lastUpdateTicks = ticks;
}

SceneNode* SoldierAI::GetGameObject() { return m_pSoldier; }

void SoldierAI::StartDeathFadeOut(float seconds) {
  ++m_numDeathFadeOuts;
  m_lastDeathFadeOutSeconds = seconds;
}

bool WeaponController::WeaponQuery(WEAPON_QUERY query) {
  m_lastQuery = query;
  ++m_numQueries;
  return false;
}
