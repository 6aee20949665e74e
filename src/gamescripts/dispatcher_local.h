#pragma once
// The level designer's relay: once active, any message of its DispatchOn list makes it send its
// DispatchMessages to its DispatchGroups. Its machine is built from those properties.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

class Dispatcher : public LSMContextBase<DynamicLeanStateMachine> {
 public:
  // Property keys.
  static constexpr uint32_t kDispatchOn = 0xca878b73;
  static constexpr uint32_t kDispatchMessages = 0x697377ce;
  static constexpr uint32_t kDispatchGroups = 0x01ea1752;

  // Builds "Inactive" and "Active" and starts Inactive, filed with the event receivers. Ids of
  // 0 in DispatchOn are left out (0 ends a transition table).
  explicit Dispatcher(BSObject* object);

  void Dispatch();

 private:
  using Context = LeanStateMachine::IContext;
  using Transition = LeanStateMachine::Transition;
  static Dispatcher& Self(Context& c) { return static_cast<Dispatcher&>(c); }
  void BuildMachine();

  static void DoDispatch(Context& c, const IEvent& e, const Transition& t);
  static void DoLevelStart(Context& c, const IEvent& e, const Transition& t);
};

// Create callback of "Dispatcher": message 0 makes and files the dispatcher, 1 deletes it.
// Always true.
bool DispatcherLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int Dispatcher_ReferenceClass();
