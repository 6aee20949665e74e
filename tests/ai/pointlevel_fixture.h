#pragma once
// A level's property block written by the property block writer and loaded as the game loads one,
// for the tests of the level objects that own rigs (interaction and gun points): the block copied
// into the game's heap, the creation callbacks and the scripting system brought up, and all of it
// taken down again.

#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/runtimerig.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "statemachine/eventreceiver.h"
#include "corelib/math_vector.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace pointtest {

class PointLevel {
 public:
  PointLevel() = default;
  ~PointLevel() { Unload(); }
  PointLevel(const PointLevel&) = delete;
  PointLevel& operator=(const PointLevel&) = delete;

  // False when the block could not be copied or did not load.
  bool Load(tools::PropertyBlockWriter& w) {
    const std::vector<uint8_t> bytes = w.Build();
    m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    if (!m_block) return false;
    std::memcpy(m_block, bytes.data(), bytes.size());
    PropertyCreationCallbackObject::InitClass();
    m_loaded = BSUtilInitScriptingSystem(false) && LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false);
    return m_loaded;
  }
  // Frees the level's objects, the scripting system and the block; nothing when none is loaded.
  void Unload() {
    if (m_loaded) {
      BSFreeAllBSObject();
      BSUtilShutdownScriptingSystem();
      ShutdownAllTriggers();
    }
    ZNK_free(m_block);
    m_block = nullptr;
    m_loaded = false;
  }
  // The level object of the block's record.
  static BSObject* Object(int record) { return GetTrigger(record)->m_pBSObject; }

 private:
  uint8_t* m_block = nullptr;
  bool m_loaded = false;
};

// Hears the messages sent to one group, in order.
class GroupListener : public IEventReceiver {
 public:
  explicit GroupListener(uint32_t group) : m_group(group) { EventReceivers::Add(*this); }
  ~GroupListener() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& event) override { heard.push_back(event.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return m_group; }
  std::vector<uint32_t> heard;

 private:
  uint32_t m_group;
};

// The state machine the level object's class made for it; null for another kind.
template <class T>
T* StateMachineOf(BSObject* object) {
  return dynamic_cast<T*>(object->m_pStateMachines->GetStateMachine(0));
}

// How many hooked rigs of the type stand within 3 of the position, on the ground and by path.
inline int RigsOfTypeNear(const CVector3& position, uint32_t type) {
  AI::RuntimeRig::RigQuery q;
  q.position = position;
  q.radius = 3.0f;
  q.maximumPathDistance = 3.0f;
  q.type = type;
  AI::RuntimeRig::RigManager::GetSingleton().RunQuery(q);
  return int(q.count);
}

}  // namespace pointtest
