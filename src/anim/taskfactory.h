#pragma once
// The registry that turns an animation name, the pair (state id, sub-state id), into a new pose
// task: loading a state block registers each of its sub-states here. It also keeps the table of
// reflex animation states, the soldier postures known by number.

#include <cstdint>
#include <utility>
#include <vector>

#include "anim/pose/task.h"

namespace Dornal::Character {
class Substate;
}

namespace Dornal::Reflex {
// The reflex postures, numbered 0 to 37 in the factory's table.
enum AnimStates : int32_t { kNumAnimStates = 38 };
}  // namespace Dornal::Reflex

namespace Dornal::Anim::Pose {

class TaskFactory {
 public:
  struct ReflexEntry {
    const char* name;
    uint32_t stance;  // 0 standing, 1 crouched, 2 prone
  };
  using ReflexEntryMap = std::vector<std::pair<Dornal::Reflex::AnimStates, const ReflexEntry*>>;

  // The singleton, made on first use and never freed.
  static TaskFactory* Instance();
  // Start-up: the reflex entry map, once (calling again leaves it as it is); state files that a
  // level's stream carries are loaded from then on.
  static void InitClass();
  static void PopulateActionTable();
  // False, and nothing changes, when the key is present already.
  static bool RegisterReflexEntry(Dornal::Reflex::AnimStates key, const ReflexEntry* entry);
  // Sorted by key; empty before InitClass.
  static const ReflexEntryMap& GetReflexEntryMap();
  // Level end: forgets every registered pair.
  static void Shutdown();

  // A later registration of the pair replaces an earlier one. Always true.
  bool RegisterFactory(unsigned stateId, unsigned substateId, Dornal::Character::Substate* substate);
  // Forgets the pair only while it still names that sub-state (a state going away).
  void UnregisterFactory(unsigned stateId, unsigned substateId, const Dornal::Character::Substate* substate);
  bool ControlExists(unsigned stateId, unsigned substateId) const;
  // A new task tree of the pair's sub-state; null (debug print) for a pair not registered.
  Dornal::Resource::Pointer<Task> CreateTask(unsigned stateId, unsigned substateId);

  static const ReflexEntry m_sReflexEntries[Dornal::Reflex::kNumAnimStates];
  static const Dornal::Reflex::AnimStates m_sAnimKeys[Dornal::Reflex::kNumAnimStates];
};

}  // namespace Dornal::Anim::Pose
