/*
 * Runs scripted gags for two kinds of level object: a trigger that starts a gag on one configured
 * occasion, and a mesh in the scene that launches its own gag, after a delay if one is set. Both
 * are driven by static transition tables whose rows give an event, a guard, a target state and an
 * action. Gag completion and expired timers are fed back as events, so they pass through the same
 * tables as messages from outside. A started flag and the one-shot property together decide
 * whether an object ends in Done or can run again.
 */
#include "gamescripts/gagtrigger_local.h"

#include <cstring>

#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamescripts/lsmtriggerkit_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "statemachine/event.h"

namespace Gag {
namespace {

constexpr uint32_t kGagTriggerKey = 0x4660a155;
constexpr uint32_t kEffectsPackageKey = 0x65a22ce4;

const BSObjectClassInfo s_gagTriggerClass(kGagTriggerKey, CreateGagTrigger, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_effectsPackageClass(kEffectsPackageKey, CreateEffectsPackage, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using T = GagTrigger;
using P = EffectsPackage;

// The downcasts hold because each constructor gives its machine the object itself as context.
GagTrigger& Trigger(LeanStateMachine::IContext& c) { return static_cast<GagTrigger&>(c); }
EffectsPackage& Package(LeanStateMachine::IContext& c) { return static_cast<EffectsPackage&>(c); }

// The gag named by a "StartScriptedGag" message: the CRC-32 in its first data word, 0 without data.
uint32_t RequestedGag(const IEvent& event) {
  const void* data = event.GetData();
  if (!data) return 0;
  uint32_t crc;
  // Copying the bytes avoids any demand on the pointer's type or alignment; the data must be at
  // least four bytes long.
  std::memcpy(&crc, data, sizeof crc);
  return crc;
}

using LsmTriggerKit::Dispatch;

const FlexProp& PropsOf(const BSObject* object) {
  // The function returns a reference, so the empty set used for a missing level object has to
  // outlive the call.
  static const FlexProp s_none;
  return object && object->m_pTrigger ? object->m_pTrigger->GetFlexProp() : s_none;
}

}  // namespace

// ---- GagTrigger

const GagTrigger::Transition GagTrigger::s_transitions_AllStates[] = {
    {kDisablePermanently, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const GagTrigger::Transition GagTrigger::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The five guarded start rows compare the event with the trigger's one action value. For
// kDeactivate the three guards exclude each other and cover every case: a one-shot that has
// started goes to Done, otherwise a waiting trigger goes to Inactive and any other stays Active.
// kGagCompleteEvent has no row for that last case, so such a trigger just stays ready for its next
// occasion.
const GagTrigger::Transition GagTrigger::s_transitions_Active[] = {
    {kPlayerEnter, T::OnPlayerEnter, &s_state_Active, T::ActionStartGag, nullptr},
    {kNPCEnter, T::OnSoldierEnter, &s_state_Active, T::ActionStartGag, nullptr},
    {kPlayerLeave, T::OnPlayerLeave, &s_state_Active, T::ActionStartGag, nullptr},
    {kNPCLeave, T::OnSoldierLeave, &s_state_Active, T::ActionStartGag, nullptr},
    {kActivateEngine, T::OnActivated, &s_state_Active, T::ActionStartGag, nullptr},
    {kStartScriptedGag, nullptr, &s_state_Active, T::ActionStartNamedGag, nullptr},
    {kDeactivate, T::StartedOnce, &s_state_Done, T::ActionStopGag, nullptr},
    {kDeactivate, T::NotStartedOnceWaiting, &s_state_Inactive, T::ActionStopGag, nullptr},
    {kDeactivate, T::NotStartedOnceNotWaiting, &s_state_Active, T::ActionStopGag, nullptr},
    {kGagCompleteEvent, T::StartedOnce, &s_state_Done, nullptr, nullptr},
    {kGagCompleteEvent, T::NotStartedOnceWaiting, &s_state_Inactive, nullptr, nullptr},
    {kWaitTimerExpired, nullptr, &s_state_Active, T::ActionNextAction, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// A one-shot trigger gets here before its gag has begun, so the timer row must stay: without it
// the gag would stop at its first delayed action.
const GagTrigger::Transition GagTrigger::s_transitions_Done[] = {
    {kWaitTimerExpired, nullptr, &s_state_Done, T::ActionNextAction, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const GagTrigger::State GagTrigger::s_state_AllStates = {"AllStates", nullptr, s_transitions_AllStates,
                                                         nullptr,     nullptr, nullptr};
const GagTrigger::State GagTrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
const GagTrigger::State GagTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, T::EnterActive, nullptr, nullptr};
const GagTrigger::State GagTrigger::s_state_Done = {"Done", &s_state_AllStates, s_transitions_Done, nullptr, nullptr,
                                                    nullptr};
// With neither a parent nor transitions, no row leads out of this state.
const GagTrigger::State GagTrigger::s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

// The context and the first state are set before the object joins the receivers, so the first
// event finds a machine that is ready. A trigger that waits for a message begins in Inactive and
// needs kActivate.
GagTrigger::GagTrigger(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(Waits() ? &s_state_Inactive : &s_state_Active);
  EventReceivers::Add(*this);
}

// Leaves the receivers so that no event is sent to a destroyed object.
GagTrigger::~GagTrigger() { EventReceivers::Remove(*this); }

void GagTrigger::HandleEventOrMessage(IEvent& event) { m_machine.HandleEventOrMessage(event); }

const FlexProp& GagTrigger::Props() const { return PropsOf(m_pBSObject); }
bool GagTrigger::Waits() const { return Props().GetBool(int(kWaitForMessageKey)); }
bool GagTrigger::IsOneShot() const { return Props().GetBool(int(ScriptKey::kOneShot)); }
int32_t GagTrigger::Action() const { return Props().GetInt(int(kActionKey)); }

void GagTrigger::StartGag() {
  CurrentIndex() = 0;
  // Must be set before the dispatch below, because StartedOnce reads it: with 0, a waiting
  // one-shot trigger would match NotStartedOnceWaiting and head for Inactive instead of Done.
  m_started = 1;
  // A one-shot trigger is in Done before the gag's first action can send anything back.
  if (IsOneShot()) Dispatch(*this, kGagCompleteEvent);
  const char* name = Props().GetString(int(kGagNameKey));
  // A trigger without a gag name plays nothing, yet it already counts as started.
  if (name) CScriptedGag::StartGag(*this, name, 0);
}

void GagTrigger::StopGag() {
  EndGag();
  // Drops a wait still pending, which would otherwise come back as kWaitTimerExpired for a gag
  // that has ended.
  m_timer.Cancel();
}

void GagTrigger::GagComplete() { Dispatch(*this, kGagCompleteEvent); }

// Zero frames runs the next action inside this call. With 30, the timer sends kWaitTimerExpired
// after 30 frames and the row in Active or Done leads to ActionNextAction.
void GagTrigger::NextActionDelayed(float frames) {
  if (frames == 0.0f) {
    NextAction();
    return;
  }
  m_timer.Reset(frames, kWaitTimerExpired, this);
}

// Without a level object the position is the origin; GetMatrix likewise falls back to a default
// matrix.
void GagTrigger::GetPosition(CVector3& out) {
  if (m_pBSObject && m_pBSObject->m_pTrigger)
    m_pBSObject->m_pTrigger->GetPosition(out);
  else
    out = CVector3(0.0f, 0.0f, 0.0f);
}

void GagTrigger::GetMatrix(CMatrix& out) {
  if (m_pBSObject && m_pBSObject->m_pTrigger)
    m_pBSObject->m_pTrigger->GetMatrix(out);
  else
    out = CMatrix();
}

bool GagTrigger::ActionIs(Context& c, EAction action) { return Trigger(c).Action() == action; }
bool GagTrigger::OnSoldierEnter(Context& c, const IEvent&, const Transition&) { return ActionIs(c, kSoldierEnters); }
bool GagTrigger::OnSoldierLeave(Context& c, const IEvent&, const Transition&) { return ActionIs(c, kSoldierLeaves); }
bool GagTrigger::OnPlayerEnter(Context& c, const IEvent&, const Transition&) { return ActionIs(c, kPlayerEnters); }
bool GagTrigger::OnPlayerLeave(Context& c, const IEvent&, const Transition&) { return ActionIs(c, kPlayerLeaves); }
bool GagTrigger::OnActivated(Context& c, const IEvent&, const Transition&) { return ActionIs(c, kActivated); }

bool GagTrigger::StartedOnce(Context& c, const IEvent&, const Transition&) {
  const GagTrigger& self = Trigger(c);
  return self.IsOneShot() && self.m_started == 1;
}
bool GagTrigger::NotStartedOnceWaiting(Context& c, const IEvent& e, const Transition& t) {
  return !StartedOnce(c, e, t) && Trigger(c).Waits();
}
bool GagTrigger::NotStartedOnceNotWaiting(Context& c, const IEvent& e, const Transition& t) {
  return !StartedOnce(c, e, t) && !Trigger(c).Waits();
}

void GagTrigger::EnterActive(Context& c, const IEvent&, const Transition&) {
  // For a waiting trigger the activation is itself the occasion, so the gag starts on entry. One
  // that does not wait stays idle here until its configured event comes.
  if (Trigger(c).Waits()) Trigger(c).StartGag();
}
void GagTrigger::ActionStartGag(Context& c, const IEvent&, const Transition&) { Trigger(c).StartGag(); }
void GagTrigger::ActionStartNamedGag(Context& c, const IEvent& e, const Transition&) {
  // Unlike StartGag, this does not set m_started, so a gag asked for by name does not use up a
  // one-shot trigger.
  CScriptedGag::StartGag(Trigger(c), RequestedGag(e), 0);
}
void GagTrigger::ActionStopGag(Context& c, const IEvent&, const Transition&) { Trigger(c).StopGag(); }
void GagTrigger::ActionNextAction(Context& c, const IEvent&, const Transition&) {
  // The timer can expire when no gag is current any more; then there is nothing to advance.
  if (Trigger(c).GetCurrentGag()) Trigger(c).NextAction();
}

// ---- EffectsPackage

const EffectsPackage::Transition EffectsPackage::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Inactive, P::Setup, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {kStartScriptedGag, nullptr, &s_state_Active, P::ActionStartNamedGag, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// kStop and kDeactivate act alike, and the two guards are exact opposites, so one row of each pair
// matches. Completion has no action, so only a stop or a deactivation kills what was registered.
const EffectsPackage::Transition EffectsPackage::s_transitions_Active[] = {
    {kLevelStart, nullptr, &s_state_Active, P::Setup, nullptr},
    {kDelayOverEvent, nullptr, &s_state_Active, P::ActionLaunch, nullptr},
    {kStartScriptedGag, nullptr, &s_state_Active, P::ActionStartNamedGag, nullptr},
    {kGagCompleteEvent, P::StartedOnce, &s_state_Done, nullptr, nullptr},
    {kGagCompleteEvent, P::NotStartedOnce, &s_state_Inactive, nullptr, nullptr},
    {kDeactivate, P::NotStartedOnce, &s_state_Inactive, P::ActionDeactivate, nullptr},
    {kStop, P::NotStartedOnce, &s_state_Inactive, P::ActionDeactivate, nullptr},
    {kDeactivate, P::StartedOnce, &s_state_Done, P::ActionDeactivate, nullptr},
    {kStop, P::StartedOnce, &s_state_Done, P::ActionDeactivate, nullptr},
    {kWaitTimerExpired, nullptr, &s_state_Active, P::ActionNextAction, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// No row takes kActivate, kStart or a named gag, so a one-shot package is not launched again.
// Stopping still works, to clear what the gag left behind.
const EffectsPackage::Transition EffectsPackage::s_transitions_Done[] = {
    {kWaitTimerExpired, nullptr, &s_state_Done, P::ActionNextAction, nullptr},
    {kDeactivate, nullptr, &s_state_Done, P::ActionDeactivate, nullptr},
    {kStop, nullptr, &s_state_Done, P::ActionDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const EffectsPackage::State EffectsPackage::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                nullptr,    nullptr, nullptr};
const EffectsPackage::State EffectsPackage::s_state_Active = {"Active",       nullptr, s_transitions_Active,
                                                              P::EnterActive, nullptr, nullptr};
const EffectsPackage::State EffectsPackage::s_state_Done = {"Done",  nullptr, s_transitions_Done,
                                                            nullptr, nullptr, nullptr};

// The base class is built before m_pBSObject is set, so the mesh name has to come from
// PropsOf(object); Props() would read a member that has no value yet.
EffectsPackage::EffectsPackage(BSObject* object)
    : MeshActor::Instance(int(GetBaseNameCRC(PropsOf(object).GetString(int(kGagNameKey)))), MeshActor::kAddToScene),
      m_pBSObject(object) {
  CMatrix placement;
  PropsOf(object).GetMatrix(placement);
  SetTMLocalToWorld(placement);
  m_machine.SetContext(*this);
  // A package that starts active skips Inactive; as in GagTrigger, joining the receivers comes
  // last.
  m_machine.SetState(Props().GetBool(int(kStartActiveKey)) ? &s_state_Active : &s_state_Inactive);
  EventReceivers::Add(*this);
}

EffectsPackage::~EffectsPackage() { EventReceivers::Remove(*this); }

void EffectsPackage::HandleEventOrMessage(IEvent& event) { m_machine.HandleEventOrMessage(event); }

const char* EffectsPackage::GetName() const { return ScriptObjectName(m_pBSObject); }

const FlexProp& EffectsPackage::Props() const { return PropsOf(m_pBSObject); }

// The timer is left running here. A late kDelayOverEvent finds no row in Inactive or Done, and
// ActionNextAction checks that there is a current gag.
void EffectsPackage::StopGag() { EndGag(); }

void EffectsPackage::GagComplete() { Dispatch(*this, kGagCompleteEvent); }

// The index and the flag are set before Execute, since the gag may report back while it runs.
// Unlike the trigger, a one-shot package stays Active during its gag and reaches Done on
// completion or a stop.
void EffectsPackage::Launch() {
  CurrentIndex() = 0;
  m_started = 1;
  Execute();
}

void EffectsPackage::LaunchAfterDelay() {
  // The property is in seconds and the timer counts frames: a delay of 2 waits twice
  // kFramesPerSecond. Zero or a negative delay launches at once.
  const float frames = Props().GetFloat(int(kDelayKey)) * ESM::Timer::kFramesPerSecond;
  if (frames > 0.0f)
    GetTimer().Reset(frames, kDelayOverEvent, this);
  else
    Launch();
}

// Launch sets the flag, not the delay before it, so a one-shot package deactivated while still
// waiting for its first launch returns to Inactive and can be activated again.
bool EffectsPackage::StartedOnce(Context& c, const IEvent&, const Transition&) {
  const EffectsPackage& self = Package(c);
  return self.Props().GetBool(int(ScriptKey::kOneShot)) && self.m_started == 1;
}
bool EffectsPackage::NotStartedOnce(Context& c, const IEvent& e, const Transition& t) { return !StartedOnce(c, e, t); }

// At level start only a package marked to start active launches; the others wait for an
// activation, a start or a named gag.
void EffectsPackage::Setup(Context& c, const IEvent&, const Transition&) {
  if (Package(c).Props().GetBool(int(kStartActiveKey))) Package(c).LaunchAfterDelay();
}
void EffectsPackage::EnterActive(Context& c, const IEvent&, const Transition&) { Package(c).LaunchAfterDelay(); }
void EffectsPackage::ActionLaunch(Context& c, const IEvent&, const Transition&) { Package(c).Launch(); }
void EffectsPackage::ActionStartNamedGag(Context& c, const IEvent& e, const Transition&) {
  CScriptedGag::StartGag(Package(c), RequestedGag(e), 0);
}
void EffectsPackage::ActionDeactivate(Context& c, const IEvent&, const Transition&) {
  // The gag ends first, so that it cannot add anything after the registered objects have been
  // killed.
  Package(c).StopGag();
  Package(c).KillAllRegistered();
}
void EffectsPackage::ActionNextAction(Context& c, const IEvent&, const Transition&) {
  if (Package(c).GetCurrentGag()) Package(c).NextAction();
}

// ---- Create callbacks

bool CreateGagTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<GagTrigger>(object, classKey, msg, data);
}

bool CreateEffectsPackage(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<EffectsPackage>(object, classKey, msg, data);
}

}  // namespace Gag

// Gives 2, one for each record that holds its key. The reference from outside keeps the records
// linked in, although nothing else names them.
int GagTrigger_ReferenceClasses() {
  return (Gag::s_gagTriggerClass.m_crc == Gag::kGagTriggerKey ? 1 : 0) +
         (Gag::s_effectsPackageClass.m_crc == Gag::kEffectsPackageKey ? 1 : 0);
}
