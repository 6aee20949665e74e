#pragma once
// Sent by a soldier's brain as the soldier starts dying.

#include <cstdint>

#include "statemachine/event.h"

namespace AI {

class IAIObject;
namespace Life {
class Health;
}

class NpcDiedEvent : public IEvent {
 public:
  static constexpr uint32_t kEventId = 0x5dcdd460;
  NpcDiedEvent() = default;
  NpcDiedEvent(IAIObject* agent, Life::Health* health) : m_pAgent(agent), m_pHealth(health) {}
  uint32_t GetUID() const override { return kEventId; }
  IAIObject* m_pAgent = nullptr;
  Life::Health* m_pHealth = nullptr;
};

}  // namespace AI
