#pragma once
// Events of level logic: a 32-bit id (a small engine code fixed by its sender, or the CRC-32 of
// a message name) and, for messages, the broadcast groups they are addressed to.

#include <cstdint>

class BSMessageEvent;

class IEvent {
 public:
  virtual ~IEvent() = default;
  virtual uint32_t GetUID() const = 0;
  // The script message this event is, or null for every other event.
  virtual const BSMessageEvent* AsBSMessageEvent() const { return nullptr; }
  virtual BSMessageEvent* AsBSMessageEvent() { return nullptr; }
  // The event's payload, or null.
  virtual const void* GetData() const { return nullptr; }
};

class SimpleEvent : public IEvent {
 public:
  explicit SimpleEvent(uint32_t id = 0) : m_uid(id) {}
  uint32_t GetUID() const override { return m_uid; }
  virtual void SetUID(uint32_t id) { m_uid = id; }

 private:
  uint32_t m_uid;
};

class MessageEvent : public SimpleEvent {
 public:
  static constexpr int kInlineGroups = 8;

  // count 0 addresses everyone (group 0). Up to 8 groups live inline; above 8 an array of
  // `count` ids is allocated. A failed allocation leaves a message with no room, which adds
  // no groups and is never delivered.
  MessageEvent(uint32_t id, int count);
  ~MessageEvent() override;
  MessageEvent(const MessageEvent&) = delete;
  MessageEvent& operator=(const MessageEvent&) = delete;

  virtual int GetNumTargetBroadcastGroups() const { return m_numGroups; }
  virtual uint32_t GetTargetBroadcastGroup(int index) const;

  // Appends the group unless it is already a target. A group beyond the room given at
  // construction is refused with a debug print.
  void AddTargetBroadcastGroup(uint32_t group);
  // Delivers the message now (EventReceivers::PostMessage).
  void Send();

 private:
  int m_numGroups = 0;
  int m_capacity = 1;
  uint32_t* m_groups;
  uint32_t m_inline[kInlineGroups] = {};
};
