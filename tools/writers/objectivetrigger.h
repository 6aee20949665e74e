#pragma once
// Objective points: the level triggers that lead a squad from point to point, as the level's
// property block carries them. The point's, its successor's and its squad's names are stored as
// their CRC-32 values, the ids the game knows them by; the trigger's volume comes first, where
// the volume tests read it.

#include <cstdint>
#include <string>
#include <vector>

#include "writers/propertyblock.h"

namespace tools {

struct ObjectiveTriggerDesc {
  std::string name = "Objective";  // the level object's own name
  std::string point = {};          // the point's name
  std::string next = {};           // the point that follows; "" for none (id 0)
  std::string squad = {};          // the squad's name, as its definition gives it
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float facing = 0.0f;  // degrees turned anticlockwise from +y about the up axis
  // The volume: 0 sphere of the radius, 1 upright cylinder from bottom to top, 2 box of the
  // half-sizes along the trigger's axes.
  int32_t volume = 0;
  float radius = 2.0f, top = 0.0f, bottom = 0.0f, sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;
  // The behaviour flags as the point holds them; each bit is written as its boolean property.
  uint32_t flags = 0;
  uint32_t aiLODSetting = 0x6E5D84F9;
  // A distance below 0 (a radius or threshold of 0) leaves the squad its own default.
  float squadRadius = 0.0f, microObjectiveThreshold = 0.0f;
  float maintainDistance = -1.0f, engagementDistance = -1.0f, breakingDistance = -1.0f;
  std::string tactics = {};  // the tactics list's name; "" for none
  int32_t waitTime = 0;      // seconds
  int32_t formation = 0;     // a squad command; 0 keeps the squad's
  std::vector<uint32_t> targetGroups = {}, excludedGroups = {};
  std::vector<uint32_t> reachedGroups = {};  // told when the squad reaches the point
};

// The class the game knows only by its id, 0x0AF9854F: the writer names it with a text of that
// CRC-32.
extern const char* const kObjectiveTriggerClass;

PropFieldRecord ObjectiveTriggerRecord(const ObjectiveTriggerDesc& desc);

}  // namespace tools
