#pragma once
// Builds "AnimObjectType" and "LightAnimObjectType" resources: an animated object's or soldier's
// definition. Its assets (skeleton, collision data, meshes, shape files) are named by the ids of
// asset resources the stream carries before it (AssetResource); the other fields follow in the
// order given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

// Field ids of the definition (CRC-32 of the field names, where the data has one).
namespace AnimObjectFields {
inline constexpr uint32_t kScale = 0xbb3d059b;
inline constexpr uint32_t kSkeleton = 0x24aecb7c;  // "Skeleton"
inline constexpr uint32_t kMeshLOD0 = 0xc0800ca4;
inline constexpr uint32_t kMeshLOD1 = 0x59895d1e;
inline constexpr uint32_t kMeshLOD2 = 0x2e8e6d88;
inline constexpr uint32_t kMesh = 0x415d9568;  // "Mesh"
inline constexpr uint32_t kExtraMesh = 0xb0eaf82b;
inline constexpr uint32_t kShapeFile0 = 0xa768ffbc;
inline constexpr uint32_t kShapeFile1 = 0xd6e09a2e;
inline constexpr uint32_t kTexture = 0x4ddb34ee;  // "Texture"
inline constexpr uint32_t kHiddenPart = 0x4b0dd4ed;
inline constexpr uint32_t kHelmet = 0x286794b6;
inline constexpr uint32_t kCollision = 0xfbf4f7c7;
inline constexpr uint32_t kAlwaysVisible = 0xfdb5ea5d;
inline constexpr uint32_t kRenderNodeFlag = 0x7119e9b6;
inline constexpr uint32_t kBodyDust[3] = {0x424e7ada, 0xdb472b60, 0xac401bf6};
inline constexpr uint32_t kImpact[2] = {0x81d52fe8, 0x684b875c};
inline constexpr uint32_t kVoiceType = 0x22be35b1;  // "VoiceType"
inline constexpr uint32_t kBillboard = 0xe076e2c6;
}  // namespace AnimObjectFields

struct AnimObjectDesc {
  std::string name;    // the resource id is its CRC-32
  bool light = false;  // "LightAnimObjectType"
  // Asset resource ids; absent or empty: no such field.
  std::optional<uint32_t> skeleton{}, collision{};
  std::vector<uint32_t> lodMeshes{};   // levels of detail 0, 1, 2 in order
  std::vector<uint32_t> shapeFiles{};  // "Texture" fields
  std::optional<float> scale{};
  std::optional<int32_t> helmet{}, billboard{};
  std::vector<uint32_t> hiddenParts{};  // part name CRCs
  std::vector<StreamField> fields{};    // written last, in order
};

StreamResource AnimObjectResource(const AnimObjectDesc& desc);

}  // namespace tools
