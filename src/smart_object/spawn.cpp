/*
 * Runs a small state machine that turns a level object into a smart-object instance. The class
 * callback creates a spawner for the object; event 1 takes it from Inactive to Ready, where its
 * own start event or an activate message runs Action_Spawn and leads to Empty. The settings are
 * read through the object's trigger, so without a trigger nothing spawns. Empty has no
 * transitions, which limits a spawner to one attempt.
 */
#include "smart_object/spawn_local.h"

#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "scene/scene.h"
#include "scene/simnodefactory.h"
#include "smart_object/instance.h"

using LSM = LeanStateMachine;

const LSM::Transition SpawnSmartObject::s_transitions_Inactive[] = {
    {1, nullptr, &s_state_Ready, Action_TestStartActiveFlag, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Action_Spawn returns nothing, so it cannot hold the machine in Ready: an attempt that fails, for
// example for want of a template name, is not repeated.
const LSM::Transition SpawnSmartObject::s_transitions_Ready[] = {
    {kEventStart, nullptr, &s_state_Empty, Action_Spawn, nullptr},
    {kEventActivate, nullptr, &s_state_Empty, Action_Spawn, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const LSM::State SpawnSmartObject::s_state_Inactive = {"Inactive",       nullptr,          s_transitions_Inactive,
                                                       Action_DoNothing, Action_DoNothing, nullptr};
const LSM::State SpawnSmartObject::s_state_Ready = {"Ready",          nullptr,          s_transitions_Ready,
                                                    Action_DoNothing, Action_DoNothing, nullptr};
const LSM::State SpawnSmartObject::s_state_Empty = {"Empty", nullptr, nullptr, Action_DoNothing, nullptr, nullptr};

SpawnSmartObject::SpawnSmartObject(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Inactive);
  // Joins the receivers last, so that an event delivered from there finds the machine with its
  // context and first state set.
  EventReceivers::Add(*this);
}

// Without this the receivers would keep a pointer to a deleted spawner.
SpawnSmartObject::~SpawnSmartObject() { EventReceivers::Remove(*this); }

TriggerObject* SpawnSmartObject::GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }

const char* SpawnSmartObject::GetName() const {
  TriggerObject* trigger = GetTrigger();
  return trigger ? trigger->GetName() : "";
}

const FlexProp* SpawnSmartObject::GetFlexProp() const {
  TriggerObject* trigger = GetTrigger();
  return trigger ? &trigger->GetFlexProp() : nullptr;
}

void SpawnSmartObject::Action_DoNothing(LSM::IContext&, const IEvent&, const LSM::Transition&) {}

void SpawnSmartObject::Action_TestStartActiveFlag(LSM::IContext& context, const IEvent&, const LSM::Transition&) {
  auto& self = static_cast<SpawnSmartObject&>(context);
  const FlexProp* props = self.GetFlexProp();
  if (!props || !props->GetBool(int(kPropStartActive))) return;
  // Among the states here only Ready lists this event. It is built from nothing but its id, so one
  // static object serves all spawners.
  static SimpleEvent s_start(kEventStart);
  self.HandleEventOrMessage(s_start);
}

void SpawnSmartObject::Action_Spawn(LSM::IContext& context, const IEvent&, const LSM::Transition&) {
  auto& self = static_cast<SpawnSmartObject&>(context);
  const FlexProp* props = self.GetFlexProp();
  const char* name = props ? props->GetString(int(kPropTemplate)) : nullptr;
  if (!name || !name[0]) return;
  const uint32_t id = GetBaseNameCRC(name);
  SceneNode* node = CSimNodeFactory::CreateSimNode(kClassId, id);
  auto* instance = dynamic_cast<SmartObject::Instance*>(node);
  // Catches both a null node and a node of another type, before the scene is touched.
  if (!instance) return;
  CScene::Add(*instance);
  // The spawner is handed over before Initialize, so the instance already knows it while setting
  // itself up.
  instance->SetSpawnObject(self);
  instance->Initialize(id, nullptr, -1);
  SysPrintMsg("SpawnSmartObject: %s spawned its instance of \"%s\"\n", self.GetName(), name);
}

bool SpawnSmartObjectLifeManager(BSObject* object, uint32_t /*classId*/, BSObjectCallbackMsg message, void*) {
  if (!object || !object->m_pStateMachines) return true;
  if (message == BSOBJECT_CREATE) {
    auto* spawner = new SpawnSmartObject(object);
    // A spawner that the object did not accept would have no owner, so it is deleted at once.
    if (!object->m_pStateMachines->AddStateMachineRef(*spawner)) delete spawner;
  } else if (message == BSOBJECT_DESTROY) {
    // Relies on the spawner being the object's state machine 0. Its destructor also takes it off
    // the receivers.
    delete static_cast<SpawnSmartObject*>(object->m_pStateMachines->GetStateMachine(0));
  }
  return true;
}
