/*
 * Carries an objective from level start to its result and keeps the objective list, compass, HUD
 * text, sounds and script messages in step with it. Level start reads the properties, picks a
 * number in the PlayerObjectives list and gathers bead triggers; activation shows them, and
 * success or failure clears them and sends the closing messages. Counters feed sub-objective
 * totals and steps in by event. A bead trigger is either plain, and put on the compass here, or
 * has an ObjectiveBead script, which is found by a query event and then driven with start and
 * stop.
 */
#include "gamescripts/missionobjective_local.h"

#include <cstdio>

#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/counter_local.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "player/playerobjectives.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "system/stringtable.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/textmessagehandler.h"

namespace {

constexpr uint32_t kMissionObjectiveClass = 0x0a644c06;
constexpr uint32_t kObjectiveBeadClass = 0x421eaa05;
const BSObjectClassInfo s_missionObjectiveClass(kMissionObjectiveClass, MissionObjectiveLifeManager,
                                                BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_objectiveBeadClass(kObjectiveBeadClass, ObjectiveBeadLifeManager,
                                             BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using MO = MissionObjective;
using OB = ObjectiveBead;

// Null while there are no avatars; callers use that to leave out sounds and results that need a
// player.
SceneNode* FirstAvatar() { return CScene::GetNumAvatars() > 0 ? CScene::GetAvatarNode(0) : nullptr; }

hud::Compass* ActiveCompass() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  return hud ? hud->GetCompass() : nullptr;
}

void GamePlaySound(uint32_t alias) {
  SceneNode* avatar = FirstAvatar();
  if (!avatar) return;
  SceneNodeSoundEmitter emitter(avatar);
  SoundAliasEvent event(alias, 1.0f, &emitter);
  event.SendEvent();
}

// Plays from a fixed point and not from a scene node, so unlike GamePlaySound it needs no avatar.
int GamePlayDialogue(uint32_t alias, const CVector3& at, BSObject* speaker) {
  PositionSoundEmitter emitter(at);
  ScriptDialogSoundAliasEvent event(alias, 1.0f, &emitter);
  // The line is the object's, but its end tells the object nothing.
  event.m_callbackData[0] = reinterpret_cast<uintptr_t>(speaker);
  event.m_callbackData[1] = uintptr_t(-1);
  return int(event.SendEvent());
}

void GameCountSecondaryObjective(SceneNode* avatar) {
  if (avatar) NotifyStatAndRally(avatar->AsPlayer(), STAT_SECONDARY_OBJECTIVE, 0, 1);
}

// The title and icon of the activation message, by bead kind.
struct AddedLook {
  uint32_t title;
  uint32_t icon;
};
// Primary and type 3 objectives share an icon and differ in the title alone; a secondary one
// differs in both.
constexpr AddedLook kPrimaryLook{0x77388a5b, 0xedb9a175};
constexpr AddedLook kType3Look{0x75e929e0, 0xedb9a175};
constexpr AddedLook kSecondaryLook{0x5631464f, 0xaa63a1f7};

// The order must match the MSG_ indices, because SetObjectiveText stores the id of key i in slot i
// and the readers ask by MSG_ index.
constexpr uint32_t kTextKeys[MO::NUM_MESSAGES] = {MO::kPauseScreenText, MO::kAddedPrompt,        MO::kSuccessPrompt,
                                                  MO::kFailedPrompt,    MO::kSubObjectivePrompt, MO::kMiscPrompt};

// Whether the trigger's level object is an objective bead: the bead answers the query.
ObjectiveBead* AskForBead(TriggerObject* trigger) {
  // Only the object's first state machine is asked. The query lives on the stack, so the answer
  // has to be filled in before HandleEventOrMessage returns. A missing trigger, object or machine
  // gives null, which callers treat as a plain trigger.
  BSObject* object = trigger ? trigger->m_pBSObject : nullptr;
  IEventReceiver* machine = object && object->m_pStateMachines ? object->m_pStateMachines->GetStateMachine(0) : nullptr;
  if (!machine) return nullptr;
  QueryObjectiveBeadEvent query;
  machine->HandleEventOrMessage(query);
  return dynamic_cast<ObjectiveBead*>(query.m_pAnswer);
}

}  // namespace

const MissionServices MissionServices::kGame = {
    .playSound = GamePlaySound,
    .playDialogue = GamePlayDialogue,
    .countSecondaryObjective = GameCountSecondaryObjective,
};
// This is a copy, so putting other functions into it leaves kGame unchanged for going back. kGame
// has to be defined above it.
MissionServices MissionServices::s_current = MissionServices::kGame;

// The trigger's address serves as the compass id, so adding and removing a bead must both go
// through the same trigger.
uint32_t ObjectiveBeadId(const TriggerObject* trigger) { return uint32_t(reinterpret_cast<uintptr_t>(trigger)); }

// ---- MissionObjective

const MO::Transition MO::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Ready, MO::Action_Setup, nullptr},
    {Counter::kCounterTarget, nullptr, &s_state_Inactive, MO::Action_SetNumSubObjectivesAction, nullptr},
    {Counter::kCounterIncrement, nullptr, &s_state_Inactive, MO::Action_SubObjectivesIncrementAction, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// The counter rows are repeated in Inactive, Ready and Active, as a counter may report before the
// objective has been activated.
const MO::Transition MO::s_transitions_Ready[] = {
    {Counter::kCounterTarget, nullptr, &s_state_Ready, MO::Action_SetNumSubObjectivesAction, nullptr},
    {Counter::kCounterIncrement, nullptr, &s_state_Ready, MO::Action_SubObjectivesIncrementAction, nullptr},
    {kStart, nullptr, &s_state_Active, MO::Action_Activate, nullptr},
    {MO::kObjectiveAdd, nullptr, &s_state_Active, MO::Action_Activate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Success and failure have rows only here, so an objective that was never activated cannot be
// completed. Both lead to Complete, which has no rows, and so the first result is final.
const MO::Transition MO::s_transitions_Active[] = {
    {Counter::kCounterTarget, nullptr, &s_state_Active, MO::Action_SetNumSubObjectivesAction, nullptr},
    {Counter::kCounterIncrement, nullptr, &s_state_Active, MO::Action_SubObjectivesIncrementAction, nullptr},
    {kLevelStartMessage, nullptr, &s_state_Active, MO::Action_PostLevelStartSetup, nullptr},
    {MO::kObjectiveSucceeded, nullptr, &s_state_Complete, MO::Action_CompleteObjective, nullptr},
    {MO::kObjectiveFailed, nullptr, &s_state_Complete, MO::Action_CompleteObjective, nullptr},
    {MO::kObjectivePrompt, nullptr, &s_state_Active, MO::Action_DisplayPrompt, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Reset hangs on the exit of Inactive. The flags, texts and beads that Action_Setup fills in on
// the way to Ready must come after it, or they would be cleared again.
const MO::State MO::s_state_Inactive = {"Inactive", nullptr,          s_transitions_Inactive,
                                        nullptr,    MO::Action_Reset, nullptr};
const MO::State MO::s_state_Ready = {"Ready", nullptr, s_transitions_Ready, nullptr, nullptr, nullptr};
const MO::State MO::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};
const MO::State MO::s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

MissionObjective::MissionObjective(BSObject* object) : m_pBSObject(object) {
  Reset();
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Inactive);
  EventReceivers::Add(*this);
  // Reset has already asked once, but at that point the machine had no context or state. Asking
  // again here lets a counter that answers at once find the kCounterTarget row of Inactive.
  RequestNumberSubObjectives();
}

MissionObjective::~MissionObjective() { EventReceivers::Remove(*this); }

void MissionObjective::HandleEventOrMessage(IEvent& event) { m_machine.HandleEventOrMessage(event); }

TriggerObject* MissionObjective::GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }

FlexProp MissionObjective::GetFlexProp() const { return ScriptProps(m_pBSObject); }

// Gives the origin when there is no trigger, so the list entry and the dialogue always have a
// point to use.
CVector3 MissionObjective::Position() const {
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (TriggerObject* trigger = GetTrigger()) trigger->GetPosition(at);
  return at;
}

void MissionObjective::Reset() {
  m_objectiveNumber = 0;
  m_primary = m_type3 = false;
  for (TriggerObject*& bead : m_beads) bead = nullptr;
  for (uint32_t& id : m_messageIds) id = 0;
  m_numSubObjectives = 0;
  // The total has just been set to 0, so the counters are asked for it again.
  RequestNumberSubObjectives();
}

// Asks the counters in each group of the object's list. Their totals are taken in as
// kCounterTarget events by Action_SetNumSubObjectivesAction; without a group list nothing is sent
// and the total stays as it is.
void MissionObjective::RequestNumberSubObjectives() {
  const FlexPropList* groups = GetFlexProp().GetList(int(ScriptKey::kGroup));
  for (int i = 0; groups && i < groups->GetCount(); ++i)
    BSSendMessageToGroup(Counter::kCounterTargetRequest, int(groups->Get(i)), m_pBSObject, nullptr, nullptr, nullptr);
}

// The properties hold string names, and their CRC32 is the key for the string table. A missing or
// empty name is stored as 0, which GetObjectiveMessageFromStringTable turns into a null text
// without a lookup.
void MissionObjective::SetObjectiveText() {
  const FlexProp prop = GetFlexProp();
  for (int i = 0; i < NUM_MESSAGES; ++i) {
    const char* name = prop.GetString(int(kTextKeys[i]));
    m_messageIds[i] = name && *name ? Qel::CRC32::CalcString(name) : 0;
  }
}

uint32_t MissionObjective::GetObjectiveMessage(int index) const {
  return index >= 0 && index < NUM_MESSAGES ? m_messageIds[index] : 0;
}

const char* MissionObjective::GetObjectiveMessageFromStringTable(int index) const {
  const uint32_t id = GetObjectiveMessage(index);
  return id ? System::StringTable::Find(int32_t(id)) : nullptr;
}

// Number 1 is kept for the first primary objective, so the others start at 2. While entry 1 is
// empty the next number is the total plus 2, and afterwards the total plus 1. For example, two
// secondary objectives get 2 and 3 (1 + 2), a primary one then gets 1, and the next of either kind
// gets 4 (3 + 1).
void MissionObjective::ManagePauseText() {
  PlayerObjectives& list = PlayerObjectives::Instance();
  if (m_primary && !list.AtLeastOnePrimaryObjectiveExists())
    m_objectiveNumber = 1;
  else if (list.GetNumTotalObjectives() == 0)
    m_objectiveNumber = 2;
  else
    m_objectiveNumber =
        list.GetNumTotalObjectives() + (list.GetObjectiveType(1) != PlayerObjectives::TYPE_NONE ? 1 : 2);
  if (m_objectiveNumber > kMaxObjectiveNumber) {
    // The list has ten entries: this objective still plays, but has no entry.
    SysPrintMsg("MissionObjective %s: objective number %d is past the list's %d; not listed\n",
                ScriptObjectName(m_pBSObject), m_objectiveNumber, kMaxObjectiveNumber);
    return;
  }
  // The entry is created with the three flags false, and ActivateObjective shows it later. It
  // takes the sub-objective total known at this moment.
  list.AddObjective(unsigned(m_objectiveNumber), GetObjectiveMessageFromStringTable(MSG_PAUSE_SCREEN), false, false,
                    false, m_numSubObjectives, m_primary, m_type3, Position());
}

// Without a bead group the objective's own trigger is the one bead. With a group, the other
// triggers that share it are taken in trigger order until kNumBeads is reached; further ones are
// ignored, the own trigger is left out, and no match leaves no beads.
void MissionObjective::GatherBeads() {
  for (TriggerObject*& bead : m_beads) bead = nullptr;
  TriggerObject* own = GetTrigger();
  const FlexPropList* mine = GetFlexProp().GetList(int(kBeadGroup));
  if (!mine || mine->GetCount() <= 0) {
    m_beads[0] = own;
    return;
  }
  int taken = 0;
  for (int i = 0; i < GetNumTriggers() && taken < kNumBeads; ++i) {
    TriggerObject* other = ::GetTrigger(i);
    if (!other || other == own) continue;
    if (BSMessageAreInSameGroup(other->GetList(kBeadGroup), mine)) m_beads[taken++] = other;
  }
}

// Primary wins when both flags are set, in the same order as the title is chosen in
// DisplayObjectiveText.
int MissionObjective::GetBeadKind() const { return m_primary ? kPrimaryBead : m_type3 ? kType3Bead : kSecondaryBead; }

// Returns a HUD object only when exactly one plain bead was placed, since the icon of the
// activation message can have just one target. With two or more, or with none, the result is null.
// Triggers that have an ObjectiveBead script are not counted.
HudObject* MissionObjective::AddCompassBead() {
  hud::Compass* compass = ActiveCompass();
  if (!compass) return nullptr;
  const int kind = GetBeadKind();
  int plain = 0;
  HudObject* remembered = nullptr;
  for (TriggerObject* trigger : m_beads) {
    if (!trigger) continue;
    if (ObjectiveBead* bead = AskForBead(trigger)) {
      // The kind has to be set before kStart is sent, because the bead's enter action passes it to
      // the compass. A bead that is not taken along still learns its kind and can be started later
      // by another event.
      bead->SetKind(kind);
      if (bead->TakesAlong()) BSObjectTriggerEvent(trigger->m_pBSObject, int(kStart), nullptr, m_pBSObject);
      continue;
    }
    CVector3 at;
    trigger->GetPosition(at);
    const int slot = compass->AddCompassBead(ObjectiveBeadId(trigger), kind, at, 0, nullptr);
    if (slot == hud::Compass::kNoSlot) continue;
    ++plain;
    remembered = compass->GetBeadObject(slot);
  }
  return plain <= 1 ? remembered : nullptr;
}

// Clears every slot that holds this trigger, so a second call for it finds nothing to remove. With
// no active compass it returns early and the slots keep their triggers.
void MissionObjective::RemoveCompassBead(TriggerObject* trigger) {
  hud::Compass* compass = ActiveCompass();
  if (!compass || !trigger) return;
  for (TriggerObject*& slot : m_beads) {
    if (slot != trigger) continue;
    // A scripted bead removes its own mark when stopped, which also covers marks it handed over to
    // a linked group; a plain one is taken off the compass directly.
    if (AskForBead(trigger))
      BSObjectTriggerEvent(trigger->m_pBSObject, int(kStop), nullptr, m_pBSObject);
    else
      compass->RemoveCompassBead(ObjectiveBeadId(trigger));
    slot = nullptr;
  }
}

void MissionObjective::PlaySound(uint32_t alias) const { MissionServices::Get().playSound(alias); }

// Alias 0 means that no sound is set, and gives -1 without calling the service.
int MissionObjective::PlayObjectiveSound(uint32_t alias) const {
  if (alias == 0) return -1;
  return MissionServices::Get().playDialogue(alias, Position(), m_pBSObject);
}

// Sends each message of the first list to the groups named by the second property. A missing
// message list sends nothing.
void MissionObjective::SendMessageList(uint32_t messagesKey, uint32_t groupsKey) {
  if (!m_pBSObject) return;
  const FlexPropList* messages = GetFlexProp().GetList(int(messagesKey));
  for (int i = 0; messages && i < messages->GetCount(); ++i)
    BSSendMessageToList(messages->Get(i), *m_pBSObject, nullptr, nullptr, groupsKey);
}

// Serves two texts: for kObjectivePrompt it adds the misc text as a general message and leaves
// bead unused, and for other ids it shows the activation message. There the sound is played even
// when a text is missing, but not without a HUD.
void MissionObjective::DisplayObjectiveText(HudObject* bead, uint32_t eventId) {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (eventId == kObjectivePrompt) {
    const char* text = GetObjectiveMessageFromStringTable(MSG_MISC);
    if (text && hud) hud->GetTextMessageHandler().AddMessage(TextMessageHandler::MH_GENERAL, text, 0);
    return;
  }
  if (!hud) return;
  const AddedLook& look = m_primary ? kPrimaryLook : m_type3 ? kType3Look : kSecondaryLook;
  const char* title = System::StringTable::Find(int32_t(look.title));
  const char* text = GetObjectiveMessageFromStringTable(MSG_ADDED);
  hud::HudSpecialTextObject* special = hud->GetSpecialTextObject();
  if (title && text && special) special->SetDisplayMsg(title, text, look.icon, 3.0f, hud::ICON_TO_TARGET, bead);
  PlaySound(kAddedSound);
}

void MissionObjective::ActivateObjective() {
  SysPrintMsg("MissionObjective %s: objective %d activated\n", ScriptObjectName(m_pBSObject), m_objectiveNumber);
  PlayerObjectives::Instance().ShowObjective(m_objectiveNumber);
  // The bead comes before the text, because the text message takes it as the target of its icon.
  HudObject* bead = AddCompassBead();
  DisplayObjectiveText(bead, 0);
  PlayObjectiveSound(GetFlexProp().GetEnum(int(kObjectiveAddedSound)));
  SendMessageList(kOnObjectiveAdded, kObjectiveAddedGroup);
}

// Without an avatar it returns before any text, sound or message. Success and failure share the
// title and the closing sound, and both take the beads off the compass; they differ in the text,
// the dialogue and the messages sent.
void MissionObjective::CompleteObjective(bool success) {
  SceneNode* avatar = FirstAvatar();
  if (!avatar) return;
  SysPrintMsg("MissionObjective %s: objective %d %s\n", ScriptObjectName(m_pBSObject), m_objectiveNumber,
              success ? "succeeded" : "failed");
  // A failure is not reported to the player as a success.
  if (success) avatar->TriggerScriptEvent(int(kObjectiveSucceeded), nullptr);
  const char* title = System::StringTable::Find(int32_t(kCompleteTitle));
  const char* text = GetObjectiveMessageFromStringTable(success ? MSG_SUCCEEDED : MSG_FAILED);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  hud::HudSpecialTextObject* special = hud ? hud->GetSpecialTextObject() : nullptr;
  if (title && text && special) special->SetDisplayMsg(title, text, 0, 3.0f, hud::ICON_NONE, nullptr);
  PlaySound(kCompleteSound);
  // The loop hands over a copy of each pointer, so RemoveCompassBead may clear the slots while the
  // loop goes over them.
  for (TriggerObject* bead : m_beads) RemoveCompassBead(bead);
  const FlexProp prop = GetFlexProp();
  if (!success) {
    PlayObjectiveSound(prop.GetEnum(int(kObjectiveFailedSound)));
    SendMessageList(kOnObjectiveFailed, kObjectiveFailedGroup);
    return;
  }
  // Only a success changes the status in the list; a failed objective leaves this function before
  // this point.
  PlayerObjectives::Instance().SetObjectiveStatus(m_objectiveNumber, true);
  PlayObjectiveSound(prop.GetEnum(int(kObjectiveSucceededSound)));
  // Counted only for objectives that are neither primary nor type 3, and only outside multiplayer.
  if (!m_primary && !m_type3 && !g_GameSettings.IsMultiplayer()) MissionServices::Get().countSecondaryObjective(avatar);
  SendMessageList(kOnObjectiveSuccess, kObjectiveSuccessGroup);
  // Sent in addition to the success messages above, so a primary objective reports to both groups.
  if (m_primary) SendMessageList(kOnPrimarySuccess, kObjectivePrimaryGroup);
}

// The counts are kept in the list and not in this object, so the step is added there first and
// then read back. With a total of 3 the prompt appears for 1 and 2; the third step makes done
// equal to total and stays silent. An objective without a list entry shows no prompt either.
void MissionObjective::SubObjectivesIncrement() {
  PlayerObjectives& list = PlayerObjectives::Instance();
  list.IncrementCompletedSubObjectives(m_objectiveNumber);
  list.ChangeObjectivePrompt(m_objectiveNumber, GetObjectiveMessageFromStringTable(MSG_PAUSE_SCREEN));
  int total = 0, done = 0;
  list.GetSubObjectiveStatus(m_objectiveNumber, &total, &done);
  if (done >= total || list.GetObjectiveType(m_objectiveNumber) == PlayerObjectives::TYPE_NONE) return;
  // The formatter takes its arguments as text. Sixteen characters are enough for any 32-bit int,
  // whose longest form is 11 characters and the closing zero.
  char doneText[16], totalText[16];
  std::snprintf(doneText, sizeof doneText, "%d", done);
  std::snprintf(totalText, sizeof totalText, "%d", total);
  const uint32_t id = GetObjectiveMessage(MSG_SUB_OBJECTIVE);
  const char* text = id ? System::StringTable::FormatLocalizedString(int32_t(id), doneText, totalText) : nullptr;
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (text && hud) hud->GetTextMessageHandler().AddMessage(TextMessageHandler::MH_GENERAL, text, 0);
}

void MO::Action_Reset(Context& c, const IEvent&, const Transition&) { Self(c).Reset(); }

void MO::Action_Setup(Context& c, const IEvent&, const Transition&) {
  MissionObjective& self = Self(c);
  const FlexProp prop = self.GetFlexProp();
  // The flags and texts are needed first: ManagePauseText picks the number by m_primary and puts
  // the pause-screen text into the new entry.
  self.m_primary = prop.GetBool(int(kIsPrimaryObjective));
  self.m_type3 = prop.GetBool(int(kIsType3Objective));
  self.SetObjectiveText();
  self.ManagePauseText();
  // A self-activation comes before the beads are known: it shows the entry and the text, and
  // the beads follow when play begins (Action_PostLevelStartSetup).
  if (prop.GetBool(int(ScriptKey::kStartActive))) {
    static SimpleEvent s_start(kStart);
    self.HandleEventOrMessage(s_start);
  }
  self.GatherBeads();
}

void MO::Action_SetNumSubObjectivesAction(Context& c, const IEvent& e, const Transition&) {
  // The event data points to the total; an event without data leaves the old total in place.
  if (const auto* total = static_cast<const int32_t*>(e.GetData())) Self(c).SetNumSubObjectives(*total);
}

void MO::Action_SubObjectivesIncrementAction(Context& c, const IEvent&, const Transition&) {
  Self(c).SubObjectivesIncrement();
}

void MO::Action_Activate(Context& c, const IEvent&, const Transition&) { Self(c).ActivateObjective(); }

void MO::Action_PostLevelStartSetup(Context& c, const IEvent&, const Transition&) { Self(c).AddCompassBead(); }

void MO::Action_CompleteObjective(Context& c, const IEvent& e, const Transition&) {
  // One action serves both result rows, and the event id tells them apart: anything but
  // kObjectiveSucceeded counts as a failure.
  Self(c).CompleteObjective(e.GetUID() == kObjectiveSucceeded);
}

void MO::Action_DisplayPrompt(Context& c, const IEvent&, const Transition&) {
  Self(c).DisplayObjectiveText(nullptr, kObjectivePrompt);
}

bool MissionObjectiveLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<MissionObjective>(object, classKey, msg, data);
}

// ---- ObjectiveBead

const OB::Transition OB::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Inactive, OB::Action_OnInit, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {QueryObjectiveBeadEvent::kUID, nullptr, &s_state_Inactive, OB::Action_OnQueryObjectiveBead, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// There is no row for start or activate here, so a bead that is already on is not started twice.
// The query is answered in both states; without its row an active bead would be taken for a plain
// trigger by AskForBead.
const OB::Transition OB::s_transitions_Active[] = {
    {QueryObjectiveBeadEvent::kUID, nullptr, &s_state_Active, OB::Action_OnQueryObjectiveBead, nullptr},
    {kStop, nullptr, &s_state_Inactive, OB::Action_OnDeactivate, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, OB::Action_OnDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const OB::State OB::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
// Showing the mark is an enter action, so kStart and kActivate both get it without naming an
// action in their rows.
const OB::State OB::s_state_Active = {"Active", nullptr, s_transitions_Active, OB::Action_OnActivate, nullptr, nullptr};

ObjectiveBead::ObjectiveBead(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

// True when a linked group is set. The bead then sends messages to that group and puts no mark of
// its own on the compass.
bool ObjectiveBead::HandsOver() const {
  const FlexPropList* groups = ScriptProps(m_pBSObject).GetList(int(kLinkedGroup));
  return groups && groups->GetCount() > 0;
}

void OB::Action_OnInit(Context& c, const IEvent&, const Transition&) {
  ObjectiveBead& self = Self(c);
  // The start-active property does not switch the bead on by itself. It is only noted here, and
  // AddCompassBead reads it through TakesAlong to decide whether the objective starts this bead.
  self.m_takeAlong = ScriptProps(self.m_pBSObject).GetBool(int(ScriptKey::kStartActive));
}

void OB::Action_OnActivate(Context& c, const IEvent&, const Transition&) {
  ObjectiveBead& self = Self(c);
  hud::Compass* compass = ActiveCompass();
  if (!compass || !self.m_pBSObject) return;
  if (self.HandsOver()) {
    // The data word is the kind itself.
    BSSendMessageToList(kShowCompassBead, *self.m_pBSObject, nullptr,
                        reinterpret_cast<void*>(static_cast<intptr_t>(self.m_kind)), kLinkedGroup);
    return;
  }
  // Stays at the origin if the object has no trigger.
  CVector3 at(0.0f, 0.0f, 0.0f);
  TriggerObject* trigger = self.m_pBSObject->m_pTrigger;
  if (trigger) trigger->GetPosition(at);
  compass->AddCompassBead(ObjectiveBeadId(trigger), self.m_kind, at, 0, nullptr);
}

// Mirrors Action_OnActivate: the same HandsOver test chooses between telling the linked group and
// removing the mark, which is found again by the id made from the same trigger.
void OB::Action_OnDeactivate(Context& c, const IEvent&, const Transition&) {
  ObjectiveBead& self = Self(c);
  hud::Compass* compass = ActiveCompass();
  if (!compass || !self.m_pBSObject) return;
  if (self.HandsOver()) {
    BSSendMessageToList(kRemoveCompassBead, *self.m_pBSObject, nullptr,
                        reinterpret_cast<void*>(static_cast<intptr_t>(self.m_kind)), kLinkedGroup);
    return;
  }
  compass->RemoveCompassBead(ObjectiveBeadId(self.m_pBSObject->m_pTrigger));
}

void OB::Action_OnQueryObjectiveBead(Context& c, const IEvent& e, const Transition&) {
  // The query is the one event that the machine hands over writable.
  if (auto* query = dynamic_cast<const QueryObjectiveBeadEvent*>(&e))
    const_cast<QueryObjectiveBeadEvent*>(query)->m_pAnswer = &Self(c);
}

void OB::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

bool ObjectiveBeadLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<ObjectiveBead>(object, classKey, msg, data);
}

int MissionObjective_ReferenceClasses() {
  // Reads both class records and adds 1 for each that holds its key, so the result is 2 when both
  // are in place.
  return (s_missionObjectiveClass.m_crc == kMissionObjectiveClass ? 1 : 0) +
         (s_objectiveBeadClass.m_crc == kObjectiveBeadClass ? 1 : 0);
}
