/*
 * Runs an agent's actions one at a time from slot 0 of a packed array, each slot heading a singly
 * linked chain. The delicate part is deletion during a run: an action's Run may interrupt the
 * agent and clear the list, which frees the very action that is executing. m_numClears exposes
 * this, so RunAction and RunChain compare it after each Run before they touch an action again.
 */
#include "ai/aiactionlist.h"

#include "ai/aiaction.h"
#include "corelib/sysprint.h"

bool AIActionList::AddAction(AIAction* action) {
  if (!action) return false;
  if (m_count >= kMaxActions) {
    SysPrintMsg("AIActionList: already %d actions queued; action 0x%08x dropped\n", kMaxActions, action->GetType());
    delete action;
    return false;
  }
  m_actions[m_count++] = action;
  return true;
}

bool AIActionList::AddLinkedAction(AIAction* action) {
  if (!action) return false;
  if (m_count == 0) {
    SysPrintMsg("AIActionList: no queued action to link action 0x%08x to; dropped\n", action->GetType());
    delete action;
    return false;
  }
  AIAction* last = m_actions[m_count - 1];
  while (last->GetLink()) last = last->GetLink();
  last->SetLink(action);
  return true;
}

void AIActionList::RemoveTopAction() {
  if (m_count == 0) return;
  AIAction* top = m_actions[0];
  for (int i = 1; i < m_count; ++i) m_actions[i - 1] = m_actions[i];
  m_actions[--m_count] = nullptr;
  delete top;
}

void AIActionList::ClearActionList() {
  ++m_numClears;
  // Emptied before the deletes, so that an action's destructor sees a consistent list.
  AIAction* actions[kMaxActions];
  const int count = m_count;
  for (int i = 0; i < count; ++i) {
    actions[i] = m_actions[i];
    m_actions[i] = nullptr;
  }
  m_count = 0;
  for (int i = 0; i < count; ++i) delete actions[i];
}

// m_numClears stays as it is: the top survives, so a top that calls this from its own Run remains
// valid and RunAction carries on with it.
void AIActionList::ClearActionsBehindTop() {
  if (m_count <= 1) return;
  AIAction* behind[kMaxActions];
  const int count = m_count - 1;
  for (int i = 0; i < count; ++i) {
    behind[i] = m_actions[i + 1];
    m_actions[i + 1] = nullptr;
  }
  m_count = 1;
  for (int i = 0; i < count; ++i) delete behind[i];
}

void AIActionList::RemoveCompletedActions() {
  if (m_count == 0) return;
  AIAction* top = m_actions[0];
  AIAction* previous = top;
  while (AIAction* linked = previous->GetLink()) {
    if (linked->IsBusy()) {
      previous = linked;
      continue;
    }
    // The successor is spliced in and the link cleared before the delete, because an action's
    // destructor deletes what it still links to: removing B from A-B-C would otherwise take C with
    // it.
    previous->SetLink(linked->GetLink());
    linked->SetLink(nullptr);
    delete linked;
  }
  if (!top->IsBusy()) RemoveTopAction();
}

bool AIActionList::RunChain(AIAction& top, float frames, AI::IAIObject* agent) {
  const uint32_t clears = m_numClears;
  AIAction* previous = &top;
  while (AIAction* linked = previous->GetLink()) {
    const int goesOn = linked->Run(frames, agent);
    if (clears != m_numClears) return false;
    linked->SetHasRun();
    if (goesOn) {
      previous = linked;
      continue;
    }
    previous->SetLink(linked->GetLink());
    linked->SetLink(nullptr);
    delete linked;
  }
  return true;
}

void AIActionList::RunAction(float frames, AI::IAIObject* agent) {
  if (m_count == 0) return;
  const uint32_t clears = m_numClears;
  AIAction* top = m_actions[0];
  // The answer is held back until the chain has run, so linked actions get their step even in the
  // frame the top ends.
  const int goesOn = top->Run(frames, agent);
  // An action that interrupts its agent is gone with the list.
  if (clears != m_numClears) return;
  top->SetHasRun();
  if (!RunChain(*top, frames, agent)) return;
  if (!goesOn) RemoveTopAction();
}

unsigned AIActionList::GetProtocolFromCurrentAction() const { return m_count == 0 ? 0u : m_actions[0]->GetProtocol(); }
