/*
 * Turns loaded definitions into run-time state machines and carries the machines' events back to
 * the instance. Definition::Initialize builds a lean state for each State and then links them,
 * storing the State or Transition as user data. When a machine runs, the action functions at the
 * end read that user data back and pass it to the instance through IStateContext. Records must
 * therefore stay at their addresses while a machine can still use them.
 */
#include "smart_object/definition.h"

#include <new>

#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace SmartObject {

namespace {

template <class T>
T* ListEntry(const std::vector<T*>& list, int i) {
  return (i >= 0 && size_t(i) < list.size()) ? list[size_t(i)] : nullptr;
}

}  // namespace

// The action text is given back to the ZNK allocator, so whoever fills m_action has to allocate it
// there.
State::Transition::~Transition() { ZNK_free(m_action); }

State::LOD::~LOD() = default;

ShapeFile* State::LOD::GetTexture(int i) const { return ListEntry(m_textures, i); }

State::~State() = default;

State::Transition* State::GetTransition(int i) const { return ListEntry(m_transitionList, i); }

State::LOD* State::GetLOD(int i) const { return ListEntry(m_lodList, i); }

void State::InitializeLSMState() {
  if (m_pLSMState) return;
  // A failed allocation leaves the pointer null instead of throwing; transitions to this state are
  // then left out.
  m_pLSMState.reset(new (std::nothrow) DynamicLeanStateMachine::State("Unknown", nullptr, Action_SmartObjectStateEnter,
                                                                      Action_SmartObjectDoNothing, this));
  if (!m_pLSMState) SysPrintMsg("SmartObject: no memory for the run-time state of state %08x\n", m_id);
}

void State::InitializeLSMTransitions() {
  if (!m_pLSMState) return;
  int usable = 0;
  for (Transition* t : m_transitionList) {
    const State* target = t->GetTransitionToState();
    if (target && target->GetLSMState()) {
      ++usable;
    } else {
      SysPrintMsg("SmartObject: transition %08x of state %08x leads to no built state; left out\n", t->GetID(), m_id);
    }
  }
  // The extra slot is for the instance query. With three transitions of which one has no built
  // target, usable is 2, the array gets 3 slots, the transitions take 0 and 1 and the query takes
  // 2. The filling loop must skip by the same test as the count.
  if (!m_pLSMState->CreateTransitionArray(usable + 1)) return;
  int index = 0;
  for (Transition* t : m_transitionList) {
    const State* target = t->GetTransitionToState();
    if (!target || !target->GetLSMState()) continue;
    m_pLSMState->SetTransition(index++, t->GetEventNameCRC(), target->GetLSMState(), Action_SmartObjectTransition, t);
  }
  // The query returns to this same state, so only its action runs.
  m_pLSMState->SetTransition(index, kGetPointerEventId, m_pLSMState.get(), Action_SmartObjectGetPointer, nullptr);
}

State* Definition::GetState(int i) const { return ListEntry(m_stateList, i); }

State* Definition::GetInitialState() const {
  if (m_pInitialState) return m_pInitialState;
  return GetState(0);
}

HitPointThresholdEvent* Definition::GetHitPointThresholdEvent(int i) const { return ListEntry(m_thresholdEvents, i); }

void Definition::Initialize() {
  // Two passes, so that every target already has its run-time state.
  for (State* state : m_stateList) state->InitializeLSMState();
  for (State* state : m_stateList) state->InitializeLSMTransitions();
}

namespace {

IStateContext* StateContextOf(LeanStateMachine::IContext& context) {
  auto* sob = dynamic_cast<IStateContext*>(&context);
  if (!sob) SysPrintMsg("SmartObject: a run-time state runs on a machine whose context is no smart object\n");
  return sob;
}

}  // namespace

void Action_SmartObjectStateEnter(LeanStateMachine::IContext& context, const IEvent&,
                                  const LeanStateMachine::Transition& transition) {
  IStateContext* sob = StateContextOf(context);
  // The user data is the State that InitializeLSMState stored in the target.
  if (sob && transition.target) sob->EnteredState(static_cast<State*>(transition.target->userData));
}

void Action_SmartObjectDoNothing(LeanStateMachine::IContext&, const IEvent&, const LeanStateMachine::Transition&) {}

void Action_SmartObjectTransition(LeanStateMachine::IContext& context, const IEvent&,
                                  const LeanStateMachine::Transition& transition) {
  if (IStateContext* sob = StateContextOf(context)) {
    sob->StateTransition(static_cast<State::Transition*>(transition.userData));
  }
}

void Action_SmartObjectGetPointer(LeanStateMachine::IContext& context, const IEvent& event,
                                  const LeanStateMachine::Transition&) {
  IStateContext* sob = StateContextOf(context);
  // The query's data is a slot for the answer, lent by its sender.
  auto* slot = static_cast<Instance**>(const_cast<void*>(event.GetData()));
  // On failure the slot is left untouched, so the sender should set it to null beforehand to
  // recognise a missing answer.
  if (sob && slot) *slot = sob->GetInstance();
}

}  // namespace SmartObject
