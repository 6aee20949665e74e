#pragma once
// The behaviour of "SmartObject" level objects: waits for the scripts' start or an "Activate"
// message, then spawns one smart-object instance from the definition its "Template" names,
// and stays behind as the instance's spawner (placement, name, groups, properties). A spawner
// spawns at most once. The instance watches its spawner and forgets it when it is destroyed.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "scene/observer.h"
#include "statemachine/leanstatemachine.h"

class FlexProp;
class TriggerObject;

class SpawnSmartObject : public IEventReceiver, public LeanStateMachine::IContext, public ISubject {
 public:
  // The level-object class: the CRC-32 of "SmartObject".
  static constexpr uint32_t kClassId = 0x0d4b7d42;
  static constexpr uint32_t kPropTemplate = 0x6e167dd5;
  static constexpr uint32_t kPropStartActive = 0x3543808e;
  static constexpr uint32_t kEventActivate = 0x4f1066fb;
  // The spawner's own start signal.
  static constexpr uint32_t kEventStart = 2;

  explicit SpawnSmartObject(BSObject* object);
  // Leaves the receivers; the instance it spawned lives on without it.
  ~SpawnSmartObject() override;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }

  // Null for an object without a trigger.
  TriggerObject* GetTrigger() const;
  // "" without a trigger.
  const char* GetName() const;
  // Null without a trigger.
  const FlexProp* GetFlexProp() const;

  static void Action_DoNothing(LeanStateMachine::IContext& context, const IEvent& event,
                               const LeanStateMachine::Transition& transition);
  static void Action_TestStartActiveFlag(LeanStateMachine::IContext& context, const IEvent& event,
                                         const LeanStateMachine::Transition& transition);
  static void Action_Spawn(LeanStateMachine::IContext& context, const IEvent& event,
                           const LeanStateMachine::Transition& transition);

  static const LeanStateMachine::State s_state_Inactive;
  static const LeanStateMachine::State s_state_Ready;
  static const LeanStateMachine::State s_state_Empty;
  static const LeanStateMachine::Transition s_transitions_Inactive[];
  static const LeanStateMachine::Transition s_transitions_Ready[];

 private:
  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
};

// The "SmartObject" class callback: message 0 makes the object's spawner, 1 deletes it.
// Always true.
bool SpawnSmartObjectLifeManager(BSObject* object, uint32_t classId, BSObjectCallbackMsg message, void* data);
