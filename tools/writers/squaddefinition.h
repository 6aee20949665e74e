#pragma once
// "SquadDefinition" level objects: a squad's id, its behaviour and its first objective point, as
// the level's property block carries them. The squad's and the point's names are stored as their
// CRC-32 values, the ids the soldiers and objective points name them by.

#include <cstdint>
#include <string>

#include "writers/propertyblock.h"

namespace tools {

struct SquadDefinitionDesc {
  std::string name = "Squad";       // the level object's own name
  std::string squad = {};           // the squad's name
  int32_t behaviour = 0;            // 0 squad, 1 pathing grunts, 2 platformer, 3 vehicle
  std::string firstObjective = {};  // "" for none (id 0)
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline constexpr uint32_t kSquadDefinitionIdKey = 0xE2531FD0;
inline constexpr uint32_t kSquadDefinitionBehaviourKey = 0xC2DDC2E6;
inline constexpr uint32_t kSquadDefinitionFirstObjectiveKey = 0x7D6EF4C1;

PropFieldRecord SquadDefinitionRecord(const SquadDefinitionDesc& desc);

}  // namespace tools
