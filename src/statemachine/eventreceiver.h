#pragma once
// Receivers of events and the registry that files them under broadcast groups. Messages are
// delivered at once, to each selected receiver at most once, never back to their sender.

#include <cstdint>
#include <map>

#include "statemachine/event.h"

class BSObject;

class IEventReceiver {
 public:
  IEventReceiver() = default;
  // Blanks this receiver out of every delivery in progress (the registry is left alone:
  // owners call EventReceivers::Remove first).
  virtual ~IEventReceiver();
  IEventReceiver(const IEventReceiver&) = delete;
  IEventReceiver& operator=(const IEventReceiver&) = delete;

  virtual void HandleEventOrMessage(IEvent& event) = 0;
  virtual const char* GetStateName() const { return "n/a"; }
  // The level script object this receiver serves, or null.
  virtual BSObject* GetBSObject() const { return nullptr; }
  // The broadcast groups of GetBSObject()'s trigger object (none without one).
  virtual int GetNumBroadcastGroups() const;
  virtual uint32_t GetBroadcastGroup(int index) const;

  // Serial of the last post that selected this receiver.
  uint32_t m_stamp = 0;
};

class IEventGroupVisitor {
 public:
  virtual ~IEventGroupVisitor() = default;
  virtual void Visit(BSObject* object) = 0;
};

// What the level-object layer answers for the event layer, which sits below it: the
// broadcast-group list of a script object, and the state machine that sent a script message.
// Until it is installed, script objects have no groups and messages no sender.
struct LevelObjectLink {
  int (*numBroadcastGroups)(const BSObject& object) = nullptr;
  uint32_t (*broadcastGroup)(const BSObject& object, int index) = nullptr;
  IEventReceiver* (*messageSender)(const BSMessageEvent& message) = nullptr;
};

class EventReceivers {
 public:
  // Files the receiver once under each of its groups, in its order; under group 0 when it
  // has none.
  static void Add(IEventReceiver& receiver);
  // Erases every entry of the receiver.
  static void Remove(IEventReceiver& receiver);
  // Delivers the message (see the .cpp). A message without target groups is dropped.
  static void PostMessage(MessageEvent& message);
  // Every receiver filed under the group (group 0: the whole registry in ascending group
  // order) passes its GetBSObject() to the function or visitor, once per entry.
  static void IterateOnGroupObjects(uint32_t group, void (*fn)(BSObject*));
  static void IterateOnGroupObjects(uint32_t group, IEventGroupVisitor& visitor);

  static void SetLevelObjectLink(const LevelObjectLink& link);
  static const LevelObjectLink& GetLevelObjectLink();

  // Group id -> receiver; entries of one key keep their insertion order.
  static std::multimap<uint32_t, IEventReceiver*> s_receivers;
  static uint32_t s_TimeStamp;

  struct DeliveryArray;
  // Head of the stack of deliveries in progress (innermost first), or null.
  static DeliveryArray* s_pEventList;
};
