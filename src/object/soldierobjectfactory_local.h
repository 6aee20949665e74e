#pragma once
// The sim-node constructor of soldiers: a level's sim node of the soldier type names a soldier
// definition, and the constructor makes an NPC of it. The definition map starts empty and
// nothing in the object module fills it, so until a level's data does, every request is refused.

#include <cstdint>
#include <map>

#include "scene/simnodefactory.h"

class TriggerObject;

class SoldierObjectFactory : public ISimNodeConstructor {
 public:
  // The sim-node type the soldier constructor is registered under.
  static constexpr uint32_t kTypeId = 0x0E95B93D;

  // Level objects by soldier definition id.
  static std::map<uint32_t, TriggerObject*> s_definitions;

  // The soldier node of a new NPC without spawner; null (debug print) for a definition id not in
  // the map, or when the NPC could not be made.
  SceneNode* CreateSimNode(unsigned int id) override;
  // Forgets every definition (level end).
  void OnShutdown() override;
};

extern SoldierObjectFactory g_SoldierObjectFactory;
