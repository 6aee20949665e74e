#pragma once
// A registered level-object class whose state machine follows level start, start, stop,
// "Activate" and "Deactivate" but has no effect.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

class CommandIconScript : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x2f157a14;

  // Starts Inactive, filed with the event receivers.
  explicit CommandIconScript(BSObject* object);
  ~CommandIconScript() override;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;

  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_ChangeImage(Context& c, const IEvent& e, const Transition& t);
  static void Action_RevertImage(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
};

// Create callback of the class: message 0 makes and files the object, 1 deletes it. Always true.
bool CommandIconLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int CommandIcon_ReferenceClass();
