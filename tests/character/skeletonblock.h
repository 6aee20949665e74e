#pragma once
// Skeleton blocks for the tests: written by the skeleton writer, copied below 4 GiB and loaded.

#include <string>
#include <vector>

#include "character/skeletondata.h"
#include "testing/low_memory.h"
#include "writers/skeleton.h"

namespace testskeleton {

inline CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);
  return m;
}

// Joints "j0", "j1", ... each the child of the one before, each one unit up its parent's z.
inline std::vector<tools::SkeletonJointDesc> Chain(int count) {
  std::vector<tools::SkeletonJointDesc> joints;
  for (int i = 0; i < count; ++i) {
    tools::SkeletonJointDesc joint;
    joint.name = std::string("j").append(std::to_string(i));
    joint.skin = Identity();
    joint.parent = i - 1;
    joint.stillTranslation = CVector3(0.0f, 0.0f, i == 0 ? 0.0f : 1.0f);
    joints.push_back(joint);
  }
  return joints;
}

// The bytes in a block below 4 GiB, as a level's resources hold them.
inline std::span<u8> Place(const std::vector<uint8_t>& bytes) { return tools::LowCopy(bytes); }

inline Dornal::Character::SkeletonData* Load(std::span<u8> block) {
  return Dornal::Character::SkeletonData::Load(block.data(), int(block.size()));
}

inline Dornal::Character::SkeletonData* Load(const std::vector<tools::SkeletonJointDesc>& joints) {
  return Load(Place(tools::WriteSkeleton(joints)));
}

}  // namespace testskeleton
