#pragma once
// The common base of level-object classes that own one lean state machine: the machine's
// context and the receiver registered with EventReceivers (the machine's own receiver base is
// not registered). Its broadcast groups come from the object's trigger object.

#include <new>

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

// The class callback of a level-object class whose behaviour is one T made from the object: create
// files a new T with the object's state machines (none when there is no memory or the holder
// refuses it), destroy deletes the first one. Always true.
template <class T>
bool LSMContextCreateOrDestroy(BSObject* object, BSObjectCallbackMsg msg) {
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  if (msg == BSOBJECT_DESTROY) {
    delete machines.GetStateMachine(0);
    return true;
  }
  IEventReceiver* behaviour = new (std::nothrow) T(object);
  if (behaviour && !machines.AddStateMachineRef(*behaviour)) delete behaviour;
  return true;
}
