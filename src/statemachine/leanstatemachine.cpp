/*
 * Drives hierarchical state machines from tables of states and transitions, and builds such tables
 * at run time. An event is matched against the starting state's records and then those of its
 * ancestors; a record that is legal and whose guard agrees goes to DoTransition, which runs the
 * exit, enter and transition actions. The run-time variant owns its states, and each of those owns
 * its transition array and name.
 */
#include "statemachine/leanstatemachine.h"

#include <cstring>

#include "corelib/sysprint.h"
#include "system/alloc.h"

int g_bTestStateMachineIntegrity = 0;

LeanStateMachine::~LeanStateMachine() {
  m_state = nullptr;
  m_context = nullptr;
}

// Only switches the pointer; no enter or exit action runs here. DoTransition adds those around the
// call.
void LeanStateMachine::SetState(const State* state) {
  m_state = state;
  // Only a development check: nothing acts on the result.
  if (state && g_bTestStateMachineIntegrity) (void)IsStateValid(*state);
}

const char* LeanStateMachine::GetStateName() const { return m_state ? m_state->name : ""; }

// Dereferences the context, so callers check m_context first. A null action is simply skipped.
void LeanStateMachine::Run(Action action, const IEvent& event, const Transition& transition) {
  if (action) action(*m_context, event, transition);
}

// Every matching record of the state current on entry and of each of its ancestors is tried,
// even after one has fired: tables rely on an unguarded record (say, a self-transition that
// books something) being followed by a guarded one for the same event. Each is tested against
// the state that is current by then.
void LeanStateMachine::HandleEventOrMessage(IEvent& event) {
  uint32_t id = event.GetUID();
  const State* start = m_state;
  if (!start) return;
  // The walk follows the parents of the starting state, even when a transition has moved m_state
  // elsewhere. An event id of 0 ends a table, so no record can react to id 0.
  for (const State* level = start; level; level = level->parent) {
    if (!level->transitions) continue;
    for (const Transition* t = level->transitions; t->eventId != 0; ++t) {
      if (t->eventId != id || !t->target) continue;
      if (!m_state || !IsTransitionLegal(*m_state, *t->target)) continue;
      // A guard needs a context to run. Without one, guarded records are skipped, while unguarded
      // ones still change the state but run no actions.
      if (!m_context && t->guard) continue;
      if (t->guard && !IsTransitionEnabled(*t, event, *m_context)) continue;
      DoTransition(*t, event);
    }
  }
}

// The target must be at the top level, or its parent must be the current state or one of its
// ancestors. From A1 under A, the sibling A2 and the top-level B are legal, but B1 under B is not:
// B has to be entered first.
bool LeanStateMachine::IsTransitionLegal(const State& current, const State& target) {
  if (!target.parent) return true;
  for (const State* s = &current; s; s = s->parent)
    if (target.parent == s) return true;
  return false;
}

bool LeanStateMachine::IsTransitionEnabled(const Transition& transition, const IEvent& event, IContext& context) {
  return !transition.guard || transition.guard(context, event, transition);
}

void LeanStateMachine::DoTransition(const Transition& transition, const IEvent& event) {
  const State* target = transition.target;
  if (!target) return;
  // A self-transition runs only the transition's action, with neither exit nor enter.
  if (target == m_state) {
    if (m_context) Run(transition.action, event, transition);
    return;
  }
  // Going down to a direct child exits nothing, since the parent stays active around it.
  if (m_state && target->parent != m_state) {
    // Leave states up to the one that shares the target's parent; the state being left is
    // current while its exit action runs. A target whose parent is no ancestor of the
    // current state would walk off the top: stop there.
    while (m_state && m_state->parent != target->parent) {
      if (m_context) Run(m_state->exit, event, transition);
      m_state = m_state->parent;
    }
    // Exits the state on the target's own level. From A1 under A to the top-level B, the loop
    // exits A1 and this line exits A. If the target is A itself, A is exited here and entered
    // again below.
    if (m_state && m_context) Run(m_state->exit, event, transition);
  }
  SetState(target);
  if (!m_context) return;
  Run(target->enter, event, transition);
  Run(transition.action, event, transition);
}

