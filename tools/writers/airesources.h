#pragma once
// Builds the AI's resources of a level's stream: archetypes ("ArchetypeType": a kind of soldier's
// constants, fields named by their CRC-32 values) and tactics lists ("TacticsListType": the
// CRC-32 values of the tactics' class names, in priority order, in one "Tactic" field) and
// mounted-gun definitions ("MMGDefinitionType": what a gun kind is made of, 32-bit integer fields).

#include <cstdint>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

struct ArchetypeDesc {
  uint32_t id = 0;  // the resource id the brains look the archetype up by
  uint32_t archetypeType = 0;
  int32_t health = 0;
  bool supportsAgony = false;
  bool canGoProne = false;
  bool isNemesis = false;
  bool flag = false;
  float targetingRange = 0.0f;
  int32_t burstSizeMin = 0;
  int32_t burstSizeMax = 0;
  float weaponWaitMin = 0.0f;
  float weaponWaitMax = 0.0f;
  float value48 = 0.0f;
  float accuracy[4] = {};  // degrees, by difficulty
  float value68 = 0.0f;
  float aimSettleTime = 0.0f;
  float sightResetTime = 0.0f;
  uint32_t tacticsListId = 0;
};

uint32_t ArchetypeType();    // the CRC-32 of "ArchetypeType"
uint32_t TacticsListType();  // of "TacticsListType"
uint32_t MMGDefinitionType();  // of "MMGDefinitionType"

struct MMGDefinitionDesc {
  uint32_t name = 0;  // the resource id the gun points look the definition up by
  uint32_t rigDefinition = 0;
  uint32_t playerGun = 0;
  uint32_t npcWeapon = 0;
  uint32_t staticObjectA = 0;
  uint32_t staticObjectB = 0;
};

// Every field of the description.
StreamResource ArchetypeResource(const ArchetypeDesc& desc);
// The tactics by class name.
StreamResource TacticsListResource(uint32_t id, const std::vector<std::string>& tactics);
// Every field of the description, and the extra fields after them.
StreamResource MMGDefinitionResource(const MMGDefinitionDesc& desc, std::vector<StreamField> extra = {});

}  // namespace tools
