// Holds only what the smart objects and the player need so far.
#include "ai/targetableobject.h"

#include <algorithm>

namespace {
std::vector<TargetableObject*>& Targets() {
  static std::vector<TargetableObject*> targets;
  return targets;
}
}  // namespace

TargetableObject::TargetableObject(bool registerTarget) : m_registered(registerTarget) {
  if (m_registered) Targets().push_back(this);
}

TargetableObject::~TargetableObject() {
  if (m_registered) {
    auto& targets = Targets();
    targets.erase(std::remove(targets.begin(), targets.end(), this), targets.end());
  }
  NotifyObservers(SUBJECT_DESTROYED);
}

void TargetableObject::DisableTarget() {
  if (!m_enabled) return;
  m_enabled = false;
  if (m_registered) {
    auto& targets = Targets();
    targets.erase(std::remove(targets.begin(), targets.end(), this), targets.end());
    m_registered = false;
  }
  NotifyObservers(SUBJECT_DESTROYED);
}

float TargetableObject::GetDistance(const TargetableObject& other) const {
  CVector3 a, b;
  GetPosition(a);
  other.GetPosition(b);
  return a.Distance(b);
}

const std::vector<TargetableObject*>& TargetableObject::GetTargets() { return Targets(); }
