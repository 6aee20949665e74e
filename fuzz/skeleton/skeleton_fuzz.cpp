// Arbitrary bytes as a stored skeleton block: loading must refuse what does not fit and never
// read or write outside the block; a skeleton bound to what loads stands at its still pose and
// prepares its skinning matrices.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "character/skeleton.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/skeleton.h"

namespace {

std::vector<tools::SkeletonJointDesc> Body() {
  CMatrix identity;
  identity.GetSlot(0);
  std::vector<tools::SkeletonJointDesc> joints = {{"character_root", identity, -1}, {"JO_spine", identity, 0},
                                                  {"JO_head", identity, 1},         {"JO_arm_R", identity, 1},
                                                  {"JO_object_R", identity, 3},     {"JO_gun", identity, 4}};
  for (size_t i = 1; i < joints.size(); ++i) {
    joints[i].stillTranslation = CVector3(0.1f * float(i), 0.0f, 0.5f);
    joints[i].stillRotation = {0.0f, 0.0f, 0.38268343f, 0.92387953f};
  }
  return joints;
}

}  // namespace

// Seeds: a six-joint body whose joints share their still rotation, and a lone joint.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "body", tools::WriteSkeleton(Body()));
  fuzzseeds::Write(folder, "lone", tools::WriteSkeleton({Body().front()}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size ? size : 1, 0));
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  // Each input is a new block, even where the allocator hands the same address out again.
  Dornal::Character::SkeletonData::Reset();
  if (Dornal::Character::SkeletonData* skeletonData = Dornal::Character::Skeleton::Load(block, int(size))) {
    fuzzseeds::PassedFirstCheck();
    Dornal::Character::Skeleton skeleton;
    skeleton.Bind(skeletonData);
    COORD3 min, max;
    skeleton.GetBoundingVolume(min, max);
    skeleton.FindAttachPoint("rt_hand");
    skeleton.PrepForSkinning();
  }
  Dornal::Character::SkeletonData::Reset();
  ZNK_free(block);
  return 0;
}
