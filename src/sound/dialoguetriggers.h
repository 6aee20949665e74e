#pragma once
// Level objects that make soldiers talk when the player comes near. A dialogue trigger plays one
// alias from a matching soldier inside its volume (after a delay, with lip sync and the speaker
// turning to the player); a gag dialogue trigger starts a scripted gag once a player and a
// matching soldier are inside and lends the gag a soldier to speak its lines. Both are driven by a
// lean state machine: volume events, level messages, timers and their own sounds. While a line or
// gag plays a trigger rests in "Inactive"; the end brings it back to "Active", or to "Disabled"
// when it fires once only.
//
// Volume events (0x45-0x48) carry the entering object's proximity tracker as their data; "IDied"
// carries the dying soldier's scene node.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/gagactor.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_vector.h"
#include "gamescripts/scriptids.h"
#include "scene/weakptr.h"
#include "sound/soundentry.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class CSoldierObject;
class SceneNode;

namespace Sound {

// Besides the engine events and messages of ScriptEvent (level start, volume enters and exits,
// "Activate", "Deactivate", "DisablePermanently"):
namespace DialogueEvent {
inline constexpr uint32_t kDisable = 0x80F874CD;
inline constexpr uint32_t kIDied = 0x92E4C843;
inline constexpr uint32_t kSoundStart = 0x06B573DE;
inline constexpr uint32_t kSoundEnd = 0xCD2C8E09;
inline constexpr uint32_t kGagStart = 0xE6D0E1B8;
inline constexpr uint32_t kGagEnd = 0x66CCA673;
inline constexpr uint32_t kDelayedStart = 0x889E28A0;
inline constexpr uint32_t kQueryDialogue = 0x480947D2;
}  // namespace DialogueEvent

// Besides ScriptKey's OneShot, StartActive and Group:
namespace DialogueKey {
inline constexpr uint32_t kTeam = 0x64D20921;
inline constexpr uint32_t kFilter = 0x78685A2B;
inline constexpr uint32_t kTargetFilter = 0x56CAF643;
inline constexpr uint32_t kHeadTurn = 0x48980D64;
inline constexpr uint32_t kLipSync = 0x65B3FB76;
inline constexpr uint32_t kSoundAlias = 0x78A04DC5;
inline constexpr uint32_t kDelay = 0x735BAF9F;
inline constexpr uint32_t kGagScript = 0xA4458B81;
inline constexpr uint32_t kStartMessages = 0x99836DE6;
inline constexpr uint32_t kStartGroups = 0x92DE42F4;
inline constexpr uint32_t kEndMessages = 0xA7FF56AE;
inline constexpr uint32_t kEndGroups = 0x69A4F5AD;
}  // namespace DialogueKey

// The class names' CRCs the two triggers are registered under.
inline constexpr uint32_t kSoundDialogueTriggerClass = 0xA9D1BA99;  // "SoundDialogueTrigger"
inline constexpr uint32_t kGagDialogueTriggerClass = 0x0AE0ACDE;    // "GagDialogueTrigger"
// The Team value that matches soldiers by the dialogue trigger's TargetFilter.
inline constexpr uint32_t kTeamByFilter = 3;
// Frames a line that did not start is taken to last.
inline constexpr float kLineTimeoutFrames = 600.0f;

// Soldiers inside a trigger, in N watched slots, with the count the trigger keeps.
template <int N>
class TrackedSoldiers {
 public:
  // The first empty slot takes the soldier and the count rises; nothing when all are taken.
  void Add(CSoldierObject* soldier);
  // Empties the soldier's slot and lowers the count; nothing for a soldier not tracked.
  void Remove(CSoldierObject* soldier);
  CSoldierObject* At(int i) const { return m_slots[i].Get(); }
  // The first occupied slot's soldier, or null.
  CSoldierObject* First() const;
  int m_count = 0;

 private:
  WeakPtr<CSoldierObject, SUBJECT_DESTROYED> m_slots[N];
};

// A soldier's own level object's groups (its "Group" list); the empty list without one.
const FlexPropList* SoldierGroups(const CSoldierObject& soldier);
// Whether any of the soldier's groups is in the list.
bool DoAnyTimesMatch(const CSoldierObject& soldier, const FlexPropList* list);

class SoundDialogTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  static constexpr int kMaxSoldiers = 16;

  // Starts in "Inactive", filed with the event receivers. A null object reads no properties.
  explicit SoundDialogTrigger(BSObject* object);
  // A line still playing is stopped: its end would find no trigger.
  ~SoundDialogTrigger() override;

  // The point a speaker looks at: the first avatar's targetable position (the last one found while
  // there is none). Asking switches the tracking mode to 1.
  void GetTrackingTargetPosition(CVector3& out) const;
  // The speaker's talk starts and ends through the speaker hooks, so its head follows this
  // trigger. Null speakers are ignored.
  void LineStarted(SceneNode* speaker);
  void LineEnded(SceneNode* speaker);

  bool DoesNpcMatchTrigger(const CSoldierObject& soldier) const;
  void PlaySoundAliasWithDelay();
  void TestAndPlaySoundAlias(CSoldierObject* soldier);

  int GetNpcCount() const { return m_soldiers.m_count; }
  int GetPlayerCount() const { return m_playerCount; }
  CSoldierObject* GetSpeaker() const { return m_speaker.Get(); }
  CSoldierObject* GetDelayedSpeaker() const { return m_delayedSpeaker.Get(); }
  bool IsPlayPending() const { return m_playPending; }
  uint32_t GetLineId() const { return m_lineId; }

