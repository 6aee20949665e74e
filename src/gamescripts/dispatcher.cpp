/*
 * Relays messages through a two-state machine that is assembled at run time, because the ids it
 * reacts to come from the object's properties. The constructor builds the states and their
 * transitions and then enters Inactive; a start or activate message leads to Active, where a
 * listed id runs Dispatch. Active's transitions all lead back to itself, so there is no return to
 * Inactive.
 */
#include "gamescripts/dispatcher_local.h"

#include <new>

#include "ai_script/bsmessage.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"

namespace {

constexpr uint32_t kDispatcherClass = 0x4c80697c;
const BSObjectClassInfo s_dispatcherClass(kDispatcherClass, DispatcherLifeManager, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using DynState = DynamicLeanStateMachine::State;

// Slots in the machine's state array; kNumStates is its size and has to stay last.
enum { kInactive, kActive, kNumStates };

}  // namespace

Dispatcher::Dispatcher(BSObject* object) : LSMContextBase(object, nullptr) { BuildMachine(); }

void Dispatcher::BuildMachine() {
  if (!m_machine.CreateStateArray(kNumStates)) return;
  auto* inactive = new (std::nothrow) DynState("Inactive", nullptr, nullptr, nullptr, nullptr);
  auto* active = new (std::nothrow) DynState("Active", nullptr, nullptr, nullptr, nullptr);
  m_machine.AddState(kInactive, inactive);
  m_machine.AddState(kActive, active);
  if (!inactive || !active) return;

  if (inactive->CreateTransitionArray(3)) {
    inactive->SetTransition(0, kStart, active, nullptr, nullptr);
    inactive->SetTransition(1, kLevelStart, inactive, DoLevelStart, nullptr);
    inactive->SetTransition(2, kActivate, active, nullptr, nullptr);
  }
  const FlexPropList* on = ScriptProps(m_pBSObject).GetList(int(kDispatchOn));
  int ids = 0;
  // Counted first because the array is created at its final size. A list of 7, 0, 9 gives two
  // transitions, in slots 0 and 1; next moves on only for ids that are used.
  for (int i = 0; i < on->GetCount(); ++i) ids += on->Get(i) != 0;
  if (active->CreateTransitionArray(ids)) {
    int next = 0;
    for (int i = 0; i < on->GetCount(); ++i)
      if (on->Get(i) != 0) active->SetTransition(next++, on->Get(i), active, DoDispatch, nullptr);
  }
  m_machine.SetState(inactive);
}

void Dispatcher::Dispatch() {
  if (!m_pBSObject) return;
  const FlexProp prop = ScriptProps(m_pBSObject);
  BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(kDispatchMessages)), prop.GetList(int(kDispatchGroups)));
}

void Dispatcher::DoDispatch(Context& c, const IEvent&, const Transition&) { Self(c).Dispatch(); }

void Dispatcher::DoLevelStart(Context& c, const IEvent&, const Transition&) {
  Dispatcher& self = Self(c);
  if (!ScriptProps(self.m_pBSObject).GetBool(int(ScriptKey::kStartActive))) return;
  // Goes through the same kStart transition that a start message from outside would take.
  SimpleEvent start(kStart);
  self.HandleEventOrMessage(start);
}

bool DispatcherLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<Dispatcher>(object, classKey, msg, data);
}

int Dispatcher_ReferenceClass() { return s_dispatcherClass.m_crc == kDispatcherClass ? 1 : 0; }
