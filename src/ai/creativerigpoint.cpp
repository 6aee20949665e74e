/*
 * Runs a placed level point through its states and ties the life of one rig to the Active state.
 * Activation creates the rig from the definition read at init, puts it where the point's trigger
 * is and makes the point its event receiver; leaving Active destroys it. While Active, the rig's
 * enter and exit events set off messages and a sound, and a query event gets the point itself as
 * its answer. The soldier stored on entering is shared with the exit handling, which clears it
 * last.
 */
#include "ai/creativerigpoint_local.h"

#include "ai/icspoint.h"
#include "ai/soldierai.h"
#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "object/soldierobject.h"
#include "sound/soundaliasevent.h"
#include "statemachine/event.h"

namespace AI::RuntimeRig {

namespace {
using namespace ICSEvent;
}  // namespace

bool CreativeRigPointCreator(BSObject* object, uint32_t /*classId*/, BSObjectCallbackMsg msg, void* /*data*/) {
  return LSMContextCreateOrDestroy<CreativeRigPoint>(object, msg);
}

// ---- the machine

const CreativeRigPoint::Transition CreativeRigPoint::s_InactiveTransitions[] = {
    {kInit, nullptr, &s_Inactive, CreativeRigPoint::Action_OnInit, nullptr},
    {kActivate, nullptr, &s_Active, CreativeRigPoint::Action_OnActivate, nullptr},
    {kDisable, nullptr, &s_Disabled, CreativeRigPoint::Action_OnDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The enter, exit and query rows target Active itself, so the rig survives them. Both ways out run
// Action_OnDeactivate, so neither Inactive nor Disabled is left with a rig.
const CreativeRigPoint::Transition CreativeRigPoint::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, CreativeRigPoint::Action_OnDeactivate, nullptr},
    {kDisable, nullptr, &s_Disabled, CreativeRigPoint::Action_OnDeactivate, nullptr},
    {kRigEnterEventUID, nullptr, &s_Active, CreativeRigPoint::Action_OnNpcEnterRig, nullptr},
    {kRigExitEventUID, nullptr, &s_Active, CreativeRigPoint::Action_OnNpcExitRig, nullptr},
    {kQueryCreativeRigEventUID, nullptr, &s_Active, CreativeRigPoint::Action_OnQueryCreativeRig, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const CreativeRigPoint::State CreativeRigPoint::s_AllStates = {"AllStates", nullptr, nullptr,
                                                               nullptr,     nullptr, nullptr};
const CreativeRigPoint::State CreativeRigPoint::s_Inactive = {"Inactive", &s_AllStates, s_InactiveTransitions,
                                                              nullptr,    nullptr,      nullptr};
const CreativeRigPoint::State CreativeRigPoint::s_Active = {"Active", &s_AllStates, s_ActiveTransitions,
                                                            nullptr,  nullptr,      nullptr};
// No transition table, and the parent has none either: once Disabled, the point ignores a later
// kActivate.
const CreativeRigPoint::State CreativeRigPoint::s_Disabled = {"Disabled", &s_AllStates, nullptr,
                                                              nullptr,    nullptr,      nullptr};

CreativeRigPoint::CreativeRigPoint(BSObject* object) : LSMContextBase(object, &s_Inactive) {}

CreativeRigPoint::~CreativeRigPoint() {
  // Deaf first: the rig's going would otherwise tell this half-destroyed point of the soldier
  // leaving.
  if (IRigInstance* rig = m_rig.Get()) rig->SetEventReceiver(nullptr);
  DestroyRig();
}

// Without an object or a trigger this gives an empty FlexProp, so callers read from it without a
// check.
FlexProp CreativeRigPoint::Prop() const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp() : FlexProp();
}

void CreativeRigPoint::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

void CreativeRigPoint::DestroyRig() {
  // Forgotten before it goes: its going may bring the point back here.
  IRigInstance* rig = m_rig.Get();
  m_rig.Reset();
  // A rig the manager's reset has already destroyed reads as null here, so nothing is destroyed
  // twice.
  if (rig) RigManager::GetSingleton().DestroyRig(rig);
}

bool CreativeRigPoint::DoesGroupMatch(const FlexPropList* soldierGroups) const {
  const FlexPropList* groups = Prop().GetList(int(ICSKey::kGroups));
  if (!groups || groups->GetCount() == 0) return true;
  return BSMessageAreInSameGroup(soldierGroups, groups);
}

void CreativeRigPoint::SendMessagesToGroups(uint32_t groupsKey, uint32_t messagesKey, uint32_t soundKey) {
  const FlexProp prop = Prop();
  const uint32_t sound = uint32_t(prop.GetInt(int(soundKey)));
  // Only the sound needs a stored soldier; the messages below go out without one.
  if (CSoldierObject* soldier = m_soldier.Get(); soldier && sound != 0) {
    SceneNodeSoundEmitter emitter(soldier);
    SoundAliasEvent event(sound, 1.0f, &emitter);
    event.SendEvent();
  }
  if (m_pBSObject) BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(messagesKey)), prop.GetList(int(groupsKey)));
}

