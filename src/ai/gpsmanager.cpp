// Holds only what the scripted gags, the levels of detail, the global AI and the soldiers' brains
// call so far.
#include "ai/gpsmanager.h"

#include "ai/aiobject.h"

// No squads exist yet.
void Gps::SetBehavior(uint32_t /*squadKey*/, uint32_t /*behaviourKey*/) {}

int Gps::s_numMemberLODUpdates = 0;
void Gps::UpdateMembersLOD() { ++s_numMemberLODUpdates; }

CVector3 GpsMemberController::GetMicroObjective() const {
  if (m_microObjective) return *m_microObjective;
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (m_pAgent) m_pAgent->GetStablePosition(at);
  return at;
}

GpsManager* GpsManager::s_pInstance = nullptr;

void GpsManager::Create() {
  AI::CallLog::Record("GpsManager::Create");
  static GpsManager s_manager;
  s_pInstance = &s_manager;
}

GpsMemberController* GpsManager::RegisterNPCSquadMember(uint32_t squadId, AI::IAIObject* agent) {
  return new (std::nothrow) GpsMemberController(squadId, agent);
}
