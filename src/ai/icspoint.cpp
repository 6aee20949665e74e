/*
 * Runs an ambient scene point as a table-driven state machine. The class callback attaches the
 * point to its level object, OnInit copies the object's properties into fields, and activation
 * makes the rig and names the point as its event receiver. From then on the rig's enter and exit
 * events come back through the Active table, where they set or clear the soldier and send messages
 * and sound. Leaving Active destroys the rig, and a timer may post the next activation.
 */
#include "ai/icspoint.h"

#include <new>

#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "statemachine/event.h"

namespace AI::RuntimeRig {

namespace {

using namespace ICSEvent;

// An object that is null or has no trigger yields an empty property set, so callers can read keys
// without checking for either.
FlexProp PropOf(const BSObject* object) {
  const TriggerObject* trigger = object ? object->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp() : FlexProp();
}

bool ListsShareAnEntry(const FlexPropList* a, const FlexPropList* b) {
  if (!a || !b) return false;
  for (int i = 0; i < a->GetCount(); ++i)
    if (b->Contains(int(a->Get(i)))) return true;
  return false;
}

}  // namespace

const BSObjectClassInfo g_ICSPointFactory(kICSPointClass, ICSPointCreator, BSObject::TYPE_STATE_MACHINES);

bool ICSPointCreator(BSObject* object, uint32_t /*classId*/, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  // Destruction deletes the machine in slot 0, the point made below. Any other message that gets
  // this far makes a new point.
  if (msg == BSOBJECT_DESTROY) {
    delete machines.GetStateMachine(0);
    return true;
  }
  IEventReceiver* point = new (std::nothrow) ICSPoint(object);
  // A point the object's list did not take has no other owner, so it is freed here.
  if (point && !machines.AddStateMachineRef(*point)) delete point;
  return true;
}

// ---- the machine

const ICSPoint::Transition ICSPoint::s_InactiveTransitions[] = {
    {kInit, nullptr, &s_Inactive, ICSPoint::OnInit, nullptr},
    {kActivate, nullptr, &s_Active, ICSPoint::OnActivate, nullptr},
    {kDisable, nullptr, &s_Disabled, ICSPoint::OnDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Rig events, queries and Play have rows here and in no other table, so an inactive or disabled
// point neither answers a query nor reacts to a soldier. Rows that target s_Active again run their
// handler without changing state. The row with id 0 ends the table.
const ICSPoint::Transition ICSPoint::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, ICSPoint::OnDeactivate, nullptr},
    {kDisable, nullptr, &s_Disabled, ICSPoint::OnDeactivate, nullptr},
    {kRigEnterEventUID, nullptr, &s_Active, ICSPoint::OnNpcEnterICS, nullptr},
    {kRigExitEventUID, nullptr, &s_Active, ICSPoint::OnNpcExitICS, nullptr},
    {kQueryICSEventUID, nullptr, &s_Active, ICSPoint::OnQueryIcs, nullptr},
    {kPlay, nullptr, &s_Active, ICSPoint::OnPlay, nullptr},
    {kEvent01, nullptr, &s_Active, ICSPoint::OnEvent<0>, nullptr},
    {kEvent02, nullptr, &s_Active, ICSPoint::OnEvent<1>, nullptr},
    {kEvent03, nullptr, &s_Active, ICSPoint::OnEvent<2>, nullptr},
    {kEvent04, nullptr, &s_Active, ICSPoint::OnEvent<3>, nullptr},
    {kEvent05, nullptr, &s_Active, ICSPoint::OnEvent<4>, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const ICSPoint::State ICSPoint::s_AllStates = {"AllStates", nullptr, nullptr, nullptr, nullptr, nullptr};
const ICSPoint::State ICSPoint::s_Inactive = {"Inactive", &s_AllStates, s_InactiveTransitions, nullptr, nullptr, nullptr};
const ICSPoint::State ICSPoint::s_Active = {"Active", &s_AllStates, s_ActiveTransitions, nullptr, nullptr, nullptr};
// Final because neither this state nor its parent has a transition table: a late Activate, from
// the timer for instance, finds no row.
const ICSPoint::State ICSPoint::s_Disabled = {"Disabled", &s_AllStates, nullptr, nullptr, nullptr, nullptr};

ICSPoint::ICSPoint(BSObject* object) : LSMContextBase(object, &s_Inactive) {}

ICSPoint::~ICSPoint() {
  // The timer holds this point as the receiver of its Activate event, so it must not outlive the
  // point.
  m_timer.Cancel();
  // Deaf first: the rig's going would otherwise tell this half-destroyed point of the soldier
  // leaving.
  if (IRigInstance* rig = m_rig.Get()) rig->SetEventReceiver(nullptr);
  DestroyRig();
}

FlexProp ICSPoint::Prop() const { return PropOf(m_pBSObject); }

void ICSPoint::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

void ICSPoint::DestroyRig() {
  // Forgotten before it goes: its going may bring the point back here.
  IRigInstance* rig = m_rig.Get();
  m_rig.Reset();
  if (rig) RigManager::GetSingleton().DestroyRig(rig);
}

void ICSPoint::ClearSoldierTalk() {
  // Head tracking is switched off while the soldier can still be reached; after the reset there is
  // nothing left to call.
  if (CSoldierObject* soldier = m_soldier.Get()) soldier->ReadyActionHeadTracking(false);
  m_soldier.Reset();
}

bool ICSPoint::DoesGroupMatch(const FlexPropList* soldierGroups) const {
  const FlexPropList* groups = Prop().GetList(int(ICSKey::kGroups));
  if (!groups || groups->GetCount() == 0) return true;
  // A soldier without a group list shares nothing, so a point that names groups turns it away.
  return ListsShareAnEntry(soldierGroups, groups);
}

void ICSPoint::SendMessagesToGroups(uint32_t groupsKey, uint32_t messagesKey, uint32_t soundKey) {
  const FlexProp prop = Prop();
  const uint32_t sound = uint32_t(prop.GetInt(int(soundKey)));
  // The sound needs both a soldier to come from and a nonzero alias. The messages below go out
  // regardless, so a point with nobody in its scene can still signal its groups.
  if (CSoldierObject* soldier = m_soldier.Get(); soldier && sound != 0) {
    // With lip sync the jaw is set to 0 and the point becomes the talk partner before the sound is
    // sent, and the event is marked as vocal.
    if (m_lipSync) {
      soldier->GetAnimationController().SetJawValue(0.0f);
      soldier->SetTalkPartner(this);
    }
    SceneNodeSoundEmitter emitter(soldier);
    SoundAliasEvent event(sound, 1.0f, &emitter);
    if (m_lipSync) event.m_isVocal = 1;
    event.SendEvent();
  }
  if (m_pBSObject) BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(messagesKey)), prop.GetList(int(groupsKey)));
}

void ICSPoint::GetTrackingTargetPosition(CVector3& out) const {
  // Set ahead of the early return, so the point counts as tracking even when no player target is
  // found.
  m_tracking = true;
  SceneNode* avatar = CScene::GetAvatarNode(0);
  const auto* target = avatar ? dynamic_cast<const TargetableObject*>(avatar->GetTargetableObject()) : nullptr;
  if (!target) return;
  const CSoldierObject* soldier = m_soldier.Get();
  out = target->GetVisualAimLocation(soldier ? soldier->GetAIObject() : nullptr);
}

void ICSPoint::OnInit(Context& c, const IEvent&, const Transition&) {
  ICSPoint& self = Self(c);
  const FlexProp prop = self.Prop();
  self.m_rigDefinition = GetBaseNameCRC(prop.GetString(int(ICSKey::kRuntimeRig)));
  self.m_disableAfterUse = prop.GetBool(int(ICSKey::kDisableAfterUse));
  self.m_loop = prop.GetBool(int(ICSKey::kLoop));
  self.m_waitForPlay = prop.GetBool(int(ICSKey::kWaitForPlay));
  // The property is in seconds and the timer counts frames, so the delay is converted once here.
  self.m_reactivationDelay = prop.GetFloat(int(ICSKey::kReactivationDelay)) * ESM::Timer::kFramesPerSecond;
  self.m_lipSync = prop.GetBool(int(ICSKey::kLipSync));
  self.m_tracking = true;
  // Posted last, because activation reads the rig definition and the wait-for-play flag stored
  // above.
  if (prop.GetBool(int(ICSKey::kStartActive))) self.Post(kActivate);
}

void ICSPoint::OnActivate(Context& c, const IEvent&, const Transition&) {
  ICSPoint& self = Self(c);
  // A rig that still exists is kept, with its receiver and placement unchanged.
  if (!self.m_rig.Get()) {
    // A definition the level lacks leaves the point without a rig, never found by queries.
    self.m_rig.Set(RigManager::GetSingleton().CreateRig(self.m_rigDefinition));
    if (IRigInstance* rig = self.m_rig.Get()) {
      rig->SetEventReceiver(&self);
      const TriggerObject* trigger = self.m_pBSObject ? self.m_pBSObject->m_pTrigger : nullptr;
      if (trigger) {
        CMatrix placement;
        trigger->GetMatrix(placement);
        rig->SetLocalToWorld(placement);
      }
      rig->SetFlags(kRigFlagHooked);
    }
  }
  // The wait is armed on activation and stays until a Play event clears it in OnPlay.
  if (self.m_waitForPlay) self.m_playPending = true;
}

void ICSPoint::OnDeactivate(Context& c, const IEvent&, const Transition&) {
  ICSPoint& self = Self(c);
  self.DestroyRig();
  self.ClearSoldierTalk();
  // This handler also serves Disable, so the timer may be started on the way into Disabled; its
  // Activate is then ignored there. A delay of 0 starts no timer, and the point stays inactive
  // until something else activates it.
  if (!self.m_disableAfterUse && self.m_reactivationDelay > 0.0f)
    self.m_timer.Reset(self.m_reactivationDelay, kActivate, &self);
}

void ICSPoint::OnNpcEnterICS(Context& c, const IEvent& e, const Transition&) {
  ICSPoint& self = Self(c);
  // The event's data is cast unchecked: whoever sends the enter or exit event must pass a
  // SoldierAI or null.
  const auto* soldier = static_cast<const SoldierAI*>(e.GetData());
  // Stored before the messages are sent, because the enter sound is played from m_soldier.
  self.m_soldier.Set(soldier ? soldier->GetSoldierObject() : nullptr);
  self.SendMessagesToGroups(kICSEnterKeys.groups, kICSEnterKeys.messages, kICSEnterKeys.sound);
}

void ICSPoint::OnNpcExitICS(Context& c, const IEvent& e, const Transition&) {
  ICSPoint& self = Self(c);
  const auto* soldier = static_cast<const SoldierAI*>(e.GetData());
  // When the soldier's object is gone the reference is dropped first, so the exit messages still
  // go out but the exit sound is skipped.
  if (!soldier || !soldier->GetSoldierObject()) self.m_soldier.Reset();
  self.SendMessagesToGroups(kICSExitKeys.groups, kICSExitKeys.messages, kICSExitKeys.sound);
  // Single use wins over the delay. With neither set nothing is posted: the point stays active,
  // keeps its rig and can be used again at once.
  if (self.m_disableAfterUse)
    self.Post(kDisable);
  else if (self.m_reactivationDelay > 0.0f)
    self.Post(kDeactivate);
  if (self.m_waitForPlay) self.m_playPending = true;
  // Comes after the exit sound, which needs the soldier. It also covers the case where nothing was
  // posted above and OnDeactivate does not run.
  self.ClearSoldierTalk();
}

void ICSPoint::OnQueryIcs(Context& c, const IEvent& e, const Transition&) {
  // An event with the query's id but another type is ignored. Groups and the pending play are not
  // checked here; the point simply offers itself.
  if (const auto* query = dynamic_cast<const QueryICSEvent*>(&e)) query->Answer(&Self(c));
}

void ICSPoint::OnPlay(Context& c, const IEvent&, const Transition&) { Self(c).m_playPending = false; }

// N counts from 0 while the events count from 1: kEvent03 runs OnEvent<2>, which sends with the
// keys in kICSEventKeys[2].
template <int N>
void ICSPoint::OnEvent(Context& c, const IEvent&, const Transition&) {
  const ICSMessageKeys& keys = kICSEventKeys[N];
  Self(c).SendMessagesToGroups(keys.groups, keys.messages, keys.sound);
}

}  // namespace AI::RuntimeRig
