/*
 * Turns a numbered voice call into a sound event. PlayAID looks up the speaker's voice set, works
 * out where the soldier stands relative to the player and hands a filled record to VoiceCallEvent,
 * which sends it from an emitter on that soldier. CreateAIDAction defers the same work: the
 * CAIDAction it links calls PlayAID from its first Run. These functions are static and use no data
 * of the singleton.
 */
#include "ai/dialoguemanager.h"

#include "ai/aiactionlist.h"
#include "ai/soldierai.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "sound/aivocals.h"
#include "sound/soundaliasevent.h"

namespace AI {

DialogueManager* DialogueManager::ms_pAIDialogueManager = nullptr;

namespace {

// The voice types a soldier may carry and the voice set each speaks with. Set 5 is never chosen.
struct VoiceSetEntry {
  const char* voiceType;
  int voiceSet;
};
constexpr VoiceSetEntry kVoiceSets[] = {
    {"UK_OFC", 0}, {"UK_SGT", 1}, {"GE_OFC", 2}, {"RU_OFC", 3}, {"RU_PAR", 4},
    {"UK_ROD", 6}, {"GE_NEM", 7}, {"US_OFC", 8}, {"US_SGT", 9},
};

CVector3 DlgNodePosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

}  // namespace

void DialogueManager::InitClass() {
  CallLog::Record("DialogueManager::InitClass");
  if (!ms_pAIDialogueManager) ms_pAIDialogueManager = new DialogueManager;
}

// Soldiers carry only the CRC of a name, so each table name is hashed until one matches. The set
// comes from the entry, not from its position: "UK_ROD" is the sixth entry but gives 6.
int DialogueManager::VoiceSetOf(uint32_t voiceType) {
  for (const VoiceSetEntry& e : kVoiceSets)
    if (Qel::CRC32::CalcString(e.voiceType) == voiceType) return e.voiceSet;
  return kUnknownVoiceSet;
}

void DialogueManager::PlayAID(int32_t voiceCall, CSoldierObject* soldier) {
  if (!soldier) return;
  const int voiceSet = VoiceSetOf(soldier->m_voiceType);
  if (voiceSet == kUnknownVoiceSet) {
    SysPrintMsg("AID: No VoiceType specified for this soldier, bailing out!\n");
    return;
  }
  CVector3 speaker;
  soldier->GetPosition(speaker);
  SceneNode* player = CScene::GetAvatarNode(0);
  // Without a player nobody hears the call: it is sent as heard from where the soldier stands.
  const CVector3 listener = player ? DlgNodePosition(*player) : speaker;
  // The distance is cut to whole units, so 12.9 is sent as 12. Without a player both points are
  // the same and it is 0.
  const QBLS_AIVOCALSEVENT1 record{kVoiceCallEventKind,
                                   voiceCall,
                                   voiceSet,
                                   GetAzimuth(speaker, player),
                                   static_cast<int32_t>(speaker.Distance(listener)),
                                   0};
  VoiceCallEvent(record, soldier);
}

int DialogueManager::VoiceCallEvent(const QBLS_AIVOCALSEVENT1& record, CSoldierObject* soldier) {
  SceneNodeSoundEmitter emitter;
  emitter.SetSceneNode(soldier);
  AiVocalsSoundEvent event(&record);
  event.SetEmitter(&emitter);
  const int result = static_cast<int>(event.SendEvent());
  return result == 0 ? kNoVoiceCallResult : result;
}

AIAction* DialogueManager::CreateAIDAction(SoldierAI* soldier, int32_t voiceCall) {
  if (!soldier || voiceCall == kNoVoiceCall) return nullptr;
  auto* action = new CAIDAction(voiceCall);
  // A refused action is already deleted.
  return soldier->Actions()->AddLinkedAction(action) ? action : nullptr;
}

}  // namespace AI

int CAIDAction::Run(float /*frames*/, AI::IAIObject* agent) {
  // Run reports 0 even on the first pass, and the HasRun test keeps any further pass from speaking
  // again.
  if (!HasRun()) AI::DialogueManager::PlayAID(m_call, GetSoldierObject(agent));
  return 0;
}
