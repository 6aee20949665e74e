#pragma once
// Builds "PlayerArmsType" resources: a player's first-person arms. The skeleton, skinned mesh and
// textures are named by the ids of asset resources that the stream carries before it
// (AssetResource); further fields follow in the order given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

// Field ids of the arms resource (CRC-32 of the field names, where the data has one).
namespace PlayerArmsFields {
inline constexpr uint32_t kSkeleton = 0xddd8a92a;
inline constexpr uint32_t kSkinnedMesh = 0x1aaa4372;
inline constexpr uint32_t kTexture = 0x82660d72;
inline constexpr uint32_t kAnimFolder = 0x795a6533;
inline constexpr uint32_t kValue4 = 0xb752f473;
}  // namespace PlayerArmsFields

struct PlayerArmsDesc {
  std::string name;  // the resource id is its CRC-32
  std::optional<uint32_t> skeleton{}, skinnedMesh{};
  std::vector<uint32_t> textures{};
  std::string animFolder{};  // empty: no field
  std::vector<StreamField> fields{};
};

StreamResource PlayerArmsResource(const PlayerArmsDesc& desc);

}  // namespace tools
