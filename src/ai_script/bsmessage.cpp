/*
 * Builds messages on the stack, addresses them to broadcast groups and sends them, and tests
 * whether group lists overlap. Each event is created with the number of groups it will hold and
 * filled before it is sent. Since delivery ends before Send returns, the event and the data it
 * points to need to last only for the call.
 */
#include "ai_script/bsmessage.h"

#include "ai_script/broadcastgroups_local.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "statemachine/eventreceiver.h"

namespace {}  // namespace

void BSSendMessageToGroup(uint32_t id, int group, BSObject* from, TriggerObject* /*trigger*/, BSObject* other,
                          void* data) {
  BSMessageEvent message(id, 1, from, from ? from->m_pTrigger : nullptr, other, data);
  message.AddTargetBroadcastGroup(uint32_t(group));
  message.Send();
}

int StateMachines::PostMessage(uint32_t id, uint32_t group, BSObject* from, TriggerObject* trigger, BSObject* other,
                               void* data) {
  BSMessageEvent message(id, 1, from, trigger, other, data);
  message.AddTargetBroadcastGroup(group);
  message.Send();
  // The result is 0 whatever the receivers did with the message.
  return 0;
}

void BSSendMessageToList(uint32_t id, BSObject& from, BSObject* other, void* data, uint32_t listKey) {
  const FlexPropList* groups = from.m_pTrigger ? from.m_pTrigger->GetList(listKey) : &g_EmptyFlexPropList;
  int count = groups->GetCount();
  if (count <= 0) return;
  BSMessageEvent message(id, count, &from, from.m_pTrigger, other, data);
  for (int i = 0; i < count; ++i) message.AddTargetBroadcastGroup(groups->Get(i));
  message.Send();
}

void BSSendMessagesToGroups(BSObject& /*from*/, const FlexPropList* messages, const FlexPropList* groups) {
  if (!messages || !groups || messages->GetCount() <= 0 || groups->GetCount() <= 0) return;
  // Id 0 only fills the place until SetUID. The groups are added once and the event is reused, so
  // 2 messages to 3 groups take 2 sends.
  BSMessageEvent message(0, groups->GetCount(), nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < groups->GetCount(); ++i) message.AddTargetBroadcastGroup(groups->Get(i));
  for (int i = 0; i < messages->GetCount(); ++i) {
    message.SetUID(messages->Get(i));
    message.Send();
  }
}

bool BSMessageAreInSameGroup(const FlexPropList* a, const FlexPropList* b) {
  if (!a || !b) return false;
  for (int i = 0; i < a->GetCount(); ++i)
    if (b->Contains(int(a->Get(i)))) return true;
  return false;
}

bool BSMessageAreInSameGroup(BSObject* a, BSObject* b) {
  if (!a || !b) return false;
  // An object without a trigger has the empty list, so it shares a group with nobody, not even
  // itself.
  return BSMessageAreInSameGroup(GroupsOf(*a), GroupsOf(*b));
}

bool BSMessageAreInSameGroup(uint32_t group, const FlexPropList* list) { return list && list->Contains(int(group)); }