void CreativeRigPoint::Action_OnInit(Context& c, const IEvent&, const Transition&) {
  CreativeRigPoint& self = Self(c);
  const FlexProp prop = self.Prop();
  self.m_rigDefinition = GetBaseNameCRC(prop.GetString(int(ICSKey::kRuntimeRig)));
  // Comes after the definition is stored, because activation creates the rig from it.
  if (prop.GetBool(int(ICSKey::kStartActive))) self.Post(kActivate);
}

void CreativeRigPoint::Action_OnActivate(Context& c, const IEvent&, const Transition&) {
  CreativeRigPoint& self = Self(c);
  // A rig still held is kept, so a repeated activation can't replace it and lose track of the
  // first.
  if (self.m_rig.Get()) return;
  // A definition the level lacks leaves the point without a rig, never found by queries.
  self.m_rig.Set(RigManager::GetSingleton().CreateRig(self.m_rigDefinition));
  IRigInstance* rig = self.m_rig.Get();
  if (!rig) return;
  // Enter and exit events reach the point through this link, and the creative tactics send their
  // query to the same receiver.
  rig->SetEventReceiver(&self);
  self.m_disableAfterUse = self.Prop().GetBool(int(ICSKey::kDisableAfterUse));
  if (const TriggerObject* trigger = self.m_pBSObject ? self.m_pBSObject->m_pTrigger : nullptr) {
    CMatrix placement;
    trigger->GetMatrix(placement);
    rig->SetLocalToWorld(placement);
  }
  rig->SetFlags(kRigFlagHooked);
}

void CreativeRigPoint::Action_OnDeactivate(Context& c, const IEvent&, const Transition&) { Self(c).DestroyRig(); }

void CreativeRigPoint::Action_OnNpcEnterRig(Context& c, const IEvent& e, const Transition&) {
  CreativeRigPoint& self = Self(c);
  const auto* soldier = static_cast<const SoldierAI*>(e.GetData());
  // Stored before the messages go out, because the sound is emitted from this soldier. The event's
  // data is cast unchecked, so whoever sends this id must pass a SoldierAI or null.
  self.m_soldier.Set(soldier ? soldier->GetSoldierObject() : nullptr);
  self.SendMessagesToGroups(kICSEnterKeys.groups, kICSEnterKeys.messages, kICSEnterKeys.sound);
}

void CreativeRigPoint::Action_OnNpcExitRig(Context& c, const IEvent& e, const Transition&) {
  CreativeRigPoint& self = Self(c);
  const auto* soldier = static_cast<const SoldierAI*>(e.GetData());
  // An exit that brings no soldier object drops the stored one first, which silences the sound but
  // still sends the messages.
  if (!soldier || !soldier->GetSoldierObject()) self.m_soldier.Reset();
  self.SendMessagesToGroups(kICSExitKeys.groups, kICSExitKeys.messages, kICSExitKeys.sound);
  if (self.m_disableAfterUse) self.Post(kDisable);
  self.m_soldier.Reset();
}

void CreativeRigPoint::Action_OnQueryCreativeRig(Context& c, const IEvent& e, const Transition&) {
  // The cast checks the type, so another event with the same id is ignored. Answer writes a
  // mutable member, which lets a const event carry the reply back.
  if (const auto* query = dynamic_cast<const QueryCreativeRigEvent*>(&e)) query->Answer(&Self(c));
}

}  // namespace AI::RuntimeRig
