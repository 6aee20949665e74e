// Holds only what the soldiers need so far.
#include "ai/dialoguemanager.h"

namespace AI {

int DialogueManager::s_numPlayed = 0;
int DialogueManager::s_numVoiceActionRequests = 0;
int32_t DialogueManager::s_lastVoiceCall = -1;
CSoldierObject* DialogueManager::s_pLastSoldier = nullptr;

void DialogueManager::PlayAID(int32_t voiceCall, CSoldierObject* soldier) {
  ++s_numPlayed;
  s_lastVoiceCall = voiceCall;
  s_pLastSoldier = soldier;
}

AIAction* DialogueManager::CreateAIDAction(SoldierAI* soldier, int32_t voiceCall) {
  if (soldier && voiceCall != kNoVoiceCall) ++s_numVoiceActionRequests;
  return nullptr;
}

}  // namespace AI
