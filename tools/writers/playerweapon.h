#pragma once
// Builds "PlayerWeaponType" resources: a first-person weapon's definition. Its assets (skeleton,
// skinned mesh, textures, static meshes, aim overlay) are named by the ids of asset resources that
// the stream carries before it (AssetResource); its other fields follow in the order given.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

// Field ids of the definition (CRC-32 of the field names, where the data has one).
namespace PlayerWeaponFields {
inline constexpr uint32_t kSkeleton = 0x24aecb7c;
inline constexpr uint32_t kSkinnedMesh = 0x029b988a;
inline constexpr uint32_t kStaticMesh = 0x89f08a82;
inline constexpr uint32_t kTexture = 0x4ddb34ee;
inline constexpr uint32_t kAnimFolder = 0x795a6533;
inline constexpr uint32_t kAimOverlay = 0xc2f25c21;
inline constexpr uint32_t kMuzzleParticle = 0x458c50d3;
inline constexpr uint32_t kMuzzleFlashMesh = 0xefdceefd;
inline constexpr uint32_t kAmmoCount = 0xf5f7ba51;
inline constexpr uint32_t kSightType = 0x3ce16bd6;
inline constexpr uint32_t kAimFov = 0xb0bb4d33;
inline constexpr uint32_t kIronSightPart = 0x44e20316;
inline constexpr uint32_t kMovementSpeedModifier = 0xad47a993;
inline constexpr uint32_t kTurnSpeedModifier = 0x0c706e0f;
inline constexpr uint32_t kClipSize = 0x32a20f02;
inline constexpr uint32_t kRefireDelay = 0xdd5c06d9;
inline constexpr uint32_t kHeatPerShot = 0xbe787d19;
inline constexpr uint32_t kHeatLimit = 0x50fb5a9b;
inline constexpr uint32_t kProjectileBullet = 0x40cfd4c1;
inline constexpr uint32_t kThrownBullet = 0xaeb8f060;
inline constexpr uint32_t kWeaponKind = 0x4f2c21a8;
inline constexpr uint32_t kKick = 0x3264ca0a;
inline constexpr uint32_t kMaxAmmo = 0xd0622602;
inline constexpr uint32_t kCanMelee = 0x150b90a4;
inline constexpr uint32_t kProneAllowed = 0x6adeaab8;
inline constexpr uint32_t kAutoRefire = 0x87b71023;
}  // namespace PlayerWeaponFields

struct PlayerWeaponDesc {
  std::string name;  // the resource id is its CRC-32
  // Asset resource ids; absent or empty: no such field.
  std::optional<uint32_t> skeleton{}, skinnedMesh{}, aimOverlay{};
  std::vector<uint32_t> textures{}, staticMeshes{};
  std::string animFolder{};  // empty: no field
  std::vector<StreamField> fields{};
};

StreamResource PlayerWeaponResource(const PlayerWeaponDesc& desc);
// The data filed under `id` by the default handler, for definitions to name.
StreamResource AssetResource(uint32_t id, std::span<const uint8_t> data);

}  // namespace tools
