#pragma once
// A level of placed script objects written with the property block writer and loaded as the
// game loads one (objects of registered classes get their behaviour), and a bus that records
// every message posted to the groups it listens on.

#include <cstdint>
#include <vector>

#include "ai_script/bsobject.h"
#include "statemachine/eventreceiver.h"
#include "writers/propertyblock.h"

namespace gamescripts_test {

struct Heard {
  uint32_t id;
  std::vector<uint32_t> groups;  // the message's target groups
  BSObject* from;                // the sending object
  BSObject* other;               // the second object carried along
  const void* data;
  bool operator==(const Heard&) const = default;
};

class RecordingBus : public IEventReceiver {
 public:
  // Files itself under the groups (under 0 when none are given: it then hears only messages
  // to everyone).
  explicit RecordingBus(std::vector<uint32_t> groups);
  ~RecordingBus() override;
  void HandleEventOrMessage(IEvent& event) override;
  int GetNumBroadcastGroups() const override { return int(m_groups.size()); }
  uint32_t GetBroadcastGroup(int i) const override { return m_groups[size_t(i)]; }

  std::vector<Heard> heard;

 private:
  std::vector<uint32_t> m_groups;
};

class ScriptLevel {
 public:
  // Loads the block: every record becomes a trigger object, in order.
  explicit ScriptLevel(tools::PropertyBlockWriter& writer);
  ~ScriptLevel();
  ScriptLevel(const ScriptLevel&) = delete;
  ScriptLevel& operator=(const ScriptLevel&) = delete;

  bool Loaded() const { return m_loaded; }
  // Trigger object i's level object; null when it has none.
  BSObject* Object(int i) const;
  // State machine 0 of object i, or null.
  IEventReceiver* Behaviour(int i) const;
  // Sends a simple event to object i, as proximity tracking does.
  void Trigger(int i, uint32_t id, void* data = nullptr, BSObject* sender = nullptr) const;

 private:
  uint8_t* m_block = nullptr;
  bool m_loaded = false;
};

}  // namespace gamescripts_test
