/*
 * Files receivers under their broadcast groups and delivers messages to them synchronously.
 * PostMessage first collects the recipients into an array of its own, then calls them one by one,
 * so handlers may change the registry or post again during a delivery. Posts in progress form a
 * stack through s_pEventList, which the receiver's destructor walks to blank its slots. The group
 * lists and the message sender come through the installed link.
 */
#include "statemachine/eventreceiver.h"

#include <utility>

#include "corelib/sysprint.h"
#include "system/alloc.h"

// One post's recipients, in delivery order. Sized from the registry when the post begins, so
// it always has room: a receiver enters it at most once. A slot is blanked (null) when its
// receiver is destroyed during the delivery.
struct EventReceivers::DeliveryArray {
  uint32_t count;
  DeliveryArray* outer;  // the post that was being delivered when this one began
  IEventReceiver* slots[1];
};

std::multimap<uint32_t, IEventReceiver*> EventReceivers::s_receivers;
uint32_t EventReceivers::s_TimeStamp = 0;
EventReceivers::DeliveryArray* EventReceivers::s_pEventList = nullptr;

namespace {

LevelObjectLink s_link;

}  // namespace

IEventReceiver::~IEventReceiver() {
  // Handlers can post from within a delivery, so the outer posts may hold this receiver as well;
  // every level of the stack is searched.
  for (EventReceivers::DeliveryArray* list = EventReceivers::s_pEventList; list; list = list->outer) {
    for (uint32_t i = 0; i < list->count; ++i) {
      if (list->slots[i] == this) {
        list->slots[i] = nullptr;
        break;
      }
    }
  }
}

int IEventReceiver::GetNumBroadcastGroups() const {
  BSObject* object = GetBSObject();
  // With no object or no link the count is 0, which makes Add file the receiver under group 0.
  if (!object || !s_link.numBroadcastGroups) return 0;
  return s_link.numBroadcastGroups(*object);
}

uint32_t IEventReceiver::GetBroadcastGroup(int index) const {
  BSObject* object = GetBSObject();
  if (!object || !s_link.broadcastGroup) return 0;
  return s_link.broadcastGroup(*object, index);
}

void EventReceivers::SetLevelObjectLink(const LevelObjectLink& link) { s_link = link; }
const LevelObjectLink& EventReceivers::GetLevelObjectLink() { return s_link; }

// The groups are read once, here. If they change later, the entries stay as filed until the
// receiver is removed and added again.
void EventReceivers::Add(IEventReceiver& receiver) {
  int count = receiver.GetNumBroadcastGroups();
  if (count <= 0) {
    s_receivers.emplace(0u, &receiver);
    return;
  }
  // multimap::emplace puts an entry after the existing ones of its key.
  for (int i = 0; i < count; ++i) s_receivers.emplace(receiver.GetBroadcastGroup(i), &receiver);
}

void EventReceivers::Remove(IEventReceiver& receiver) {
  // Searches by address through the whole registry, not by group, so it also finds entries whose
  // groups have changed since Add.
  for (auto it = s_receivers.begin(); it != s_receivers.end();) {
    if (it->second == &receiver)
      it = s_receivers.erase(it);
    else
      ++it;
  }
}

namespace {

// Appends the receiver unless it sent the message or this post has already selected it.
void Select(EventReceivers::DeliveryArray& list, IEventReceiver* receiver, const IEventReceiver* sender,
            uint32_t stamp);

}  // namespace

void EventReceivers::PostMessage(MessageEvent& message) {
  int numTargets = message.GetNumTargetBroadcastGroups();
  if (numTargets < 1) return;

  size_t slots = s_receivers.size() + 10;  // header words + slots = entries + 12 words
  auto* list = static_cast<DeliveryArray*>(
      ZNK_alloc(ZNK_LABEL, sizeof(DeliveryArray) + (slots - 1) * sizeof(IEventReceiver*), ZNK_ALLOC_STD));
  if (!list) {
    SysPrintMsg("EventReceivers: no memory to deliver message 0x%08x\n", message.GetUID());
    return;
  }

  // A single group 0 among the targets widens the message to the whole registry, whatever the
  // other targets are.
  bool everyone = false;
  for (int i = 0; i < numTargets; ++i) {
    if (message.GetTargetBroadcastGroup(i) == 0) {
      everyone = true;
      break;
    }
  }

  const IEventReceiver* sender = nullptr;
  if (const BSMessageEvent* script = std::as_const(message).AsBSMessageEvent(); script && s_link.messageSender)
    sender = s_link.messageSender(*script);

  // A fresh serial for each post marks who is already selected. A receiver filed under groups 5
  // and 9 gets a message to both only once: the second entry finds the stamp equal. Selection ends
  // before the first handler runs, so a nested post may overwrite the stamps.
  uint32_t stamp = ++s_TimeStamp;
  list->count = 0;
  if (everyone) {
    for (auto& [group, receiver] : s_receivers) Select(*list, receiver, sender, stamp);
  } else {
    for (int i = 0; i < numTargets; ++i) {
      auto [first, last] = s_receivers.equal_range(message.GetTargetBroadcastGroup(i));
      for (auto it = first; it != last; ++it) Select(*list, it->second, sender, stamp);
    }
  }

  if (list->count > 0) {
    list->outer = s_pEventList;
    s_pEventList = list;
    // Each slot is read just before its call, because an earlier handler may have destroyed that
    // receiver. One merely removed from the registry still gets this message.
    for (uint32_t i = 0; i < list->count; ++i)
      if (IEventReceiver* receiver = list->slots[i]) receiver->HandleEventOrMessage(message);
    s_pEventList = list->outer;
  }
  ZNK_free(list);
}

namespace {

void Select(EventReceivers::DeliveryArray& list, IEventReceiver* receiver, const IEventReceiver* sender,
            uint32_t stamp) {
  if (receiver == sender || receiver->m_stamp == stamp) return;
  receiver->m_stamp = stamp;
  list.slots[list.count++] = receiver;
}

// Walks the live registry, unlike PostMessage, so the visitor must not remove the entry being
// visited. It must also accept null, which a receiver without a script object passes.
template <class Visit>
void IterateGroup(uint32_t group, Visit visit) {
  if (group == 0) {
    for (auto& [key, receiver] : EventReceivers::s_receivers) visit(receiver->GetBSObject());
    return;
  }
  auto [first, last] = EventReceivers::s_receivers.equal_range(group);
  for (auto it = first; it != last; ++it) visit(it->second->GetBSObject());
}

}  // namespace

void EventReceivers::IterateOnGroupObjects(uint32_t group, void (*fn)(BSObject*)) {
  if (fn) IterateGroup(group, fn);
}

void EventReceivers::IterateOnGroupObjects(uint32_t group, IEventGroupVisitor& visitor) {
  IterateGroup(group, [&visitor](BSObject* object) { visitor.Visit(object); });
}
