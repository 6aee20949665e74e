/*
 * Turns enter and leave events of a volume into messages, with guards that decide and actions that
 * send. An event that passes its guard takes the trigger from Active to SentMessages, whose entry
 * action feeds kMessagesSent at once; that leads back to Active or, for a one-shot, to the
 * permanent end state. Active and Inactive both keep m_playerInside up to date, so that an
 * activation can tell whether a player is already there. Properties are looked up through the
 * object's level trigger.
 */
#include "gamescripts/basictrigger_local.h"

#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "statemachine/eventreceiver.h"

namespace {

BasicTrigger& Self(LeanStateMachine::IContext& c) { return static_cast<BasicTrigger&>(c); }

const BSObjectClassInfo s_basicTriggerClass(ScriptClassKey::kBasicTrigger, CreateBasicTrigger,
                                            BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using B = BasicTrigger;

}  // namespace

// Rows of one state are all tried in order: the unguarded bookkeeping row for an event comes
// before the guarded row that sends, and both run.
const BasicTrigger::Transition BasicTrigger::s_transitions_ActiveState[] = {
    {kPlayerEnter, nullptr, &s_state_ActiveState, B::SetPlayerInside, nullptr},
    {kPlayerEnter, B::PlayerEnterActivates, &s_state_SentMessages, B::SendPlayerEnter, nullptr},
    {kPlayerLeave, nullptr, &s_state_ActiveState, B::ClearPlayerInside, nullptr},
    {kPlayerLeave, B::PlayerLeaveActivates, &s_state_SentMessages, B::SendPlayerExit, nullptr},
    {kNPCEnter, B::NPCEnterActivates, &s_state_SentMessages, B::SendNPCEnter, nullptr},
    {kNPCLeave, B::NPCLeaveActivates, &s_state_SentMessages, B::SendNPCExit, nullptr},
    {kDeactivate, B::CanDeactivate, &s_state_InactiveState, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_PermanentlyDeactivatedState, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The first two guards are opposites, so exactly one row answers kMessagesSent. There are no enter
// or leave rows, because the state is only passed through.
const BasicTrigger::Transition BasicTrigger::s_transitions_SentMessages[] = {
    {kMessagesSent, B::IsNotOneShot, &s_state_ActiveState, nullptr, nullptr},
    {kMessagesSent, B::IsOneShot, &s_state_PermanentlyDeactivatedState, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_PermanentlyDeactivatedState, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Enter and leave events only update the flag here. For an Activatable trigger the two guarded
// kActivate rows are exact opposites, so the enter list is sent either once or not at all. The
// unguarded row serves a trigger that is not Activatable, which can get here only through
// kDeactivate. Activation goes straight to Active rather than through SentMessages, so sending the
// enter list this way does not use up a one-shot.
const BasicTrigger::Transition BasicTrigger::s_transitions_InactiveState[] = {
    {kPlayerEnter, nullptr, &s_state_InactiveState, B::SetPlayerInside, nullptr},
    {kPlayerLeave, nullptr, &s_state_InactiveState, B::ClearPlayerInside, nullptr},
    {kActivate, B::CanActivateWithPlayerInside, &s_state_ActiveState, B::SendPlayerEnter, nullptr},
    {kActivate, B::CanActivateWithPlayerOutside, &s_state_ActiveState, nullptr, nullptr},
    {kActivate, nullptr, &s_state_ActiveState, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_PermanentlyDeactivatedState, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const BasicTrigger::State BasicTrigger::s_state_ActiveState = {"ActiveState", nullptr, s_transitions_ActiveState,
                                                               nullptr,       nullptr, nullptr};
const BasicTrigger::State BasicTrigger::s_state_SentMessages = {
    "SentMessages", nullptr, s_transitions_SentMessages, B::FeedMessagesSent, nullptr, nullptr};
const BasicTrigger::State BasicTrigger::s_state_InactiveState = {"InactiveState", nullptr, s_transitions_InactiveState,
                                                                 nullptr,         nullptr, nullptr};
// No table and no parent, so no event leads out of this state.
const BasicTrigger::State BasicTrigger::s_state_PermanentlyDeactivatedState = {
    "PermanentlyDeactivatedState", nullptr, nullptr, nullptr, nullptr, nullptr};

// The context is set before the state because guards and actions get the trigger through it.
// Filing with the receivers comes after both, so the first event heard finds a machine that is
// ready for it.
BasicTrigger::BasicTrigger(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  const bool startsInactive = GetBool(ScriptKey::kActivatable) && !GetBool(ScriptKey::kStartActive);
  m_machine.SetState(startsInactive ? &s_state_InactiveState : &s_state_ActiveState);
  EventReceivers::Add(*this);
  SysPrintMsg("BasicTrigger %s: created in %s\n", GetName(), GetStateName());
}

BasicTrigger::~BasicTrigger() { EventReceivers::Remove(*this); }

void BasicTrigger::HandleEventOrMessage(IEvent& event) {
  SysPrintMsg("BasicTrigger %s: event 0x%x in %s\n", GetName(), event.GetUID(), GetStateName());
  m_machine.HandleEventOrMessage(event);
}

const char* BasicTrigger::GetName() const { return ScriptObjectName(m_pBSObject); }

// A missing object or trigger reads as false. Such a trigger starts Active, is not a one-shot and
// ignores kDeactivate.
bool BasicTrigger::GetBool(uint32_t key) const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  return trigger && trigger->GetFlexProp().GetBool(int(key));
}

// The shared empty list stands in for a missing trigger, so callers can ask for the count without
// a null test.
const FlexPropList* BasicTrigger::GetList(uint32_t key) const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  return trigger ? trigger->GetList(key) : &g_EmptyFlexPropList;
}

// An event without a sender passes the group test. An empty list fails the guard, so the trigger
// stays Active and a one-shot is not spent on an event for which it has nothing to send.
bool BasicTrigger::VolumeEventActivates(const IEvent& event, uint32_t listKey) const {
  if (GetBool(ScriptKey::kSameGroupOnly)) {
    BSObject* sender = GetEventSender(event);
    if (sender && !BSMessageAreInSameGroup(sender, m_pBSObject)) return false;
  }
  return GetList(listKey)->GetCount() > 0;
}

// The event's own sender and data are passed on, so receivers can tell who set the trigger off.
void BasicTrigger::Send(uint32_t listKey, const IEvent& event) {
  if (m_pBSObject) SendMessages(GetList(listKey), GetEventSender(event), GetEventData(event), *m_pBSObject);
}

// Guards

bool BasicTrigger::PlayerEnterActivates(Context& c, const IEvent& e, const Transition&) {
  return Self(c).VolumeEventActivates(e, ScriptKey::kOnPlayerEnter);
}
bool BasicTrigger::PlayerLeaveActivates(Context& c, const IEvent& e, const Transition&) {
  return Self(c).VolumeEventActivates(e, ScriptKey::kOnPlayerExit);
}
bool BasicTrigger::NPCEnterActivates(Context& c, const IEvent& e, const Transition&) {
  return Self(c).VolumeEventActivates(e, ScriptKey::kOnNPCEnter);
}
bool BasicTrigger::NPCLeaveActivates(Context& c, const IEvent& e, const Transition&) {
  return Self(c).VolumeEventActivates(e, ScriptKey::kOnNPCExit);
}

bool BasicTrigger::CanActivateWithPlayerInside(Context& c, const IEvent&, const Transition&) {
  const BasicTrigger& self = Self(c);
  return self.GetBool(ScriptKey::kActivatable) && self.IsPlayerInside() &&
         self.GetList(ScriptKey::kOnPlayerEnter)->GetCount() > 0;
}

// The exact opposite of CanActivateWithPlayerInside for an Activatable trigger, and the two must
// be changed together. A player inside with two enter messages passes the other guard; a player
// inside with an empty list, or no player inside, passes this one.
bool BasicTrigger::CanActivateWithPlayerOutside(Context& c, const IEvent&, const Transition&) {
  const BasicTrigger& self = Self(c);
  return self.GetBool(ScriptKey::kActivatable) &&
         (!self.IsPlayerInside() || self.GetList(ScriptKey::kOnPlayerEnter)->GetCount() <= 0);
}

// Without the Deactivatable property kDeactivate is ignored; kDisablePermanently has no guard and
// still works.
bool BasicTrigger::CanDeactivate(Context& c, const IEvent&, const Transition&) {
  return Self(c).GetBool(ScriptKey::kDeactivatable);
}
bool BasicTrigger::IsOneShot(Context& c, const IEvent&, const Transition&) {
  return Self(c).GetBool(ScriptKey::kOneShot);
}
bool BasicTrigger::IsNotOneShot(Context& c, const IEvent&, const Transition&) {
  return !Self(c).GetBool(ScriptKey::kOneShot);
}

// Actions

void BasicTrigger::SetPlayerInside(Context& c, const IEvent&, const Transition&) { Self(c).m_playerInside = 1; }
void BasicTrigger::ClearPlayerInside(Context& c, const IEvent&, const Transition&) { Self(c).m_playerInside = 0; }

// On an "Activate" the message's own sending object and data ride along.
void BasicTrigger::SendPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  Self(c).Send(ScriptKey::kOnPlayerEnter, e);
}
void BasicTrigger::SendPlayerExit(Context& c, const IEvent& e, const Transition&) {
  Self(c).Send(ScriptKey::kOnPlayerExit, e);
}
void BasicTrigger::SendNPCEnter(Context& c, const IEvent& e, const Transition&) {
  Self(c).Send(ScriptKey::kOnNPCEnter, e);
}
void BasicTrigger::SendNPCExit(Context& c, const IEvent& e, const Transition&) {
  Self(c).Send(ScriptKey::kOnNPCExit, e);
}

// The entry action of SentMessages. The machine must already be in that state when it runs, since
// only that state's table has rows for kMessagesSent; otherwise the trigger would stay there and
// miss later enter and leave events.
void BasicTrigger::FeedMessagesSent(Context& c, const IEvent&, const Transition&) {
  SimpleEvent sent(kMessagesSent);
  Self(c).HandleEventOrMessage(sent);
}

bool CreateBasicTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<BasicTrigger>(object, classKey, msg, data);
}

int BasicTrigger_ReferenceClass() { return s_basicTriggerClass.m_crc == ScriptClassKey::kBasicTrigger ? 1 : 0; }
