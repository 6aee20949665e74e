// Holds only what the soldier's brain and its fire control need so far.
#include "ai/targetingsystem.h"

#include "ai/calllog.h"

void TargetingSystem::Init(int team, float range, ITargetableObject* self, AI::IAIObject* agent) {
  m_team = team;
  m_fRange = range;
  m_pSelf = self;
  m_pAgent = agent;
}

void TargetingSystem::Update(float /*seconds*/) { AI::CallLog::Record("TargetingSystem::Update"); }

void TargetingSystem::SetCurrentTarget(TargetableObject* target, float score, bool locked) {
  m_current.Set(target);
  m_currentScore = score;
  m_bLocked = locked;
}

void TargetingSystem::RemoveTarget(TargetableObject* target) {
  if (!target) return;
  if (m_current.Get() == target) m_current.Reset();
  if (m_lastComputed.Get() == target) m_lastComputed.Reset();
}
