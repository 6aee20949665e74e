/*
 * Holds tactics in priority order and runs the search that lets the first willing one act, undoing
 * timer changes left by those that declined.
 */
#include "ai/tacticslist.h"

#include "ai/aiobject.h"
#include "ai/timercontroller_local.h"

void TacticsList::AddTactic(ITactic* tactic) {
  if (m_count < kMaxTactics) m_tactics[m_count++] = tactic;
}

void TacticsList::ClearTactics() {
  for (ITactic*& tactic : m_tactics) tactic = nullptr;
  m_count = 0;
}

ITactic* TacticsList::SearchTactic(AI::IAIObject* agent) {
  if (!agent) return nullptr;
  AI::TimerController* timers = agent->GetTimerController();
  const AI::TIMER_TACTIC_ID owner = timers ? timers->GetOwner() : 0;
  if (timers) timers->Save();
  const bool fullDetail = agent->GetAILOD() == AI::IAIObject::AI_LOD_FULL;
  for (int i = 0; i < m_count; ++i) {
    ITactic* tactic = m_tactics[i];
    if (!tactic) continue;
    const int accepted = fullDetail ? tactic->Eval(agent) : tactic->EvalLowResolution(agent);
    if (accepted) return tactic;
    // The single Save before the loop serves each Restore. A change of owner is the sign that the
    // declining tactic took the timers over; an accepting tactic keeps its changes.
    if (timers && timers->GetOwner() != owner) timers->Restore();
  }
  return nullptr;
}
