#pragma once
// Builds the smart-object resources of a level's resource stream: definitions, their states,
// levels of detail, state transitions and hit-point thresholds. Every record is named; its
// resource id is the CRC-32 of its name, and records refer to each other by name. Assets
// (meshes, motions, skeletons, textures) are named too: the stream must carry them, under the
// CRC-32 of that name, before the smart-object resources.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

struct SobThresholdDesc {
  std::string name;
  int32_t percent = 0;
  std::string eventName;
};

struct SobLODDesc {
  std::string name;
  std::string rigidMesh;              // asset name; empty: none
  std::string skeletalMesh;           // asset name; empty: none
  std::vector<std::string> textures;  // asset names
};

struct SobTransitionDesc {
  std::string name;
  std::string toState;               // the target state's name
  std::string event;                 // the event's message name
  std::vector<std::string> actions;  // one statement each
};

struct SobStateDesc {
  std::string name;
  bool initial = false;
  std::vector<std::string> lods;         // LOD names
  std::vector<std::string> transitions;  // transition names
  // Flag fields, written when set.
  bool collision = false, motion = false, targetable = false, irradianceLighting = false, dynamicLighting = false,
       disableAStar = false, shootThrough = false;
  // Label fields, written when not empty.
  std::string team, density, friction, elasticity, collisionShape, endMode, meshType;
  std::string customCollisionShape;           // name of a custom shape; empty: none
  std::string animation, meshFile, skeleton;  // asset names; empty: none
  std::string endMessage;                     // message name; empty: none
  std::vector<std::string> collisionGroups;   // written when not empty
  std::string runtimeRigs;                    // rig collection name; empty: none
};

struct SobDefinitionDesc {
  std::string name;
  std::vector<std::string> states;      // state names, in list order
  std::vector<std::string> thresholds;  // threshold names
  std::optional<int32_t> hitPoints;
  std::string minimumHit;  // property name on the tuning object; empty: none
  std::optional<int32_t> fadeOut;
};

struct SmartObjectSetDesc {
  std::vector<SobThresholdDesc> thresholds;
  std::vector<SobLODDesc> lods;
  std::vector<SobTransitionDesc> transitions;
  std::vector<SobStateDesc> states;
  std::vector<SobDefinitionDesc> definitions;
};

// The set's resources in a linkable order: thresholds, LODs, transitions, states, then the
// definitions (the last definition links everything before it).
std::vector<StreamResource> SmartObjectResources(const SmartObjectSetDesc& set);

// One resource of each record kind.
StreamResource SobThresholdResource(const SobThresholdDesc& desc);
StreamResource SobLODResource(const SobLODDesc& desc);
StreamResource SobTransitionResource(const SobTransitionDesc& desc);
StreamResource SobStateResource(const SobStateDesc& desc);
StreamResource SobDefinitionResource(const SobDefinitionDesc& desc);

}  // namespace tools
