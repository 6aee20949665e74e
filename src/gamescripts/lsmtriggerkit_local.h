#pragma once
// What the lean-machine trigger families (sound triggers, screen effects, gag triggers) share:
// the cast from a machine's context to its trigger, an event handed to a receiver at once, the
// one-shot field, and the two states every family member has around its working states.

#include <cstdint>

#include "ai_script/flexprop.h"
#include "gamescripts/scriptids.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

namespace LsmTriggerKit {

template <class T>
T& Self(LeanStateMachine::IContext& c) {
  return static_cast<T&>(c);
}

inline void Dispatch(IEventReceiver& receiver, uint32_t id) {
  SimpleEvent event(id);
  receiver.HandleEventOrMessage(event);
}

inline bool IsOneShot(const FlexProp& props) { return props.GetBool(int(ScriptKey::kOneShot)); }

// "DisablePermanently" from any state leads to Complete, where nothing is handled.
extern const LeanStateMachine::State s_state_AllStates, s_state_Complete;

}  // namespace LsmTriggerKit
