#pragma once
// Soldiers' voice calls: a call of one soldier becomes an AI vocal sound event that carries the
// soldier's voice set, where it stands as the listening player hears it and how far away it is;
// the sound side picks and plays the line. A call is made at once (PlayAID) or rides along with a
// queued action (CAIDAction), so that it is made as that action's animation starts.

#include <cstdint>

#include "ai/aiaction.h"
#include "ai/calllog_local.h"

struct QBLS_AIVOCALSEVENT1;
class CSoldierObject;
class SoldierAI;

namespace AI {

class DialogueManager {
 public:
  // The call that speaks nothing: what every tactic passes when nothing is to be said.
  static constexpr int32_t kNoVoiceCall = 44;
  // The first word of every voice call record.
  static constexpr int32_t kVoiceCallEventKind = 8;
  // What VoiceCallEvent answers when the sound side gave no result.
  static constexpr int kNoVoiceCallResult = -1;
  // The voice set of a voice type outside the table.
  static constexpr int kUnknownVoiceSet = -1;

  // Makes the manager once; later calls keep it.
  static void InitClass();
  static DialogueManager* GetSingleton() { return ms_pAIDialogueManager; }
  // The manager keeps no state: the level's start, reset, end and frames leave it as it is.
  static void Init() { CallLog::Record("DialogueManager::Init"); }
  static void Reset() { CallLog::Record("DialogueManager::Reset"); }
  static void Shutdown() { CallLog::Record("DialogueManager::Shutdown"); }
  static void Update(float /*frames*/) { CallLog::Record("DialogueManager::Update"); }

  // The soldier speaks the call now. A null soldier, or one whose voice type is not in the table
  // (a debug line each time), says nothing.
  static void PlayAID(int32_t voiceCall, CSoldierObject* soldier);
  // A CAIDAction for the call, linked to the soldier's last queued action, so that the call is
  // made in the first frame that action runs. Null, with nothing queued, for kNoVoiceCall, a null
  // soldier or a soldier with nothing queued to link to. The soldier's action list owns the result.
  static AIAction* CreateAIDAction(SoldierAI* soldier, int32_t voiceCall);
  // Sends the record as an AI vocal sound event from an emitter bound to the soldier: the sound
  // side's result, or kNoVoiceCallResult when that is 0.
  static int VoiceCallEvent(const QBLS_AIVOCALSEVENT1& record, CSoldierObject* soldier);
  // The voice set index of a voice type (the CRC of its name); kUnknownVoiceSet outside the table.
  static int VoiceSetOf(uint32_t voiceType);

 private:
  static DialogueManager* ms_pAIDialogueManager;
};

}  // namespace AI

// A voice call that rides along with the action it is linked to: it speaks in its first run and
// ends there.
class CAIDAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x41494441;  // AIDA

  explicit CAIDAction(int32_t voiceCall) : m_call(voiceCall) {}
  unsigned GetType() override { return kType; }
  // The agent's soldier speaks the call on the first run only; always 0.
  int Run(float frames, AI::IAIObject* agent) override;
  int32_t GetCall() const { return m_call; }

 private:
  int32_t m_call;
};
