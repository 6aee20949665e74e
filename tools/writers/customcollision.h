#pragma once
// Writes custom collision definitions as the level stream carries them: one definition resource
// with its four shape counts, then one resource per box, sphere, capsule or convex hull naming the
// definition, all over the generic resource stream writer.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

enum class CollisionShapeKind { kBox, kSphere, kCapsule, kConvexHull };

struct CollisionShapeDesc {
  CollisionShapeKind kind = CollisionShapeKind::kBox;
  uint32_t tag = 0;
  uint32_t impactParticle = 0;
  uint32_t impactSound = 0;  // CRC of the surface sound name
  uint32_t impactDecal = 0;
  std::array<float, 3> position{};
  std::optional<std::array<float, 4>> rotation;  // x, y, z, w as stored; none leaves the field out
  // Box: width, height, length. Sphere: radius. Capsule: radius, overall length.
  std::array<float, 3> size{};
  std::vector<std::array<float, 3>> vertices;  // convex hull
  std::vector<std::array<float, 4>> planes;    // convex hull: a, b, c, d
};

struct CollisionDefinitionDesc {
  uint32_t nameCrc = 0;  // the definition resource's id
  std::vector<CollisionShapeDesc> shapes;
};

// The type ids and field ids of the five collision resource types.
inline constexpr uint32_t kCustomCollisionType = 0xDD81502B;
inline constexpr uint32_t kBoxCollisionType = 0x5F48A6CE;
inline constexpr uint32_t kSphereCollisionType = 0x4B98DBDB;
inline constexpr uint32_t kCapsuleCollisionType = 0xA88B1BC9;
inline constexpr uint32_t kConvexHullCollisionType = 0x85DB81D2;

// The resources of the definitions in stream order: all definitions first, then their shapes.
// Shape resource ids are numbered from `firstShapeId`.
std::vector<StreamResource> CustomCollisionResources(const std::vector<CollisionDefinitionDesc>& definitions,
                                                     uint32_t firstShapeId = 1);

}  // namespace tools
