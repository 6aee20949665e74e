/*
 * Makes soldiers at a trigger play an animation, through a state machine with the states Inactive,
 * Active and Disabled. Init reads the trigger's properties; enter, exit and death events then
 * maintain a fixed set of weak references to matching soldiers. A soldier that enters while the
 * trigger is inactive, or while it waits for a Play message, is remembered; one that enters
 * otherwise plays at once. Activation or Play later goes through the remembered slots. Playing
 * only queues a PlayAnimation on the soldier's action list, which builds the sequence when its
 * turn comes.
 */
#include "ai/animationactiontrigger_local.h"

#include <algorithm>
#include <new>

#include "ai/aiaction.h"
#include "ai/icspoint.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai_script/bsmessage.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "object/soldierobject.h"
#include "statemachine/event.h"

namespace {

using AI::RuntimeRig::ICSEvent::kActivate;
using AI::RuntimeRig::ICSEvent::kDeactivate;
using AI::RuntimeRig::ICSEvent::kDisable;
using AI::RuntimeRig::ICSEvent::kInit;
using AI::RuntimeRig::ICSEvent::kPlay;

const FlexPropList* GroupsOfSoldier(const CSoldierObject& soldier) {
  const SoldierAI* brain = soldier.GetSoldierAI();
  return brain ? brain->GetSoldierGroups() : nullptr;
}

}  // namespace

bool AnimationActionTriggerCreator(BSObject* object, uint32_t /*classId*/, BSObjectCallbackMsg msg, void* /*data*/) {
  return LSMContextCreateOrDestroy<AnimationActionTrigger>(object, msg);
}

// ---- the machine

using AAT = AnimationActionTrigger;

