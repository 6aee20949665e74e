/*
 * Turns the label texts and hashed group names of smart-object states into the numbers stored for
 * them, by linear search through small constant tables. A label's position is its value, except
 * for teams, which go through a second table. Collision groups take two steps: a name's CRC-32
 * gives its bits, and a complete mask of such bits gives one collision id.
 */
#include "smart_object/labels_local.h"

#include <strings.h>

#include <cstring>

#include "corelib/crc32.h"

namespace SmartObject {

const char* const teamLabels[3] = {"NEUTRAL", "AXIS", "ALLIES"};
const char* const densityLabels[7] = {"Aerogel", "Styrofoam", "Wood", "Aluminum", "Steel", "Lead", "Depleted Uranium"};
const char* const frictionLabels[5] = {"Slippery", "Smooth", "Normal", "Rough", "Sticky"};
const char* const elasticityLabels[3] = {"Stiff", "Normal", "Bouncy"};
const char* const shapeLabels[4] = {"Sphere", "Capsule", "Box", "Custom..."};
const char* const endModeLabels[3] = {"Once", "Loop", "Ping-Pong"};
const char* const meshTypeLabels[2] = {"Rigid", "Skinned"};

namespace {

// The team value stored for each entry of teamLabels.
constexpr uint8_t kTeamValues[3] = {0, 2, 1};

struct CollisionGroup {
  const char* name;
  uint32_t bit;
};

// The ten single groups take bits 1 to 10, and "Everything" is their union: 0x002 up to 0x400 add
// up to 0x7fe.
constexpr CollisionGroup kCollisionGroups[] = {
    {"Environment", 0x002},    {"Player", 0x004},        {"NPC_Axis", 0x008},    {"NPC_Allied", 0x010},
    {"NPC_Neutral", 0x020},    {"Bullet_Player", 0x040}, {"Bullet_Axis", 0x080}, {"Bullet_Allied", 0x100},
    {"Bullet_Neutral", 0x200}, {"SmartObjects", 0x400},  {"Everything", 0x7fe},
};

struct MaskCollisionId {
  uint32_t mask;
  int32_t collisionId;
};

constexpr MaskCollisionId kMaskCollisionIds[] = {
    {0x000, 255}, {0x002, 19}, {0x004, 16}, {0x03c, 28}, {0x040, 18}, {0x044, 24}, {0x2c0, 27},
    {0x380, 25},  {0x3fc, 29}, {0x43c, 26}, {0x43e, 23}, {0x6c2, 22}, {0x7fc, 30},
};

}  // namespace

// The text must not be null. The fallback is returned as it is, so a value outside the table, such
// as -1, can mark an absent text.
int FindLabel(std::span<const char* const> table, const char* text, int fallback) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (std::strcmp(table[i], text) == 0) return int(i);
  }
  return fallback;
}

int FindLabelIgnoreCase(std::span<const char* const> table, const char* text, int fallback) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (strcasecmp(table[i], text) == 0) return int(i);
  }
  return fallback;
}

uint8_t TeamFromLabel(const char* text) {
  const int i = FindLabel(teamLabels, text, -1);
  // "AXIS" is found at index 1 and stored as 2. The -1 of an unknown text has to be caught before
  // it indexes the table.
  return i < 0 ? 0 : kTeamValues[i];
}

uint32_t CollisionGroupBit(uint32_t groupNameCRC) {
  for (const CollisionGroup& group : kCollisionGroups) {
    // The names are hashed anew on each call, until one matches.
    if (Qel::CRC32::CalcString(group.name) == groupNameCRC) return group.bit;
  }
  return 0;
}

// Only an exact match counts: 0x044, Player with Bullet_Player, gives 24, while 0x006 is not
// listed and gives 0.
int32_t CollisionIdFromGroupMask(uint32_t mask) {
  for (const MaskCollisionId& entry : kMaskCollisionIds) {
    if (entry.mask == mask) return entry.collisionId;
  }
  return 0;
}

}  // namespace SmartObject