bool LeanStateMachine::IsStateValid(const State& state) {
  const State* slow = &state;
  const State* fast = &state;
  // Looks for a loop in the parent chain with two pointers, one moving twice as fast. If A and B
  // are each other's parent, they meet at A on the second round.
  while (fast && fast->parent) {
    slow = slow->parent;
    fast = fast->parent->parent;
    if (slow == fast) return false;
  }
  if (!state.transitions) return true;
  // Two records for the same event with the same guard, or both without one, make the table
  // invalid.
  for (const Transition* later = state.transitions; later->eventId != 0; ++later)
    for (const Transition* earlier = state.transitions; earlier != later; ++earlier)
      if (earlier->eventId == later->eventId && earlier->guard == later->guard) return false;
  return true;
}

// Run-time machines.

DynamicLeanStateMachine::State::State(const char* name, LeanStateMachine::State* parent, Action enter, Action exit,
                                      void* userData)
    : LeanStateMachine::State{m_nameStorage, parent, nullptr, enter, exit, userData} {
  // The base part already points to this buffer. Clearing it first supplies the terminator when
  // strncpy fills all the other bytes, and leaves an empty name for null.
  std::memset(m_nameStorage, 0, sizeof m_nameStorage);
  if (name) std::strncpy(m_nameStorage, name, kNameSize - 1);
}

DynamicLeanStateMachine::State::~State() { FreeTransitions(); }

void DynamicLeanStateMachine::State::FreeTransitions() {
  ZNK_free(m_records);
  m_records = nullptr;
  transitions = nullptr;
  m_numTransitions = 0;
}

bool DynamicLeanStateMachine::State::CreateTransitionArray(int n) {
  // The old records go first, so a failed call leaves the state without transitions.
  FreeTransitions();
  if (n < 0) {
    SysPrintMsg("DynamicLeanStateMachine: state %s asked for %d transitions\n", m_nameStorage, n);
    return false;
  }
  m_records = static_cast<Transition*>(ZNK_alloc(ZNK_LABEL, sizeof(Transition) * (size_t(n) + 1), ZNK_ALLOC_STD));
  if (!m_records) {
    SysPrintMsg("DynamicLeanStateMachine: no memory for %d transitions of state %s\n", n, m_nameStorage);
    return false;
  }
  // Zero-filled: record n is the terminator.
  m_numTransitions = n;
  transitions = m_records;
  return true;
}

void DynamicLeanStateMachine::State::SetTransition(int index, uint32_t eventId, LeanStateMachine::State* target,
                                                   Action action, void* userData) {
  // Index n is refused too, which protects the terminator. Fill records from 0 upwards: the event
  // walk stops at the first one with id 0.
  if (index < 0 || index >= m_numTransitions) {
    SysPrintMsg("DynamicLeanStateMachine: state %s has no transition %d\n", m_nameStorage, index);
    return;
  }
  m_records[index] = Transition{eventId, nullptr, target, action, userData};
}

DynamicLeanStateMachine::~DynamicLeanStateMachine() { FreeStates(); }

void DynamicLeanStateMachine::FreeStates() {
  // Drops the current state before the states are deleted, so m_state never points to a freed one.
  // No exit action runs.
  SetState(nullptr);
  for (int i = 0; i < m_numStates; ++i) delete m_states[i];
  ZNK_free(m_states);
  m_states = nullptr;
  m_numStates = 0;
}

bool DynamicLeanStateMachine::CreateStateArray(int n) {
  FreeStates();
  if (n < 0) {
    SysPrintMsg("DynamicLeanStateMachine: asked for %d states\n", n);
    return false;
  }
  m_states = static_cast<State**>(ZNK_alloc(ZNK_LABEL, sizeof(State*) * (size_t(n) + 1), ZNK_ALLOC_STD));
  if (!m_states) {
    SysPrintMsg("DynamicLeanStateMachine: no memory for %d states\n", n);
    return false;
  }
  m_numStates = n;
  return true;
}

// Takes ownership in every case: a state for a bad index is deleted, and so is a different state
// already in the slot.
void DynamicLeanStateMachine::AddState(int index, State* state) {
  if (index < 0 || index >= m_numStates) {
    SysPrintMsg("DynamicLeanStateMachine: no slot %d for state %s\n", index, state ? state->name : "(null)");
    delete state;
    return;
  }
  if (m_states[index] != state) delete m_states[index];
  m_states[index] = state;
}

DynamicLeanStateMachine::State* DynamicLeanStateMachine::GetStateAt(int index) const {
  return (index >= 0 && index < m_numStates) ? m_states[index] : nullptr;
}
