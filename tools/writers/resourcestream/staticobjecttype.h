#pragma once
// Builds "StaticObjectType" resources: a prop's or thrown object's definition. Its mesh, collision
// and motion-data assets are named by the ids of asset resources the stream carries before it
// (AssetResource); the other fields follow in the order given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

// Field ids of the definition (CRC-32 of the field names, where the data has one).
namespace StaticObjectFields {
inline constexpr uint32_t kMesh = 0x415d9568;       // "Mesh"
inline constexpr uint32_t kCollision = 0xd93ca11d;  // "Collision": two ints and an asset id
inline constexpr uint32_t kFlags = 0x95ff1bb2;
inline constexpr uint32_t kNoLighting = 0x83ddfa1d;
inline constexpr uint32_t kNoFog = 0x093c1813;
inline constexpr uint32_t kDumpType = 0xd21e3d30;
inline constexpr uint32_t kPickupType = 0x24fec0d9;
inline constexpr uint32_t kPickupWord16 = 0x9fe9e228;
inline constexpr uint32_t kPickupWord17 = 0x9cbbab2e;
inline constexpr uint32_t kPickupWord18 = 0xe1ec2cc8;
inline constexpr uint32_t kPickupWord18Multiplayer = 0xb92cd2c7;
inline constexpr uint32_t kPickupWord19 = 0x548813a6;
inline constexpr uint32_t kPickupWord20 = 0x8641dc6e;
inline constexpr uint32_t kPickupWord21 = 0x5beae6df;
inline constexpr uint32_t kThrownType = 0x078dddda;
inline constexpr uint32_t kPhysicsAttribute0 = 0xeb7a7a5d;  // w23
inline constexpr uint32_t kMass = 0x879fb252;               // w24
inline constexpr uint32_t kThrownFloat25 = 0x6fc1dc98;
inline constexpr uint32_t kRecycled = 0xbcca393f;
inline constexpr uint32_t kLifetime = 0xcc67be18;           // w27, frames
inline constexpr uint32_t kPhysicsAttribute1 = 0x5eb98bec;  // w28
inline constexpr uint32_t kAimFlag = 0xb1c12d50;
inline constexpr uint32_t kAimValue = 0xa7d3c1db;
inline constexpr uint32_t kMeshKind = 0x34097209;
inline constexpr uint32_t kMotionData = 0xf252a4de;
inline constexpr uint32_t kPushFactor = 0xcc31f458;  // w66
}  // namespace StaticObjectFields

struct StaticObjectDesc {
  std::string name;                // the resource id is its CRC-32
  std::vector<uint32_t> meshes{};  // asset ids, one "Mesh" field each
  std::optional<int32_t> flags{}, meshKind{};
  std::optional<uint32_t> dumpTypeName{};
  // Thrown objects: lifetime in frames, mass, push factor.
  std::optional<int32_t> lifetime{};
  std::optional<float> mass{}, pushFactor{};
  std::vector<StreamField> fields{};  // written last, in order
};

StreamResource StaticObjectResource(const StaticObjectDesc& desc);

}  // namespace tools
