// Holds only what the soldier's brain needs so far.
#include "ai/aiactionlist.h"

#include "ai/aiaction.h"
#include "ai/calllog.h"
#include "corelib/sysprint.h"

bool AIActionList::AddAction(AIAction* action) {
  if (!action) return false;
  if (int(m_actions.size()) >= kMaxActions) {
    SysPrintMsg("AIActionList: more than %d actions; action dropped\n", kMaxActions);
    delete action;
    return false;
  }
  m_actions.push_back({action, false});
  return true;
}

void AIActionList::ClearActionList() {
  ++m_numClears;
  std::deque<Entry> actions;
  actions.swap(m_actions);
  for (Entry& e : actions) delete e.action;
}

void AIActionList::RemoveCompletedActions() {
  AI::CallLog::Record("AIActionList::RemoveCompletedActions");
  while (!m_actions.empty() && m_actions.front().finished) {
    delete m_actions.front().action;
    m_actions.pop_front();
  }
}

void AIActionList::RunAction(float frames, AI::IAIObject* agent) {
  AI::CallLog::Record("AIActionList::RunAction");
  if (m_actions.empty() || m_actions.front().finished) return;
  const unsigned clears = m_numClears;
  AIAction* action = m_actions.front().action;
  const int goesOn = action->Run(frames, agent);
  // An action that interrupts its agent is gone with the list.
  if (clears != m_numClears) return;
  action->SetHasRun();
  if (!goesOn) m_actions.front().finished = true;
}

unsigned AIActionList::GetProtocolFromCurrentAction() const {
  return m_actions.empty() ? 0u : m_actions.front().action->GetProtocol();
}
