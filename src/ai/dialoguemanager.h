// Holds only what the soldiers and the global AI need so far: the global AI's calls are noted in
// the AI's call log.
#pragma once

#include <cstdint>

#include "ai/calllog.h"

class AIAction;
class CSoldierObject;
class SoldierAI;

namespace AI {

// AI dialogue lines. Until dialogue is built a line asked for is recorded.
class DialogueManager {
 public:
  static void InitClass() { CallLog::Record("DialogueManager::InitClass"); }
  static void Init() { CallLog::Record("DialogueManager::Init"); }
  static void Reset() { CallLog::Record("DialogueManager::Reset"); }
  static void Shutdown() { CallLog::Record("DialogueManager::Shutdown"); }
  static void Update(float /*frames*/) { CallLog::Record("DialogueManager::Update"); }
  static void PlayAID(int32_t voiceCall, CSoldierObject* soldier);
  // The call that speaks nothing.
  static constexpr int32_t kNoVoiceCall = 44;
  // The voice action of a call, linked to the soldier's last queued action. Voice actions are not
  // built yet: a request for a call other than kNoVoiceCall is counted, and null is returned.
  static AIAction* CreateAIDAction(SoldierAI* soldier, int32_t voiceCall);
  static int s_numVoiceActionRequests;

  static int s_numPlayed;
  static int32_t s_lastVoiceCall;
  static CSoldierObject* s_pLastSoldier;
};

}  // namespace AI
