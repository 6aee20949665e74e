#pragma once
// Ends the level, as a success or a failure, when the player walks into its volume or when an
// "EndLevel" message reaches it: the level flow then closes the level.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

class EndLevelTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  static constexpr uint32_t kStartInactive = 0x45569aed;
  static constexpr uint32_t kSuccess = 0xbf0639c6;
  static constexpr uint32_t kDisplayPrompt = 0x5d55d58c;
  static constexpr uint32_t kEndLevel = 0xd1ba7d1e;  // "EndLevel"

  // Waits at once unless it starts inactive.
  explicit EndLevelTrigger(BSObject* object);

  // Sets the level-success flag from `Success` and marks the level finished.
  void OnEnterEndLevel();

  static const State s_state_AllStates, s_state_Inactive, s_state_Wait, s_state_EndLevel, s_state_Complete;
  static const Transition s_transitions_AllStates[], s_transitions_Inactive[], s_transitions_Wait[];

 private:
  static void Action_EndLevel(Context& c, const IEvent& e, const Transition& t);
};

bool EndLevelTriggerCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int EndLevelTrigger_ReferenceClass();
