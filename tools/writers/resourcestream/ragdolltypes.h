#pragma once
// Writes the four ragdoll resource types of a level's resource stream: definitions, capsule
// bodies, ragdoll (cone-twist) joints and limited hinges, their fields by name. Also the soldier
// ragdoll set: the 11 body and 10 joint prototypes a falling soldier is built from.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/resourcestream.h"

namespace tools {

struct RagdollDefinitionDesc {
  std::string name = {};  // the resource's key is its CRC-32
  int32_t first = 0, second = 0, third = 0;
};

struct RagdollBodyDesc {
  uint32_t key = 0;
  float mass = 1.0f;
  float radius = 0.1f;
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;
  std::optional<float> friction = 0.5f;             // left out when empty
  std::optional<float> restitution = std::nullopt;  // left out when empty
  std::array<float, 3> vertexA{}, vertexB{0.0f, 0.0f, 0.2f}, position{};
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  std::vector<StreamField> extra = {};                    // written after the rest
};

struct RagdollConstraintDesc {
  uint32_t key = 0;
  uint32_t bodyA = 0, bodyB = 0;
  std::array<float, 4> pivotInA{}, pivotInB{};
  std::array<float, 4> planeAxisInA{1.0f, 0.0f, 0.0f, 0.0f}, planeAxisInB{1.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> twistAxisInA{0.0f, 0.0f, 1.0f, 0.0f}, twistAxisInB{0.0f, 0.0f, 1.0f, 0.0f};
  float coneMinAngle = 0.5f, planeMinAngle = -0.5f, planeMaxAngle = 0.5f, twistMinAngle = -0.3f, twistMaxAngle = 0.3f,
        maxFrictionTorque = 0.0f;
};

struct RagdollHingeDesc {
  uint32_t key = 0;
  uint32_t bodyA = 0, bodyB = 0;
  std::array<float, 4> pivotInA{}, pivotInB{};
  std::array<float, 4> axleInA{1.0f, 0.0f, 0.0f, 0.0f}, axleInB{1.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> perpToAxleInA1{0.0f, 1.0f, 0.0f, 0.0f}, perpToAxleInA2{0.0f, 0.0f, 1.0f, 0.0f};
  std::array<float, 4> perpToFreeAxisInB{0.0f, 1.0f, 0.0f, 0.0f};
  float minAngle = -1.0f, maxAngle = 0.0f, maxFrictionTorque = 0.0f;
};

StreamResource RagdollDefinitionResource(const RagdollDefinitionDesc& desc);
StreamResource RagdollBodyResource(const RagdollBodyDesc& desc);
StreamResource RagdollConstraintResource(const RagdollConstraintDesc& desc);
StreamResource RagdollHingeResource(const RagdollHingeDesc& desc);

// The 11 capsule prototypes and 10 joint prototypes of a soldier ragdoll, each capsule running
// `length` along its joint's +Z with the given radius and mass, each joint pivoting at the
// first body's far end.
std::vector<StreamResource> SoldierRagdollResources(float length = 0.3f, float radius = 0.08f, float mass = 5.0f);
// Their keys, in the order the ragdoll builds them.
const std::array<uint32_t, 11>& SoldierRagdollBodyKeys();
const std::array<uint32_t, 10>& SoldierRagdollJointKeys();

}  // namespace tools
