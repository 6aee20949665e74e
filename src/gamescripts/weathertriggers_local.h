#pragma once
// Weather volumes: a player walking into one gets its weather in that player's own view, so in
// split screen each view follows the volume its player last entered. The exterior kind sets the
// open-air weather (two particle definitions, such as rain and its splashes), the interior kind
// the weather seen from inside (up to five weather nodes). Every entry applies it again.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

namespace WeatherExteriorTrigger {

class WeatherExteriorTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kPrimaryFile = 0x2dc72f83;
  static constexpr uint32_t kSecondaryFile = 0xb4ce7e39;

  // The two ids are taken from the particle files' base names once, here (empty: 0, none).
  explicit WeatherExteriorTrigger(BSObject* object);

  // Nothing without a weather manager (outside a level).
  void SetWeather(int channel);
  uint32_t GetPrimaryId() const { return m_primaryId; }
  uint32_t GetSecondaryId() const { return m_secondaryId; }

  static const State s_state_Active;
  static const Transition s_transitions_Active[];

 private:
  static void Action_PlayerEnter(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  uint32_t m_primaryId = 0;
  uint32_t m_secondaryId = 0;
};

// Create callback of "WeatherExteriorTrigger". Always true.
bool CreateWeatherExteriorTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

}  // namespace WeatherExteriorTrigger

namespace WeatherInteriorTrigger {

class WeatherInteriorTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr int kNumNodes = 5;
  // The weather nodes' names, in slot order.
  static constexpr uint32_t kNodeKeys[kNumNodes] = {0x9fb93bde, 0x06b06a64, 0x71b75af2, 0xefd3cf51, 0x98d4ffc7};

  // Each node id is the CRC-32 of its name's full text (empty: 0, none).
  explicit WeatherInteriorTrigger(BSObject* object);

  void SetWeather(int channel);
  uint32_t GetNodeId(int slot) const { return m_nodeIds[slot]; }

  static const State s_state_Active;
  static const Transition s_transitions_Active[];

 private:
  static void Action_PlayerEnter(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  uint32_t m_nodeIds[kNumNodes] = {};
};

// Create callback of "WeatherInteriorTrigger". Always true.
bool CreateWeatherInteriorTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

}  // namespace WeatherInteriorTrigger

// Keeps this file's class records in the program. Returns 2.
int WeatherTriggers_ReferenceClasses();
