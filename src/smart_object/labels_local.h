#pragma once
// The label tables that smart-object state resources name their properties with, and the
// collision groups whose combination selects a state's collision id.

#include <cstdint>
#include <span>

namespace SmartObject {

extern const char* const teamLabels[3];
extern const char* const densityLabels[7];
extern const char* const frictionLabels[5];
extern const char* const elasticityLabels[3];
extern const char* const shapeLabels[4];
extern const char* const endModeLabels[3];
extern const char* const meshTypeLabels[2];

// The index of the text in the table (exact comparison), or `fallback` when it is absent.
int FindLabel(std::span<const char* const> table, const char* text, int fallback);
// As FindLabel, ignoring ASCII case.
int FindLabelIgnoreCase(std::span<const char* const> table, const char* text, int fallback);

// The team value a "team" text stores: "NEUTRAL" 0, "ALLIES" 1, "AXIS" 2; anything else 0.
uint8_t TeamFromLabel(const char* text);

// The collision-group bit(s) of a group name's CRC-32; 0 for a name that is no group.
uint32_t CollisionGroupBit(uint32_t groupNameCRC);
// The collision id (EClsnId) a complete group mask selects; 255 for an empty mask, 0 for a
// mask that no collision id stands for.
int32_t CollisionIdFromGroupMask(uint32_t mask);

}  // namespace SmartObject
