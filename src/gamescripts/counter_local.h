#pragma once
// The level designer's counter: "Increment" and "Decrement" messages move a count, and when the
// count reaches the target (from either side) it sends its messages and starts again from 0, or
// completes unless it repeats. It also tells mission objectives its target (their number of
// sub-objectives) and shows its prompt on the HUD while the count is short of the target.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

class Counter : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Property keys.
  static constexpr uint32_t kTargetCount = 0x52b9821b;
  static constexpr uint32_t kPrompt = 0x6543690e;  // a string-table entry's name
  static constexpr uint32_t kRepeat = 0xaffbb6f6;
  static constexpr uint32_t kOnTargetReached = 0x8c0360fb;
  static constexpr uint32_t kTargetReachedGroups = 0xe3eb9ccd;
  // Messages.
  static constexpr uint32_t kIncrement = 0xa9d0350f;
  static constexpr uint32_t kDecrement = 0x7e6ed1a8;
  static constexpr uint32_t kCounterTargetRequest = 0x6b32e8cd;
  static constexpr uint32_t kCounterTarget = 0xab1cf481;  // data: the signed 32-bit target
  static constexpr uint32_t kCounterIncrement = 0xa26181f2;

  // Starts Inactive, filed with the event receivers, and tells its groups its target once.
  explicit Counter(BSObject* object);

  void Reset();
  void Setup();
  void Increment();
  void Decrement();
  // CounterTarget to each group of its Group list, one message per group.
  void CounterRequest();
  // True when the count equals the target: the messages go, the count restarts at 0 and a
  // counter that does not repeat completes. Otherwise the prompt shows.
  bool CheckIfReachedTarget();
  // The prompt's string-table text as a message of the active HUD; nothing without an entry or
  // a HUD.
  void ShowPrompt();

  int32_t GetCount() const { return m_count; }
  int32_t GetTarget() const { return m_target; }

  static const State s_state_Inactive, s_state_Active, s_state_Complete;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static Counter& Self(Context& c) { return static_cast<Counter&>(c); }
  void Feed(uint32_t id);

  static void DoSetup(Context& c, const IEvent& e, const Transition& t);
  static void DoIncrement(Context& c, const IEvent& e, const Transition& t);
  static void DoDecrement(Context& c, const IEvent& e, const Transition& t);
  static void DoCounterRequest(Context& c, const IEvent& e, const Transition& t);
  static void DoLevelStart(Context& c, const IEvent& e, const Transition& t);

  int32_t m_count = 0;
  int32_t m_target = 0;
  int32_t m_repeating = 0;
  const char* m_prompt = nullptr;
};

// Create callback of "Counter": message 0 makes and files the counter, 1 deletes it. Always true.
bool CounterLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int Counter_ReferenceClass();
