/*
 * Runs two kinds of level trigger that make soldiers speak, each as transition tables whose
 * actions update shared occupancy counts and tracked soldiers. Level start reads the properties,
 * and volume events then decide whether a player and a suitable soldier are present. The dialogue
 * trigger sends a sound alias with itself in the callback data, and the sound callback feeds the
 * end of the line back as an event. The gag trigger starts a script instead and answers its
 * queries for a speaker. Start and end events move both between Active and Inactive, which keeps a
 * running line or gag from being started twice.
 */
#include "sound/dialoguetriggers.h"

#include <new>

#include "ai/targetableobject.h"
#include "ai_script/bsmessage.h"
#include "ai_script/gagactions.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "sound/busslots.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "sound/speakerhooks.h"
#include "statemachine/event.h"
#include "userinterface/subtitlehandler.h"

namespace Sound {

namespace {

using namespace DialogueEvent;
using namespace ScriptEvent;

constexpr int kDialogueEntryCategory = 2;
constexpr int32_t kSpeakingForTrigger = 2;
constexpr unsigned kLineMask = Velmora::SOUND_CB_START | Velmora::SOUND_CB_END;

// An object without a trigger record gives a default-constructed FlexProp, so callers can read
// properties without testing for null themselves.
FlexProp PropOf(const BSObject* object) {
  const TriggerObject* trigger = object ? object->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp() : FlexProp();
}

// The soldier a volume event (its proximity tracker) or a death (its node) is about.
CSoldierObject* EventSoldier(const IEvent& event) {
  const void* data = event.GetData();
  if (!data) return nullptr;
  SceneNode* node = nullptr;
  // The type behind the data pointer is known only from the event id, so every other event routed
  // here must carry a ProximityTracker. A new transition whose data is something else would be
  // cast wrongly.
  if (event.GetUID() == kIDied)
    node = const_cast<SceneNode*>(static_cast<const SceneNode*>(data));
  else
    node = static_cast<const ProximityTracker*>(data)->GetNode();
  return node ? node->AsSoldierObject() : nullptr;
}

// Undoes the dialogue fields that TestAndPlaySoundAlias sets on the speaker. The gag trigger uses
// it too when it gives back a lent soldier.
void ClearDialogue(CSoldierObject& soldier) {
  soldier.m_pDialogTrigger = nullptr;
  soldier.m_dialogMode = 0;
  soldier.m_dialogLookAt = 0;
}

template <class Creator>
bool Create(BSObject* object, BSObjectCallbackMsg msg) {
  // Reports true even when nothing is created. A trigger that the state machine list refuses is
  // deleted here, since nothing else would own it; on destruction the trigger is taken from index
  // 0 of that list.
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  if (msg == BSOBJECT_DESTROY) {
    delete machines.GetStateMachine(0);
    return true;
  }
  IEventReceiver* trigger = new (std::nothrow) Creator(object);
  if (trigger && !machines.AddStateMachineRef(*trigger)) delete trigger;
  return true;
}

}  // namespace

const BSObjectClassInfo g_SoundDialogTriggerFactory(kSoundDialogueTriggerClass, SoundDialogTriggerCreator,
                                                    BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo g_GagDialogueTriggerFactory(kGagDialogueTriggerClass, GagDialogueTriggerCreator,
                                                    BSObject::TYPE_STATE_MACHINES);

// ---- shared

template <int N>
void TrackedSoldiers<N>::Add(CSoldierObject* soldier) {
  if (!soldier) return;
  for (auto& slot : m_slots) {
    // A slot whose soldier was destroyed reads as empty and is reused, but that destruction does
    // not lower m_count. The count can therefore exceed the soldiers still reachable, which is why
    // PlaySoundAliasWithDelay also checks First. There is no test for duplicates: a soldier added
    // twice takes two slots and needs two removals.
    if (slot.Get()) continue;
    slot.Set(soldier);
    ++m_count;
    return;
  }
}

template <int N>
void TrackedSoldiers<N>::Remove(CSoldierObject* soldier) {
  if (!soldier) return;
  for (auto& slot : m_slots) {
    if (slot.Get() != soldier) continue;
    slot.Reset();
    --m_count;
    return;
  }
}

template <int N>
CSoldierObject* TrackedSoldiers<N>::First() const {
  for (const auto& slot : m_slots)
    if (slot.Get()) return slot.Get();
  return nullptr;
}

// The member templates are defined in this source file, so both sizes, 16 and 32, are instantiated
// here for other files to link against. A further size needs its own line.
template class TrackedSoldiers<SoundDialogTrigger::kMaxSoldiers>;
template class TrackedSoldiers<GagDialogueTrigger::kMaxSoldiers>;

const FlexPropList* SoldierGroups(const CSoldierObject& soldier) {
  const BSObject* object = soldier.GetScriptObject();
  const TriggerObject* trigger = object ? object->m_pTrigger : nullptr;
  return trigger ? trigger->GetList(ScriptKey::kGroup) : &g_EmptyFlexPropList;
}

// One shared group is enough. A soldier without groups, or an empty list, never matches.
bool DoAnyTimesMatch(const CSoldierObject& soldier, const FlexPropList* list) {
  const FlexPropList* groups = SoldierGroups(soldier);
  if (!list || !groups) return false;
  for (int i = 0; i < groups->GetCount(); ++i)
    if (list->Contains(int(groups->Get(i)))) return true;
  return false;
}

// ---- the dialogue trigger's machine

using SDT = SoundDialogTrigger;

// Inactive covers both waiting for activation and a line in progress. Volume events are still
// handled here so that the counts are right when the trigger returns to Active. The two sound end
// rows have opposite guards, so exactly one applies: a one-shot trigger ends in Disabled, any
// other in Active. The row with id 0 closes the table.
const SDT::Transition SDT::s_InactiveTransitions[] = {
    {kLevelStart, nullptr, &s_Inactive, SDT::OnInit, nullptr},
    {kActivate, nullptr, &s_Active, SDT::OnActivate, nullptr},
    {kDisable, nullptr, &s_Disabled, SDT::OnDeactivate, nullptr},
    {kPlayerEnter, nullptr, &s_Inactive, SDT::OnPlayerEnter, nullptr},
    {kPlayerLeave, nullptr, &s_Inactive, SDT::OnPlayerExit, nullptr},
    {kNPCEnter, nullptr, &s_Inactive, SDT::OnNpcOrSobEnter, nullptr},
    {kNPCLeave, nullptr, &s_Inactive, SDT::OnNpcOrSobExit, nullptr},
    {kIDied, nullptr, &s_Inactive, SDT::OnNpcDie, nullptr},
    {kDisablePermanently, nullptr, &s_Disabled, nullptr, nullptr},
    {kSoundEnd, SDT::IsOneShot, &s_Disabled, SDT::OnSoundEnd, nullptr},
    {kSoundEnd, SDT::IsNotOneShot, &s_Active, SDT::OnSoundEnd, nullptr},
    {kDelayedStart, nullptr, &s_Inactive, SDT::PlayImmediately, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Sound start leads to Inactive, where the sound end rows are. Without that step the end of the
// line would find no row in this table and the trigger would never be rearmed.
const SDT::Transition SDT::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, SDT::OnDeactivate, nullptr},
    {kDisable, nullptr, &s_Disabled, SDT::OnDeactivate, nullptr},
    {kPlayerEnter, nullptr, &s_Active, SDT::OnPlayerEnter, nullptr},
    {kPlayerLeave, nullptr, &s_Active, SDT::OnPlayerExit, nullptr},
    {kNPCEnter, nullptr, &s_Active, SDT::OnNpcOrSobEnter, nullptr},
    {kNPCLeave, nullptr, &s_Active, SDT::OnNpcOrSobExit, nullptr},
    {kIDied, nullptr, &s_Active, SDT::OnNpcDie, nullptr},
    {kSoundStart, nullptr, &s_Inactive, SDT::OnSoundStart, nullptr},
    {kDisablePermanently, nullptr, &s_Disabled, nullptr, nullptr},
    {kDelayedStart, nullptr, &s_Active, SDT::PlayImmediately, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// There are no volume rows, so player and soldier counts stand still once the dialogue trigger is
// disabled.
const SDT::Transition SDT::s_DisabledTransitions[] = {
    {kDelayedStart, nullptr, &s_Disabled, SDT::PlayImmediately, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SDT::State SDT::s_AllStates = {"AllStates", nullptr, nullptr, nullptr, nullptr, nullptr};
const SDT::State SDT::s_Inactive = {"Inactive", &s_AllStates, s_InactiveTransitions, nullptr, nullptr, nullptr};
const SDT::State SDT::s_Active = {"Active", &s_AllStates, s_ActiveTransitions, nullptr, nullptr, nullptr};
const SDT::State SDT::s_Disabled = {"Disabled", &s_AllStates, s_DisabledTransitions, nullptr, nullptr, nullptr};

SoundDialogTrigger::SoundDialogTrigger(BSObject* object) : LSMContextBase(object, &s_Inactive) {}

SoundDialogTrigger::~SoundDialogTrigger() {
  // The playing entry holds this object's address as callback data, so the sound has to be removed
  // before the object goes away.
  if (m_lineId != 0) Velmora::SoundMan::Instance().RemoveSound(m_lineId);
}

FlexProp SoundDialogTrigger::Prop() const { return PropOf(m_pBSObject); }

void SoundDialogTrigger::SendMessages(uint32_t messagesKey, uint32_t groupsKey) {
  if (!m_pBSObject) return;
  const FlexProp prop = Prop();
  BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(messagesKey)), prop.GetList(int(groupsKey)));
}

void SoundDialogTrigger::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

// The method is const but records its results in mutable members. When no avatar or targetable
// object is found, the last known point is returned, which is the origin before the first success.
void SoundDialogTrigger::GetTrackingTargetPosition(CVector3& out) const {
  m_trackingMode = 1;
  SceneNode* avatar = CScene::GetAvatarNode(0);
  const auto* target = avatar ? dynamic_cast<const TargetableObject*>(avatar->GetTargetableObject()) : nullptr;
  if (target) target->GetGroundLocation(m_trackingTarget);
  out = m_trackingTarget;
}

// The hook is copied first and may be unset; the line then plays without notifying the speaker's
// side.
void SoundDialogTrigger::LineStarted(SceneNode* speaker) {
  const auto startTalk = GetSpeakerHooks().startTalk;
  if (speaker && startTalk) startTalk(speaker, this);
}

void SoundDialogTrigger::LineEnded(SceneNode* speaker) {
  const auto endTalk = GetSpeakerHooks().endTalk;
  if (speaker && endTalk) endTalk(speaker);
}

// With team value 3 the soldier's groups decide and its own team is ignored; with any other value
// only the team counts. Entering and leaving use the same test, so a soldier that was not added is
// not looked for on exit.
bool SoundDialogTrigger::DoesNpcMatchTrigger(const CSoldierObject& soldier) const {
  if (m_team == kTeamByFilter) return DoAnyTimesMatch(soldier, m_targetFilter);
  return uint32_t(soldier.GetTeam()) == m_team;
}

void SoundDialogTrigger::PlaySoundAliasWithDelay() {
  // Both a tracked soldier and a player must be present. Returning here leaves m_playPending set,
  // so the next entry tries again.
  if (m_soldiers.m_count <= 0 || m_playerCount <= 0) return;
  CSoldierObject* speaker = m_soldiers.First();
  if (!speaker) {
    // Every tracked soldier went without leaving the volume.
    m_soldiers.m_count = 0;
    return;
  }
  // The request counts as used from here on, so entries during the delay or the line do not start
  // a second one. OnSoundEnd, PlayImmediately or a failed send can set it again.
  m_playPending = false;
  // The property is in seconds and the timer runs in frames, so a delay of 2 becomes 2 *
  // kFramesPerSecond. Zero or a negative value plays at once, without going through the timer.
  const float delay = Prop().GetFloat(int(DialogueKey::kDelay)) * ESM::Timer::kFramesPerSecond;
  if (delay <= 0.0f) {
    TestAndPlaySoundAlias(speaker);
    return;
  }
  // The speaker is chosen now but held weakly, as it may die or be removed before the timer posts
  // kDelayedStart.
  m_delayedSpeaker.Set(speaker);
  m_delayTimer.Reset(delay, kDelayedStart, this);
}

void SoundDialogTrigger::TestAndPlaySoundAlias(CSoldierObject* soldier) {
  // The delayed choice is dropped first, so a later kDelayedStart cannot pick up the same soldier
  // again.
  m_delayedSpeaker.Reset();
  if (!soldier) return;
  m_speaker.Set(soldier);
  soldier->m_dialogMode = kSpeakingForTrigger;
  soldier->m_pDialogTrigger = this;

  SceneNodeSoundEmitter emitter(soldier);
  SoundAliasEvent line(uint32_t(Prop().GetInt(int(DialogueKey::kSoundAlias))), 1.0f, &emitter);
  line.m_pNotifyCallback = SoundDialogEventCallback;
  // The start notification drives ducking and the subtitle; the end notification is what brings
  // the trigger out of Inactive.
  line.m_notifyMask = kLineMask;
  line.m_callbackData[1] = reinterpret_cast<uintptr_t>(this);
  if (m_lipSync) {
    line.m_isVocal = 1;
    soldier->GetAnimationController().SetJawValue(0.0f);
  }
  m_lineId = line.SendEvent();
  // An id of 0 means no sound is playing and no end callback will come. The timer posts kSoundEnd
  // in its place after 600 frames, so the trigger and the speaker are still released. Start
  // messages go out in this case as well, because kSoundStart is posted either way.
  if (m_lineId == 0) {
    m_playPending = m_wantsToPlay;
    m_timeoutTimer.Reset(kLineTimeoutFrames, kSoundEnd, this);
  }
  Post(kSoundStart);
  // Head turning is optional. The look-at point is filled in before m_dialogLookAt is raised, so
  // the flag never stands for an unset position.
  if (m_trackingMode != 0) {
    GetTrackingTargetPosition(soldier->m_dialogLookAtPosition);
    soldier->m_dialogLookAt = 1;
    LineStarted(soldier);
  }
}

bool SoundDialogTrigger::IsOneShot(Context& c, const IEvent&, const Transition&) { return Self(c).m_oneShot; }
bool SoundDialogTrigger::IsNotOneShot(Context& c, const IEvent&, const Transition&) { return !Self(c).m_oneShot; }

// Until this has run, m_team is 0 and the filter is the empty list, so soldiers entering earlier
// are matched against team 0. The properties are read before kActivate is posted because
// activation may play a line straight away, and that needs the lip sync and head turn settings.
void SoundDialogTrigger::OnInit(Context& c, const IEvent&, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  const FlexProp prop = self.Prop();
  self.m_oneShot = prop.GetBool(int(ScriptKey::kOneShot));
  const bool startActive = prop.GetBool(int(ScriptKey::kStartActive));
  self.m_wantsToPlay = self.m_playPending = startActive;
  self.m_team = prop.GetEnum(int(DialogueKey::kTeam));
  self.m_trackingMode = prop.GetEnum(int(DialogueKey::kHeadTurn));
  self.m_lipSync = prop.GetBool(int(DialogueKey::kLipSync));
  self.m_targetFilter = prop.GetList(int(DialogueKey::kTargetFilter));
  if (startActive) self.Post(kActivate);
}

// m_wantsToPlay records that the trigger is switched on and lasts across lines; m_playPending is a
// single request that starting a line uses up. Activation sets both and tries at once, which
// covers a player and a soldier who are already inside.
void SoundDialogTrigger::OnActivate(Context& c, const IEvent&, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  self.m_wantsToPlay = self.m_playPending = true;
  self.PlaySoundAliasWithDelay();
}

void SoundDialogTrigger::OnDeactivate(Context& c, const IEvent&, const Transition&) {
  Self(c).m_wantsToPlay = Self(c).m_playPending = false;
}

void SoundDialogTrigger::OnPlayerEnter(Context& c, const IEvent&, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  ++self.m_playerCount;
  if (self.m_playPending) self.PlaySoundAliasWithDelay();
}

void SoundDialogTrigger::OnPlayerExit(Context& c, const IEvent&, const Transition&) { --Self(c).m_playerCount; }

void SoundDialogTrigger::OnNpcOrSobEnter(Context& c, const IEvent& e, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  CSoldierObject* soldier = EventSoldier(e);
  if (soldier && self.DoesNpcMatchTrigger(*soldier)) self.m_soldiers.Add(soldier);
  // Tried even when the newcomer does not match, since a pending request may be served by a
  // soldier tracked earlier.
  if (self.m_playPending) self.PlaySoundAliasWithDelay();
}

void SoundDialogTrigger::OnNpcOrSobExit(Context& c, const IEvent& e, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  CSoldierObject* soldier = EventSoldier(e);
  if (soldier && self.DoesNpcMatchTrigger(*soldier)) self.m_soldiers.Remove(soldier);
}

// Clearing the delayed speaker makes PlayImmediately look for another soldier when the timer runs
// out. A death outside the volume changes nothing, because Remove ignores soldiers that are not
// tracked.
void SoundDialogTrigger::OnNpcDie(Context& c, const IEvent& e, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  CSoldierObject* soldier = EventSoldier(e);
  if (!soldier || !self.DoesNpcMatchTrigger(*soldier)) return;
  self.m_soldiers.Remove(soldier);
  if (self.m_delayedSpeaker.Get() == soldier) self.m_delayedSpeaker.Reset();
}

void SoundDialogTrigger::OnSoundStart(Context& c, const IEvent&, const Transition&) {
  Self(c).SendMessages(DialogueKey::kStartMessages, DialogueKey::kStartGroups);
}

void SoundDialogTrigger::OnSoundEnd(Context& c, const IEvent&, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  self.m_lineId = 0;
  // Cancelled so that a line which has already ended does not receive a second kSoundEnd from the
  // timeout.
  self.m_timeoutTimer.Cancel();
  if (CSoldierObject* speaker = self.m_speaker.Get()) {
    ClearDialogue(*speaker);
    self.LineEnded(speaker);
  }
  self.m_speaker.Reset();
  // Rearms the trigger without playing. For a repeating trigger the next player or soldier entry
  // starts the line again; a one-shot trigger goes to Disabled, which has no entry rows.
  self.m_playPending = self.m_wantsToPlay;
  self.SendMessages(DialogueKey::kEndMessages, DialogueKey::kEndGroups);
}

void SoundDialogTrigger::PlayImmediately(Context& c, const IEvent&, const Transition&) {
  SoundDialogTrigger& self = Self(c);
  // If the chosen speaker is gone, the request is renewed and another tracked soldier is sought,
  // which starts the full delay anew. With nobody suitable inside it stays pending for a later
  // entry.
  if (CSoldierObject* speaker = self.m_delayedSpeaker.Get()) {
    self.TestAndPlaySoundAlias(speaker);
    return;
  }
  self.m_playPending = self.m_wantsToPlay;
  if (self.m_wantsToPlay) self.PlaySoundAliasWithDelay();
}

void SoundDialogEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  if (!entry) return;
  // Only entries of category 2 duck the other sounds, while the subtitle is shown for any entry.
  // Start and end are tested separately because the code is a set of bits and may hold both.
  const bool dialogue = entry->GetCategory() == kDialogueEntryCategory;
  if (code & Velmora::SOUND_CB_START) {
    if (dialogue) ActivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
    SubtitleHandler::DisplaySubtitle(entry->GetAliasCRC());
  }
  if (code & Velmora::SOUND_CB_END) {
    if (dialogue) DeactivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
    auto* trigger = reinterpret_cast<SoundDialogTrigger*>(entry->GetCallbackData(1));
    if (!trigger) return;
    SimpleEvent end(kSoundEnd);
    trigger->HandleEventOrMessage(end);
  }
}

// ---- the gag trigger's machine

using GDT = GagDialogueTrigger;

// Here entries only keep the counts; starting a gag is left to Active. Queries must be answered in
// this state, because a running gag asks for its speakers while the trigger rests here.
const GDT::Transition GDT::s_InactiveTransitions[] = {
    {kLevelStart, nullptr, &s_Inactive, GDT::OnInit, nullptr},
    {kActivate, nullptr, &s_Active, GDT::OnActivate, nullptr},
    {kDisable, nullptr, &s_Disabled, nullptr, nullptr},
    {kPlayerEnter, nullptr, &s_Inactive, GDT::IncrementPlayerCount, nullptr},
    {kPlayerLeave, nullptr, &s_Inactive, GDT::DecrementPlayerCount, nullptr},
    {kNPCEnter, nullptr, &s_Inactive, GDT::IncrementNPCCount, nullptr},
    {kNPCLeave, nullptr, &s_Inactive, GDT::DecrementNPCCount, nullptr},
    {kIDied, nullptr, &s_Inactive, GDT::OnNpcDie, nullptr},
    {kDisablePermanently, nullptr, &s_Disabled, nullptr, nullptr},
    {kGagEnd, GDT::IsOneShot, &s_Disabled, GDT::OnSoundEnd, nullptr},
    {kGagEnd, GDT::IsNotOneShot, &s_Active, GDT::OnSoundEnd, nullptr},
    {kQueryDialogue, nullptr, &s_Inactive, GDT::OnQueryDialogue, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const GDT::Transition GDT::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, nullptr, nullptr},
    {kDisable, nullptr, &s_Disabled, nullptr, nullptr},
    {kPlayerEnter, nullptr, &s_Active, GDT::OnPlayerEnter, nullptr},
    {kPlayerLeave, nullptr, &s_Active, GDT::OnPlayerExit, nullptr},
    {kNPCEnter, nullptr, &s_Active, GDT::OnNpcOrSobEnter, nullptr},
    {kNPCLeave, nullptr, &s_Active, GDT::DecrementNPCCount, nullptr},
    {kIDied, nullptr, &s_Active, GDT::OnNpcDie, nullptr},
    {kGagStart, nullptr, &s_Inactive, GDT::OnSoundStart, nullptr},
    {kQueryDialogue, nullptr, &s_Active, GDT::OnQueryDialogue, nullptr},
    {kDisablePermanently, nullptr, &s_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Unlike the dialogue trigger, a disabled gag trigger goes on tracking occupants and answering
// queries. A one-shot trigger is put in this state as its gag starts, and the script still needs
// speakers.
const GDT::Transition GDT::s_DisabledTransitions[] = {
    {kQueryDialogue, nullptr, &s_Disabled, GDT::OnQueryDialogue, nullptr},
    {kPlayerEnter, nullptr, &s_Disabled, GDT::IncrementPlayerCount, nullptr},
    {kPlayerLeave, nullptr, &s_Disabled, GDT::DecrementPlayerCount, nullptr},
    {kNPCEnter, nullptr, &s_Disabled, GDT::IncrementNPCCount, nullptr},
    {kNPCLeave, nullptr, &s_Disabled, GDT::DecrementNPCCount, nullptr},
    {kIDied, nullptr, &s_Disabled, GDT::OnNpcDie, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const GDT::State GDT::s_AllStates = {"AllStates", nullptr, nullptr, nullptr, nullptr, nullptr};
const GDT::State GDT::s_Inactive = {"Inactive", &s_AllStates, s_InactiveTransitions, nullptr, nullptr, nullptr};
const GDT::State GDT::s_Active = {"Active", &s_AllStates, s_ActiveTransitions, nullptr, nullptr, nullptr};
const GDT::State GDT::s_Disabled = {"Disabled", &s_AllStates, s_DisabledTransitions, nullptr, nullptr, nullptr};

GagDialogueTrigger::GagDialogueTrigger(BSObject* object) : LSMContextBase(object, &s_Inactive) {}

FlexProp GagDialogueTrigger::Prop() const { return PropOf(m_pBSObject); }

void GagDialogueTrigger::SendMessages(uint32_t messagesKey, uint32_t groupsKey) {
  if (!m_pBSObject) return;
  const FlexProp prop = Prop();
  BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(messagesKey)), prop.GetList(int(groupsKey)));
}

// Clears the soldier's dialogue fields before letting go of the pointer. Nothing happens if no
// soldier was lent or it no longer exists.
void GagDialogueTrigger::ReleaseLentSoldier() {
  if (CSoldierObject* soldier = m_lentSoldier.Get()) ClearDialogue(*soldier);
  m_lentSoldier.Reset();
}

bool GagDialogueTrigger::TestNPCTeamAndFilter(const CSoldierObject& soldier, uint32_t team, const FlexPropList* list) {
  if (list && list->GetCount() > 0) return DoAnyTimesMatch(soldier, list);
  return uint32_t(soldier.GetTeam()) == team;
}

bool GagDialogueTrigger::DoesNpcMatchTrigger(const CSoldierObject& soldier) const {
  return TestNPCTeamAndFilter(soldier, m_team, m_filter);
}

// Goes through the slots instead of trusting m_count, so destroyed soldiers are skipped. The team
// and list are parameters because a gag's query may want a different speaker from the one that
// starts the gag.
CSoldierObject* GagDialogueTrigger::GetNPC(uint32_t team, const FlexPropList* list) const {
  for (int i = 0; i < kMaxSoldiers; ++i) {
    CSoldierObject* soldier = m_soldiers.At(i);
    if (soldier && TestNPCTeamAndFilter(*soldier, team, list)) return soldier;
  }
  return nullptr;
}

bool GagDialogueTrigger::TestAndStartGag() {
  if (!GetNPC(m_team, m_filter) || m_playerCount <= 0) return false;
  StartGag();
  SimpleEvent started(kGagStart);
  HandleEventOrMessage(started);
  return true;
}

void GagDialogueTrigger::StartGag() {
  CurrentIndex() = 0;
  // Disabled before the script is started, so that no later entry can start the gag again: that
  // state's table has no row that does so.
  if (m_oneShot) m_machine.SetState(&s_Disabled);
  const char* name = Prop().GetString(int(DialogueKey::kGagScript));
  if (name) CScriptedGag::StartGag(*this, name, 0);
}

void GagDialogueTrigger::StopGag() {
  // The gag is ended before the event is handled, so the end messages go out when this actor has
  // already left the script.
  EndGag();
  SimpleEvent ended(kGagEnd);
  HandleEventOrMessage(ended);
}

void GagDialogueTrigger::NextAction() {
  // The lent soldier is given back before the script moves on, so the next action asks for its own
  // speaker through a new query.
  ReleaseLentSoldier();
  IGagActor::NextAction();
}

// The requested wait is ignored: the gag advances at once from the current index. Without a
// current gag only the soldier is released.
void GagDialogueTrigger::NextActionDelayed(float /*frames*/) {
  ReleaseLentSoldier();
  if (CScriptedGag* gag = GetCurrentGag()) gag->NextAction(*this, CurrentIndex());
}

void GagDialogueTrigger::GetPosition(CVector3& out) {
  // Gives the origin as a defined result in case the property supplies no position.
  out = CVector3(0.0f, 0.0f, 0.0f);
  Prop().GetPosition(out);
}

void GagDialogueTrigger::GetMatrix(CMatrix& out) { Prop().GetMatrix(out); }

bool GagDialogueTrigger::IsOneShot(Context& c, const IEvent&, const Transition&) { return Self(c).m_oneShot; }
bool GagDialogueTrigger::IsNotOneShot(Context& c, const IEvent&, const Transition&) { return !Self(c).m_oneShot; }

void GagDialogueTrigger::OnInit(Context& c, const IEvent&, const Transition&) {
  GagDialogueTrigger& self = Self(c);
  const FlexProp prop = self.Prop();
  self.m_oneShot = prop.GetBool(int(ScriptKey::kOneShot));
  self.m_team = prop.GetEnum(int(DialogueKey::kTeam));
  self.m_filter = prop.GetList(int(DialogueKey::kFilter));
  // Activation comes last because it may start the gag immediately, which relies on the team,
  // filter and one-shot values read above.
  if (prop.GetBool(int(ScriptKey::kStartActive))) {
    SimpleEvent activate(kActivate);
    self.HandleEventOrMessage(activate);
  }
}

void GagDialogueTrigger::OnActivate(Context& c, const IEvent&, const Transition&) { Self(c).TestAndStartGag(); }

void GagDialogueTrigger::OnPlayerEnter(Context& c, const IEvent&, const Transition&) {
  ++Self(c).m_playerCount;
  Self(c).TestAndStartGag();
}

void GagDialogueTrigger::OnPlayerExit(Context& c, const IEvent&, const Transition&) { --Self(c).m_playerCount; }
void GagDialogueTrigger::IncrementPlayerCount(Context& c, const IEvent&, const Transition&) { ++Self(c).m_playerCount; }
void GagDialogueTrigger::DecrementPlayerCount(Context& c, const IEvent&, const Transition&) { --Self(c).m_playerCount; }

void GagDialogueTrigger::OnNpcOrSobEnter(Context& c, const IEvent& e, const Transition&) {
  GagDialogueTrigger& self = Self(c);
  CSoldierObject* soldier = EventSoldier(e);
  // Every soldier is tracked, matching or not, since a query may ask for another team or group.
  // Only a matching arrival tries to start the gag. Add and Remove ignore null, so an event
  // without a soldier is harmless to the count.
  self.m_soldiers.Add(soldier);
  if (soldier && self.DoesNpcMatchTrigger(*soldier)) self.TestAndStartGag();
}

void GagDialogueTrigger::IncrementNPCCount(Context& c, const IEvent& e, const Transition&) {
  Self(c).m_soldiers.Add(EventSoldier(e));
}

void GagDialogueTrigger::DecrementNPCCount(Context& c, const IEvent& e, const Transition&) {
  Self(c).m_soldiers.Remove(EventSoldier(e));
}

void GagDialogueTrigger::OnNpcDie(Context& c, const IEvent& e, const Transition&) {
  GagDialogueTrigger& self = Self(c);
  CSoldierObject* soldier = EventSoldier(e);
  // The lent pointer is dropped without resetting the dead soldier's dialogue fields, and a later
  // release then finds nothing to clear.
  if (soldier && self.m_lentSoldier.Get() == soldier) self.m_lentSoldier.Reset();
  self.m_soldiers.Remove(soldier);
}

void GagDialogueTrigger::OnSoundStart(Context& c, const IEvent&, const Transition&) {
  Self(c).SendMessages(DialogueKey::kStartMessages, DialogueKey::kStartGroups);
}

void GagDialogueTrigger::OnSoundEnd(Context& c, const IEvent&, const Transition&) {
  GagDialogueTrigger& self = Self(c);
  self.SendMessages(DialogueKey::kEndMessages, DialogueKey::kEndGroups);
  self.ReleaseLentSoldier();
}

void GagDialogueTrigger::OnQueryDialogue(Context& c, const IEvent& e, const Transition&) {
  GagDialogueTrigger& self = Self(c);
  // The event data is const, but the reply is written into it, so the sender must keep the query
  // object writable and read m_pAnswer afterwards. A null answer means no tracked soldier fits.
  auto* query = const_cast<DialogueQueryEvent*>(static_cast<const DialogueQueryEvent*>(e.GetData()));
  if (!query) return;
  CSoldierObject* soldier = self.GetNPC(query->m_speaker, query->m_pList);
  self.m_lentSoldier.Set(soldier);
  query->m_pAnswer = soldier;
}

// ---- registration

bool SoundDialogTriggerCreator(BSObject* object, uint32_t /*classKey*/, BSObjectCallbackMsg msg, void* /*data*/) {
  return Create<SoundDialogTrigger>(object, msg);
}

bool GagDialogueTriggerCreator(BSObject* object, uint32_t /*classKey*/, BSObjectCallbackMsg msg, void* /*data*/) {
  return Create<GagDialogueTrigger>(object, msg);
}

int DialogueTriggers_ReferenceClasses() {
  // Reading a field of each record creates a real reference to it; each matching class key adds 1.
  return (g_SoundDialogTriggerFactory.m_crc == kSoundDialogueTriggerClass ? 1 : 0) +
         (g_GagDialogueTriggerFactory.m_crc == kGagDialogueTriggerClass ? 1 : 0);
}

}  // namespace Sound
