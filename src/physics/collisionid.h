#pragma once
// The collision filter word that every collidable and ray of the physics world carries, and the
// properties that tie kit objects back to the game's objects.
//   bit 31      surface mode: the low bits (mask 0x77) are required surface flags
//   bits 30-16  group: two words with the same non-zero group never collide
//   bits 15-0   collision id: 0 collides with everything, 255 with nothing, 1-32 a table row
// A ray's word with bit 14 set names a ray-mask row (1-6) instead of an id.

#include <cstdint>

enum EClsnId : uint32_t {
  CLSN_ID_ALL = 0,
  CLSN_ID_PLAYER_ONLY = 16,
  CLSN_ID_ENVIRONMENT_ONLY = 19,
  CLSN_ID_NONE = 255,
};

constexpr uint32_t CLSN_SURFACE_MODE = 0x80000000u;
constexpr uint32_t CLSN_GROUP_MASK = 0x7fff0000u;
constexpr uint32_t CLSN_CLASS_MASK = 0x0000ffffu;
constexpr uint32_t CLSN_SURFACE_FLAGS_MASK = 0x77u;
constexpr uint32_t CLSN_RAY_MASK_BIT = 0x4000u;

// The class the filter judges: the low 16 bits with the surface-mode bit kept.
constexpr uint32_t ClsnClass(uint32_t id) { return id & (CLSN_CLASS_MASK | CLSN_SURFACE_MODE); }
constexpr uint32_t ClsnGroup(uint32_t id) { return (id & CLSN_GROUP_MASK) >> 16; }
constexpr bool ClsnIsSurfaceMode(uint32_t id) { return (id & CLSN_SURFACE_MODE) != 0; }
constexpr uint32_t ClsnSurfaceFlags(uint32_t id) { return id & CLSN_SURFACE_FLAGS_MASK; }
// A ray word naming a row of the ray-cast mask table.
constexpr bool ClsnIsRayMaskRow(uint32_t id) { return (id & CLSN_RAY_MASK_BIT) != 0; }
constexpr uint32_t ClsnRayMaskRow(uint32_t id) { return id & CLSN_CLASS_MASK & ~CLSN_RAY_MASK_BIT; }

namespace Physics {
// Integer property keys on kit world objects.
// The owning SceneNode* (a world compartment puts its CCompartment).
constexpr uint32_t kOwnerProperty = 1;
// Present: characters may push this rigid body; the value is not read.
constexpr uint32_t kPushableProperty = 2;
// The compartment's world collision triangle records, one per shape key (see surfacetype.h).
constexpr uint32_t kWorldTriangleProperty = 3;
}  // namespace Physics
