#pragma once
// The common base of level-object classes that own one lean state machine: the machine's
// context and the receiver registered with EventReceivers (the machine's own receiver base is
// not registered). Its broadcast groups come from the object's trigger object.

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "statemachine/leanstatemachine.h"

template <class T>
class LSMContextBase : public LeanStateMachine::IContext, public IEventReceiver {
 public:
  // Sets up the machine around this context in `start` (no enter action runs), then registers
  // the receiver.
  LSMContextBase(BSObject* object, const LeanStateMachine::State* start) : m_pBSObject(object) {
    m_machine.SetContext(*this);
    m_machine.SetState(start);
    EventReceivers::Add(*this);
  }
  ~LSMContextBase() override { EventReceivers::Remove(*this); }

  // The object must be set.
  virtual TriggerObject* GetTrigger() const { return m_pBSObject->m_pTrigger; }
  virtual const char* GetName() const { return GetTrigger()->GetName(); }
  virtual const FlexProp& GetFlexProp() const { return GetTrigger()->GetFlexProp(); }

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }

  T& GetMachine() { return m_machine; }
  const T& GetMachine() const { return m_machine; }

 protected:
  T m_machine;
  BSObject* m_pBSObject;
};
