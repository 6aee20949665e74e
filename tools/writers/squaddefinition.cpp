/*
 * Fills a property record from a squad description, one field after another.
 */
#include "writers/squaddefinition.h"

namespace tools {

PropFieldRecord SquadDefinitionRecord(const SquadDefinitionDesc& desc) {
  PropFieldRecord record(desc.name, "SquadDefinition");
  record.At(desc.x, desc.y, desc.z)
      .Crc(kSquadDefinitionIdKey, desc.squad)
      .Int(kSquadDefinitionBehaviourKey, desc.behaviour);
  // No objective is stored as the integer 0, so the field is present either way.
  if (desc.firstObjective.empty())
    record.Int(kSquadDefinitionFirstObjectiveKey, 0);
  else
    record.Crc(kSquadDefinitionFirstObjectiveKey, desc.firstObjective);
  return record;
}

}  // namespace tools
