#pragma once
// The events that change an agent's health: the base of damage and heal events, and the heal.

#include <cstdint>

#include "statemachine/event.h"

namespace AI::Life {

class HealthEvent : public IEvent {
 public:
  // The id is fixed by the class; a set is ignored.
  virtual void SetUID(unsigned int /*uid*/) {}
};

// Health points given back to an agent.
class HealEvent : public HealthEvent {
 public:
  static constexpr uint32_t kEventId = 0x5156ce44;
  uint32_t GetUID() const override { return kEventId; }
  void InitializeAsGenericHeal(float amount) { m_fAmount = amount; }
  float m_fAmount = 0.0f;
};

}  // namespace AI::Life
