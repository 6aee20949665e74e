#pragma once
// Events that carry a level object's identity, and the messages level objects send to
// broadcast groups. Every send is delivered before it returns, never back to the sender's own
// state machine; group 0 addresses everyone.

#include <cstdint>

#include "ai_script/flexprop.h"
#include "statemachine/event.h"

class BSObject;
class TriggerObject;

// An event sent to one object: the object it concerns or comes from, data, another object.
class BSSimpleEvent : public SimpleEvent {
 public:
  BSSimpleEvent(uint32_t id, BSObject* object, void* data, BSObject* other)
      : SimpleEvent(id), m_pObject(object), m_pData(data), m_pOther(other) {}
  const void* GetData() const override { return m_pData; }

  BSObject* m_pObject;
  void* m_pData;
  BSObject* m_pOther;
};

class BSMessageEvent : public MessageEvent {
 public:
  BSMessageEvent(uint32_t id, int count, BSObject* from, TriggerObject* fromTrigger, BSObject* other, void* data)
      : MessageEvent(id, count), m_pFrom(from), m_pFromTrigger(fromTrigger), m_pOther(other), m_pData(data) {}
  const BSMessageEvent* AsBSMessageEvent() const override { return this; }
  BSMessageEvent* AsBSMessageEvent() override { return this; }
  const void* GetData() const override { return m_pData; }

  BSObject* m_pFrom;
  TriggerObject* m_pFromTrigger;
  BSObject* m_pOther;
  void* m_pData;
};

// One message to one group; it carries `from`'s own trigger object (the trigger argument is
// not used).
void BSSendMessageToGroup(uint32_t id, int group, BSObject* from, TriggerObject* trigger, BSObject* other, void* data);
// One message to every group of the sender's list field `listKey`; nothing when it is empty.
void BSSendMessageToList(uint32_t id, BSObject& from, BSObject* other, void* data, uint32_t listKey);
// Each message id of the list, in order, to all groups of the group list, with no sender.
void BSSendMessagesToGroups(BSObject& from, const FlexPropList* messages, const FlexPropList* groups);

bool BSMessageAreInSameGroup(BSObject* a, BSObject* b);
bool BSMessageAreInSameGroup(const FlexPropList* a, const FlexPropList* b);
bool BSMessageAreInSameGroup(uint32_t group, const FlexPropList* list);
