/*
 * Builds a script level from a written property block, tears it down again, and records broadcast
 * messages for tests to compare. The level copies the block into engine memory before loading it
 * and holds that memory until its script objects and triggers are gone. Its accessors then reach
 * the loaded objects by trigger index, and give null where a link in that chain is missing.
 */
#include "scriptlevel.h"

#include <cstring>

#include "ai_script/bsmessage.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "system/alloc.h"

namespace gamescripts_test {

RecordingBus::RecordingBus(std::vector<uint32_t> groups) : m_groups(std::move(groups)) { EventReceivers::Add(*this); }

RecordingBus::~RecordingBus() { EventReceivers::Remove(*this); }

void RecordingBus::HandleEventOrMessage(IEvent& event) {
  const BSMessageEvent* message = event.AsBSMessageEvent();
  if (!message) return;
  // Only the payload's address is kept, so a test can compare it but not count on what it points
  // to later.
  Heard h{event.GetUID(), {}, message->m_pFrom, message->m_pOther, message->GetData()};
  for (int i = 0; i < message->GetNumTargetBroadcastGroups(); ++i)
    h.groups.push_back(message->GetTargetBroadcastGroup(i));
  heard.push_back(std::move(h));
}

ScriptLevel::ScriptLevel(tools::PropertyBlockWriter& writer) {
  const std::vector<uint8_t> bytes = writer.Build();
  m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  if (!m_block) return;
  std::memcpy(m_block, bytes.data(), bytes.size());
  PropertyCreationCallbackObject::InitClass();
  // Loading is tried only once the scripting system is up; m_loaded stays false if either step
  // fails.
  m_loaded = BSUtilInitScriptingSystem(false) && LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false);
}

ScriptLevel::~ScriptLevel() {
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  ZNK_free(m_block);
}

BSObject* ScriptLevel::Object(int i) const {
  const TriggerObject* trigger = GetTrigger(i);
  return trigger ? trigger->m_pBSObject : nullptr;
}

IEventReceiver* ScriptLevel::Behaviour(int i) const {
  BSObject* object = Object(i);
  return object && object->m_pStateMachines ? object->m_pStateMachines->GetStateMachine(0) : nullptr;
}

void ScriptLevel::Trigger(int i, uint32_t id, void* data, BSObject* sender) const {
  BSObjectTriggerEvent(Object(i), int(id), data, sender);
}

}  // namespace gamescripts_test
