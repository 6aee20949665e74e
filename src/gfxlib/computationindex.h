#pragma once
// The model variable "ComputationIndex::ComputationIndex": a 16-bit big-endian word that the skin
// and mesh material render methods read to pick their computation block.

#include <cstdint>

namespace ComputationIndex {

inline constexpr char kVariableName[] = "ComputationIndex::ComputationIndex";

enum Value : uint16_t {
  kSkinNormal = 0,
  kSkinShadow = 1,
  kMeshVertexColours = 3,
  kMeshHardwareLights = 4,
};

}  // namespace ComputationIndex
