#pragma once
// Builds the runtime-rig resources of a level's stream: rig definitions, their entry and exit
// aliases, collections, and the template and instance rigs that belong to a collection. Names are
// CRC-32 values; a definition's protocols are given as the CRC-32 of their upper-cased names.

#include <cstdint>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

struct RigVec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A rotation as the level gives it: (a, b, c, d) for the quaternion (w = -d, x = a, y = b, z = c).
struct RigRotation {
  float a = 0.0f, b = 0.0f, c = 0.0f, d = -1.0f;
};

struct RigDefinitionDesc {
  uint32_t name = 0;
  uint32_t type = 0;
  uint32_t animationPackage = 0;
  float radius = 0.0f;
  int32_t entryCount = 0;
  int32_t exitCount = 0;
  bool collide = false;
  std::vector<uint32_t> protocols;
  uint32_t skeleton = 0;  // the asset id of the skeleton the aliases are measured over; 0: none
};

struct RigAliasDesc {
  uint32_t definition = 0;
  RigVec3 position;
  RigRotation rotation;
  uint32_t corePose = 0;
  uint32_t animation = 0;
  bool hookIntoAStar = false;  // entries only
};

struct RigCollectionDesc {
  uint32_t name = 0;
  float value = 0.0f;
  int32_t intValue = 0;
};

struct RigDesc {
  uint32_t name = 0;
  uint32_t collection = 0;
  uint32_t definition = 0;
  RigVec3 position;
  RigRotation rotation;
  std::vector<uint32_t> placements;  // names of placement bits ("Left", "Right", "Back", ...)
  uint32_t leftNeighbour = 0;        // 0: none
  uint32_t rightNeighbour = 0;
};

// The CRC-32 of each resource type's name.
uint32_t RigDefinitionType();
uint32_t RigEntryType();
uint32_t RigExitType();
uint32_t RigTemplateType();
uint32_t RigCollectionType();
uint32_t RigInstanceType();

StreamResource RigDefinitionResource(const RigDefinitionDesc& desc);
// `id` is the alias's own resource id.
StreamResource RigAliasResource(uint32_t id, bool entry, const RigAliasDesc& desc);
StreamResource RigCollectionResource(const RigCollectionDesc& desc);
StreamResource RigResource(bool isTemplate, const RigDesc& desc);

}  // namespace tools
