#pragma once
// Events that gag actions send, and the visitor that hands a squad order to behaviour objects.

#include <cstdint>

#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"

class Event_SendToSquad : public IEvent {
 public:
  static constexpr uint32_t kId = 0xc34db71b;
  explicit Event_SendToSquad(uint32_t squadKey) : m_squadKey(squadKey) {}
  uint32_t GetUID() const override { return kId; }
  const void* GetData() const override { return &m_squadKey; }

  uint32_t m_squadKey;
};

class SceneNode;
struct FlexPropList;

// Asks a gag actor's receiver who speaks a dialogue line: the receiver that knows the speaker
// puts its scene node in m_pAnswer.
class DialogueQueryEvent : public IEvent {
 public:
  static constexpr uint32_t kId = 0x480947d2;
  DialogueQueryEvent(uint32_t speaker, const FlexPropList* list) : m_speaker(speaker), m_pList(list) {}
  uint32_t GetUID() const override { return kId; }
  const void* GetData() const override { return this; }

  uint32_t m_speaker;
  const FlexPropList* m_pList;
  SceneNode* m_pAnswer = nullptr;
};

class ActionSendToSquad_Visitor : public IEventGroupVisitor {
 public:
  explicit ActionSendToSquad_Visitor(uint32_t squadKey) : m_event(squadKey) {}
  // Hands the event to the object's state machines.
  void Visit(BSObject* object) override;

  Event_SendToSquad m_event;
};
