// Holds only what the soldier's brain and its fire control need so far: the target last chosen
// and the current target; the choice itself is not built, its update is noted in the AI's call log.
#pragma once

#include "ai/targetableobject.h"
#include "ai_script/weakptr.h"

namespace AI {
class IAIObject;
}

// A soldier's choice of target.
class TargetingSystem {
 public:
  void Init(int team, float range, ITargetableObject* self, AI::IAIObject* agent);
  void Update(float seconds);
  TargetableObject* GetLastComputedTarget() const { return m_lastComputed.Get(); }
  void SetLastComputedTarget(TargetableObject* target) { m_lastComputed.Set(target); }
  TargetableObject* GetCurrentTarget() const { return m_current.Get(); }
  float GetCurrentTargetScore() const { return m_currentScore; }
  // `locked` keeps the target against the next choices.
  void SetCurrentTarget(TargetableObject* target, float score, bool locked);
  // Target groups are not built yet: every target's group matches.
  bool DoesTargetGroupMatch(const TargetableObject* /*target*/) const { return true; }
  // Forgets the target wherever it is held; null does nothing.
  void RemoveTarget(TargetableObject* target);

  int m_team = 0;
  float m_fRange = 0.0f;
  ITargetableObject* m_pSelf = nullptr;
  AI::IAIObject* m_pAgent = nullptr;
  bool m_bLocked = false;

 private:
  WeakPtr<TargetableObject> m_lastComputed;
  WeakPtr<TargetableObject> m_current;
  float m_currentScore = 0.0f;
};
