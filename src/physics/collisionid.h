#pragma once
// The collision filter word that every collidable and ray of the physics world carries.
//   bit 31      surface mode: the low bits (mask 0x77) are required surface flags
//   bits 30-16  group: two words with the same non-zero group never collide
//   bits 15-0   collision id: 0 collides with everything, 255 with nothing, 1-31 a table row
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
constexpr uint32_t CLSN_SURFACE_FLAGS_MASK = 0x77u;
constexpr uint32_t CLSN_RAY_MASK_BIT = 0x4000u;