  static const State s_AllStates, s_Inactive, s_Active, s_Disabled;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[], s_DisabledTransitions[];

 private:
  using Context = LeanStateMachine::IContext;
  static SoundDialogTrigger& Self(Context& c) { return static_cast<SoundDialogTrigger&>(c); }
  FlexProp Prop() const;
  void SendMessages(uint32_t messagesKey, uint32_t groupsKey);
  void Post(uint32_t id);

  static bool IsOneShot(Context& c, const IEvent& e, const Transition& t);
  static bool IsNotOneShot(Context& c, const IEvent& e, const Transition& t);
  static void OnInit(Context& c, const IEvent& e, const Transition& t);
  static void OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void OnPlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcOrSobEnter(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcOrSobExit(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcDie(Context& c, const IEvent& e, const Transition& t);
  static void OnSoundStart(Context& c, const IEvent& e, const Transition& t);
  static void OnSoundEnd(Context& c, const IEvent& e, const Transition& t);
  static void PlayImmediately(Context& c, const IEvent& e, const Transition& t);

  bool m_oneShot = false;
  bool m_lipSync = false;
  bool m_playPending = false;
  bool m_wantsToPlay = false;
  int m_playerCount = 0;
  uint32_t m_team = 0;
  mutable uint32_t m_trackingMode = 0;
  mutable CVector3 m_trackingTarget{0.0f, 0.0f, 0.0f};
  const FlexPropList* m_targetFilter = &g_EmptyFlexPropList;
  TrackedSoldiers<kMaxSoldiers> m_soldiers;
  WeakPtr<CSoldierObject, SUBJECT_DESTROYED> m_speaker;
  WeakPtr<CSoldierObject, SUBJECT_DESTROYED> m_delayedSpeaker;
  ESM::Timer m_delayTimer;
  ESM::Timer m_timeoutTimer;
  uint32_t m_lineId = 0;  // the sound id of the line playing; 0 none
};

// The notify callback of a dialogue trigger's line: callback data 1 is the trigger.
void SoundDialogEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);

class GagDialogueTrigger : public LSMContextBase<LeanStateMachine>, public IGagActor {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  static constexpr int kMaxSoldiers = 32;

  // Starts in "Inactive", filed with the event receivers.
  explicit GagDialogueTrigger(BSObject* object);

  // The receiver's side.
  BSObject* GetBSObject() const override { return m_pBSObject; }
  // The gag actor's side.
  void StopGag() override;
  void NextAction() override;
  IEventReceiver* GetEventReceiver() override { return this; }
  BSObject* GetBSObject() override { return m_pBSObject; }
  void GetPosition(CVector3& out) override;
  void GetMatrix(CMatrix& out) override;
  void NextActionDelayed(float frames) override;

  // A non-empty list matches a soldier with one of its groups listed; an empty one compares teams.
  static bool TestNPCTeamAndFilter(const CSoldierObject& soldier, uint32_t team, const FlexPropList* list);
  bool DoesNpcMatchTrigger(const CSoldierObject& soldier) const;
  // The first tracked soldier that passes, or null.
  CSoldierObject* GetNPC(uint32_t team, const FlexPropList* list) const;
  bool TestAndStartGag();
  void StartGag();

  int GetNpcCount() const { return m_soldiers.m_count; }
  int GetPlayerCount() const { return m_playerCount; }
  // The soldier lent to the gag; null once it is gone.
  CSoldierObject* GetLentSoldier() const { return m_lentSoldier.Get(); }

  static const State s_AllStates, s_Inactive, s_Active, s_Disabled;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[], s_DisabledTransitions[];

 private:
  using Context = LeanStateMachine::IContext;
  static GagDialogueTrigger& Self(Context& c) { return static_cast<GagDialogueTrigger&>(c); }
  FlexProp Prop() const;
  void SendMessages(uint32_t messagesKey, uint32_t groupsKey);
  void ReleaseLentSoldier();

  static bool IsOneShot(Context& c, const IEvent& e, const Transition& t);
  static bool IsNotOneShot(Context& c, const IEvent& e, const Transition& t);
  static void OnInit(Context& c, const IEvent& e, const Transition& t);
  static void OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void OnPlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void IncrementPlayerCount(Context& c, const IEvent& e, const Transition& t);
  static void DecrementPlayerCount(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcOrSobEnter(Context& c, const IEvent& e, const Transition& t);
  static void IncrementNPCCount(Context& c, const IEvent& e, const Transition& t);
  static void DecrementNPCCount(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcDie(Context& c, const IEvent& e, const Transition& t);
  static void OnSoundStart(Context& c, const IEvent& e, const Transition& t);
  static void OnSoundEnd(Context& c, const IEvent& e, const Transition& t);
  static void OnQueryDialogue(Context& c, const IEvent& e, const Transition& t);

  bool m_oneShot = false;
  int m_playerCount = 0;
  uint32_t m_team = 0;
  const FlexPropList* m_filter = &g_EmptyFlexPropList;
  TrackedSoldiers<kMaxSoldiers> m_soldiers;
  // Watched, so a soldier removed without dying leaves nothing behind.
  WeakPtr<CSoldierObject, SUBJECT_DESTROYED> m_lentSoldier;
};

// Create callbacks: message 0 makes the trigger and files it with the object's state machines,
// message 1 deletes it. Always true.
bool SoundDialogTriggerCreator(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool GagDialogueTriggerCreator(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Start-up names this so that the two class records stay in the program. Returns 2.
int DialogueTriggers_ReferenceClasses();

}  // namespace Sound