// Play has no row here, so a Play message that arrives while the trigger is inactive is not kept
// for later. Enter, exit and death lead back to the same state and matter only for their actions.
const AAT::Transition AAT::s_InactiveTransitions[] = {
    {kInit, nullptr, &s_Inactive, AAT::Action_OnInit, nullptr},
    {kActivate, nullptr, &s_Active, AAT::Action_OnActivate, nullptr},
    {kDisable, nullptr, &s_Disabled, AAT::Action_DoNothing, nullptr},
    {kEventNpcEnter, nullptr, &s_Inactive, AAT::Action_OnNpcOrSobEnterWhileInactive, nullptr},
    {kEventNpcExit, nullptr, &s_Inactive, AAT::Action_OnNpcOrSobExit, nullptr},
    {kMessageIDied, nullptr, &s_Inactive, AAT::Action_OnNpcDie, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const AAT::Transition AAT::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, AAT::Action_OnDeactivate, nullptr},
    {kDisable, nullptr, &s_Disabled, AAT::Action_DoNothing, nullptr},
    {kEventNpcEnter, nullptr, &s_Active, AAT::Action_OnNpcOrSobEnterWhileActive, nullptr},
    {kEventNpcExit, nullptr, &s_Active, AAT::Action_OnNpcOrSobExit, nullptr},
    {kMessageIDied, nullptr, &s_Active, AAT::Action_OnNpcDie, nullptr},
    {kPlay, nullptr, &s_Active, AAT::Action_OnPlay, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const AAT::State AAT::s_AllStates = {"AllStates", nullptr, nullptr, nullptr, nullptr, nullptr};
const AAT::State AAT::s_Inactive = {"Inactive", &s_AllStates, s_InactiveTransitions, nullptr, nullptr, nullptr};
const AAT::State AAT::s_Active = {"Active", &s_AllStates, s_ActiveTransitions, nullptr, nullptr, nullptr};
// Neither this state nor AllStates has a transition table, so no event leads out again and
// soldiers are no longer added or removed.
const AAT::State AAT::s_Disabled = {"Disabled", &s_AllStates, nullptr, nullptr, nullptr, nullptr};

AnimationActionTrigger::AnimationActionTrigger(BSObject* object) : LSMContextBase(object, &s_Inactive) {}

AnimationActionTrigger::~AnimationActionTrigger() {
  for (WeakPtr<CSoldierObject>& slot : m_npcs) slot.Reset();
  m_npcCount = 0;
}

FlexProp AnimationActionTrigger::Prop() const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp() : FlexProp();
}

// Fits enter and exit events only, whose data is a ProximityTracker. The cast is unchecked, and a
// death message carries the node itself, so Action_OnNpcDie reads its data separately.
CSoldierObject* AnimationActionTrigger::GetNpcFromEvent(const IEvent& event) {
  const auto* tracker = static_cast<const ProximityTracker*>(event.GetData());
  SceneNode* node = tracker ? tracker->GetNode() : nullptr;
  return node ? node->AsSoldierObject() : nullptr;
}

// The match mode is either kMatchByGroups or a team number. By groups, a trigger that names no
// groups admits every soldier, even one without a brain; by team, a soldier without a brain is
// refused.
bool AnimationActionTrigger::DoesNpcMatchTrigger(CSoldierObject* soldier) const {
  if (!soldier) return false;
  if (m_matchMode == kMatchByGroups) {
    const FlexPropList* groups = Prop().GetList(int(kPropGroups));
    if (!groups || groups->GetCount() == 0) return true;
    return BSMessageAreInSameGroup(groups, GroupsOfSoldier(*soldier));
  }
  const AI::IAIObject* brain = soldier->GetAIObject();
  return brain && brain->GetTeam() == m_matchMode;
}

// A soldier that plays at once is given no slot here, so this entry does not make a later
// activation play it again.
void AnimationActionTrigger::OnNpcEnter(CSoldierObject* soldier, const State& state) {
  if (!soldier || !DoesNpcMatchTrigger(soldier)) return;
  if (&state == &s_Inactive || m_waitForPlay)
    AddNpc(soldier);
  else
    PlayAnimationAction(*soldier);
}

// The first empty slot is filled, so slot order can differ from order of entry: with A, B and C
// remembered, B leaves and D takes slot 1, ahead of C. When all slots are taken the soldier is not
// remembered.
void AnimationActionTrigger::AddNpc(CSoldierObject* soldier) {
  for (WeakPtr<CSoldierObject>& slot : m_npcs) {
    if (slot.Get()) continue;
    slot.Set(soldier);
    CountRememberedNpcs();
    return;
  }
}

// Counted from the slots: a remembered soldier that is destroyed empties its slot by itself.
void AnimationActionTrigger::CountRememberedNpcs() {
  m_npcCount = 0;
  for (const WeakPtr<CSoldierObject>& slot : m_npcs)
    if (slot.Get()) ++m_npcCount;
}

void AnimationActionTrigger::RemoveNpc(CSoldierObject* soldier) {
  for (WeakPtr<CSoldierObject>& slot : m_npcs) {
    if (slot.Get() != soldier) continue;
    slot.Reset();
    CountRememberedNpcs();
    return;
  }
}

void AnimationActionTrigger::PlayAnimationAction(CSoldierObject& soldier) {
  SoldierAI* brain = soldier.GetSoldierAI();
  if (!brain) return;
  auto* action = new (std::nothrow) PlayAnimation;
  if (!action) return;
  const FlexProp prop = Prop();
  action->m_animation = m_animationId;
  action->m_holdTime = m_holdTime;
  // The three sequence flags are read from the properties at each play, while the animation and
  // hold time are the stored members.
  action->m_playEnter = prop.GetBool(int(kPropPlayEnter)) ? 1 : 0;
  action->m_playAction = prop.GetBool(int(kPropPlayAction)) ? 1 : 0;
  action->m_playExit = prop.GetBool(int(kPropPlayExit)) ? 1 : 0;
  brain->Actions()->AddAction(action);
}

// The limit counts slots, not soldiers: with a limit of 2 and slot 0 empty, only the soldier in
// slot 1 plays. A negative limit becomes 0 and plays nobody. Slots are not emptied, so another
// Play message plays the same soldiers again.
void AnimationActionTrigger::OnPlayMessage() {
  const int limit = std::clamp(int(m_playLimit), 0, kMaxNpcs);
  for (int i = 0; i < limit; ++i) {
    if (CSoldierObject* soldier = m_npcs[i].Get()) PlayAnimationAction(*soldier);
  }
}

void AnimationActionTrigger::Action_OnInit(Context& c, const IEvent&, const Transition&) {
  AnimationActionTrigger& self = Self(c);
  const FlexProp prop = self.Prop();
  self.m_matchMode = int32_t(prop.GetEnum(int(kPropTeam)));
  self.m_animationId = AI::RuntimeRig::RigManager::GetSingleton().GetAssociatedAnimationPackage(
      GetBaseNameCRC(prop.GetString(int(kPropAnimation))));
  // An object that leaves these out keeps the initial values.
  if (prop.IsFieldValid(int(kPropPlayLimit))) self.m_playLimit = prop.GetInt(int(kPropPlayLimit));
  if (prop.IsFieldValid(int(kPropHoldTime))) self.m_holdTime = prop.GetFloat(int(kPropHoldTime));
  self.m_waitForPlay = prop.GetBool(int(kPropWaitForPlay)) ? 1 : 0;
  // Has to come last: activation may play at once, and it uses the wait flag, limit, animation and
  // hold time set above.
  if (prop.GetBool(int(kPropStartActive))) {
    SimpleEvent activate(kActivate);
    self.HandleEventOrMessage(activate);
  }
}

void AnimationActionTrigger::Action_OnActivate(Context& c, const IEvent&, const Transition&) {
  AnimationActionTrigger& self = Self(c);
  if (!self.m_waitForPlay) self.OnPlayMessage();
}

// Remembered soldiers keep their slots, so the next activation can play them again.
void AnimationActionTrigger::Action_OnDeactivate(Context&, const IEvent&, const Transition&) {}

void AnimationActionTrigger::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

void AnimationActionTrigger::Action_OnPlay(Context& c, const IEvent&, const Transition&) { Self(c).OnPlayMessage(); }

void AnimationActionTrigger::Action_OnNpcOrSobEnterWhileInactive(Context& c, const IEvent& e, const Transition&) {
  Self(c).OnNpcEnter(GetNpcFromEvent(e), s_Inactive);
}

void AnimationActionTrigger::Action_OnNpcOrSobEnterWhileActive(Context& c, const IEvent& e, const Transition&) {
  Self(c).OnNpcEnter(GetNpcFromEvent(e), s_Active);
}

void AnimationActionTrigger::Action_OnNpcOrSobExit(Context& c, const IEvent& e, const Transition&) {
  AnimationActionTrigger& self = Self(c);
  CSoldierObject* soldier = GetNpcFromEvent(e);
  if (soldier && self.DoesNpcMatchTrigger(soldier)) self.RemoveNpc(soldier);
}

// Frees the slot at death already, without waiting for the soldier object to be destroyed and its
// weak reference to empty.
void AnimationActionTrigger::Action_OnNpcDie(Context& c, const IEvent& e, const Transition&) {
  AnimationActionTrigger& self = Self(c);
  // The dying soldier's message carries its node.
  auto* node = static_cast<SceneNode*>(const_cast<void*>(e.GetData()));
  CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
  if (soldier && self.DoesNpcMatchTrigger(soldier)) self.RemoveNpc(soldier);
}
