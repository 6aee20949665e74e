// Holds only what the soldiers, vehicles, animation and their tests need so far.
#include "ai/aiobject.h"

#include "ai/dialoguemanager.h"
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

// The body fades, the soldier that dealt the last damage calls out, then the death is announced.
void SoldierAI::StartDeathFadeOut(float seconds) {
  ++m_numDeathFadeOuts;
  m_lastDeathFadeOutSeconds = seconds;
  if (!m_pSoldier) return;
  m_pSoldier->FadeOut(seconds);
  SceneNode* source = m_health.m_lastDamage.GetSource();
  if (CSoldierObject* killer = source ? source->AsSoldierObject() : nullptr) {
    AI::DialogueManager::PlayAID(kVoiceCallKill, killer);
  }
  m_pSoldier->DisplayDeathMessage();
}

bool WeaponController::WeaponQuery(WEAPON_QUERY query) {
  m_lastQuery = query;
  ++m_numQueries;
  return false;
}
