// Holds only what object creation needs so far.
#pragma once

class TriggerObject;

// An NPC spawner; its trigger object's behaviour object hears of every NPC made for it.
class SpawnNpc {
 public:
  explicit SpawnNpc(TriggerObject* trigger = nullptr) : m_pTrigger(trigger) {}
  TriggerObject* GetTrigger() const { return m_pTrigger; }

 private:
  TriggerObject* m_pTrigger;
};
