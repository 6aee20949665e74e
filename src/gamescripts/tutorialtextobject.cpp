/*
 * Runs two level scripts, each its own state machine fed by level events and set up from its
 * object's properties. The tutorial text starts active, shows its message on the one trigger its
 * property selects, then rests in a state without transitions. The revive point starts inactive
 * and can go back and forth: entering ActiveState registers a position with the first player,
 * leaving it removes that point, and m_handle links the two steps. Both file themselves with
 * EventReceivers on construction and leave on destruction.
 */
#include "gamescripts/tutorialtextobject_local.h"

#include "ai_script/triggerobject.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "player/player.h"
#include "scene/scene.h"
#include "userinterface/tutorialtextmanager.h"

namespace {

constexpr uint32_t kTutorialTextClass = 0xc1627f57;
constexpr uint32_t kRevivePointClass = 0x57414b37;
const BSObjectClassInfo s_TutorialTextObjectConstructor(kTutorialTextClass, CreateTutorialText,
                                                        BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_RevivePointConstructor(kRevivePointClass, CreateRevivePoint, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using T = TutorialTextObject;
using R = RevivePointScript;

// The count is checked before node 0 is asked for. The result is null when there is no avatar, so
// callers must test it.
Player* FirstPlayer() {
  SceneNode* avatar = CScene::GetNumAvatars() > 0 ? CScene::GetAvatarNode(0) : nullptr;
  return avatar ? avatar->AsPlayer() : nullptr;
}

}  // namespace

// ---- TutorialTextObject

const T::Transition T::s_transitions_ActiveState[] = {
    {kActivate, T::Guard_IsWaitingForMessage, &s_state_InactiveState, T::Action_DisplayTutorial, nullptr},
    {kPlayerEnter, T::Guard_IsWaitingForProximity, &s_state_InactiveState, T::Action_DisplayTutorial, nullptr},
    {kDeactivate, nullptr, &s_state_InactiveState, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_InactiveState, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const T::State T::s_state_ActiveState = {"ActiveState", nullptr, s_transitions_ActiveState, nullptr, nullptr, nullptr};
// With no transition table this state is final: after a display, a kDeactivate or a
// kDisablePermanently, a later kActivate cannot bring the text back.
const T::State T::s_state_InactiveState = {"InactiveState", nullptr, nullptr, nullptr, nullptr, nullptr};

TutorialTextObject::TutorialTextObject(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_ActiveState);
  // Filing waits until the machine has its context and first state, so no event can reach it half
  // set up.
  EventReceivers::Add(*this);
  TutorialTextManager::GetSingleton()->SetDisabled(false);
}

TutorialTextObject::~TutorialTextObject() { EventReceivers::Remove(*this); }

TriggerObject* TutorialTextObject::GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }

FlexProp TutorialTextObject::GetFlexProp() const { return ScriptProps(m_pBSObject); }

void T::Action_DisplayTutorial(Context& c, const IEvent&, const Transition&) {
  const FlexProp prop = static_cast<T&>(c).GetFlexProp();
  // The properties are read as signed ints and passed on as unsigned ids with the same bits, so a
  // stored -1 arrives as 0xffffffff.
  TutorialTextManager::GetSingleton()->ShowTutorialMessage(
      uint32_t(prop.GetInt(int(kTextPage1))), uint32_t(prop.GetInt(int(kTitle))), uint32_t(prop.GetInt(int(kIcon))),
      TutorialTextManager::TUTORIAL_SHOW_ONCE);
}

void T::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// This guard and Guard_IsWaitingForProximity read the same property and give opposite answers, so
// exactly one trigger works per object. With the property true, a player walking in shows nothing
// and the object stays active until kActivate comes; with it false, kActivate is the one ignored.
bool T::Guard_IsWaitingForMessage(Context& c, const IEvent&, const Transition&) {
  return static_cast<T&>(c).GetFlexProp().GetBool(int(kWaitForMessage));
}

bool T::Guard_IsWaitingForProximity(Context& c, const IEvent&, const Transition&) {
  return !static_cast<T&>(c).GetFlexProp().GetBool(int(kWaitForMessage));
}

bool CreateTutorialText(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<TutorialTextObject>(object, classKey, msg, data);
}

// ---- RevivePointScript

const R::Transition R::s_transitions_InactiveState[] = {
    {kLevelStartMessage, nullptr, &s_state_InactiveState, R::Action_Setup, nullptr},
    {kPlayerEnter, R::Guard_PlayerEnterActivates, &s_state_ActiveState, nullptr, nullptr},
    {kStart, nullptr, &s_state_ActiveState, nullptr, nullptr},
    {kActivate, nullptr, &s_state_ActiveState, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_PermanentlyDeactivatedState, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const R::Transition R::s_transitions_ActiveState[] = {
    {kDeactivate, nullptr, &s_state_InactiveState, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_PermanentlyDeactivatedState, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const R::State R::s_state_InactiveState = {"InactiveState", nullptr, s_transitions_InactiveState,
                                           nullptr,         nullptr, nullptr};
const R::State R::s_state_ActiveState = {
    "ActiveState", nullptr, s_transitions_ActiveState, R::Action_ActiveStateEnter, R::Action_ActiveStateExit, nullptr};
const R::State R::s_state_PermanentlyDeactivatedState = {
    "PermanentlyDeactivatedState", nullptr, nullptr, nullptr, nullptr, nullptr};

RevivePointScript::RevivePointScript(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_InactiveState);
  EventReceivers::Add(*this);
}

RevivePointScript::~RevivePointScript() { EventReceivers::Remove(*this); }

TriggerObject* RevivePointScript::GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }

FlexProp RevivePointScript::GetFlexProp() const { return ScriptProps(m_pBSObject); }

// A point marked to start active sends itself kStart, so it takes the same row as a start from
// outside. This happens inside the handling of the level start event, so the machine is entered a
// second time before the first call returns.
void R::Action_Setup(Context& c, const IEvent&, const Transition&) {
  R& self = static_cast<R&>(c);
  if (!self.GetFlexProp().GetBool(int(ScriptKey::kStartActive))) return;
  static SimpleEvent s_start(kStart);
  self.HandleEventOrMessage(s_start);
}

void R::Action_ActiveStateEnter(Context& c, const IEvent&, const Transition&) {
  R& self = static_cast<R&>(c);
  CVector3 at(0.0f, 0.0f, 0.0f);
  self.GetFlexProp().GetPosition(at);
  // The player is looked up only on entry. If there is none, the handle stays 0, and since
  // ActiveState has no row for kStart or kActivate, the point must be deactivated and activated
  // again to register.
  Player* player = FirstPlayer();
  self.m_handle = player ? player->AddRevivePoint(at) : 0;
}

// Runs for kDeactivate and kDisablePermanently alike, so a permanent shutdown also takes the point
// down. A handle of 0 means nothing was registered, and the removal is skipped.
void R::Action_ActiveStateExit(Context& c, const IEvent&, const Transition&) {
  R& self = static_cast<R&>(c);
  Player* player = FirstPlayer();
  if (player && self.m_handle != 0) player->GetReviveManager().RemoveRevivePoint(self.m_handle);
  // The point is gone: a later exit must not take down another point under the same handle.
  self.m_handle = 0;
}

void R::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// Only walking in depends on this property; kStart and kActivate switch the point on without a
// guard.
bool R::Guard_PlayerEnterActivates(Context& c, const IEvent&, const Transition&) {
  return static_cast<R&>(c).GetFlexProp().GetBool(int(kPlayerEnterActivates));
}

bool CreateRevivePoint(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<RevivePointScript>(object, classKey, msg, data);
}

// Reading both records ties them to a caller, and each matching key adds 1 to the sum.
int TutorialTextObject_ReferenceClasses() {
  return (s_TutorialTextObjectConstructor.m_crc == kTutorialTextClass ? 1 : 0) +
         (s_RevivePointConstructor.m_crc == kRevivePointClass ? 1 : 0);
}
