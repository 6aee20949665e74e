// Holds only what the smart objects and the player need so far.
#include "ai/targetableobject.h"

#include <algorithm>
#include <cmath>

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

float TargetableObject::GetDistance(const TargetableObject& other) const {
  CVector3 a, b;
  GetPosition(a);
  other.GetPosition(b);
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const std::vector<TargetableObject*>& TargetableObject::GetTargets() { return Targets(); }
