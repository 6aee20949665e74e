#pragma once
// The sample soldier: a skeleton with the joints the soldier, its hit boxes, its weapons and its
// animations name, a skinned model of boxes (legs, body, arms, head and helmet) each following
// its joint, its texture archive, and the hit boxes on head, chest, pelvis, elbows and knees.
// The soldier's frame has z up and y ahead; its origin is at the feet.

#include <cstdint>
#include <span>
#include <vector>

#include "writers/skinnedbody.h"

namespace tools {

// The 4-character name of the soldier's image in its archive.
inline constexpr char kSoldierImage[] = "sold";

std::vector<uint8_t> SoldierSkeleton();
// The skeleton's joints where they stand at rest, in the order of the skeleton.
std::span<const SkinnedJoint> SoldierJoints();
// The model file of the skinned soldier (its texture object names kSoldierImage).
std::vector<uint8_t> SoldierModel();
// The shape archive holding kSoldierImage.
std::vector<uint8_t> SoldierTextures();
// The soldier's hit boxes.
std::vector<uint8_t> SoldierHitBoxes();

// The attach points the soldier's rifle mesh carries: where the hand holds it (its origin, the
// first node) and its muzzle (front along the barrel).
inline constexpr uint32_t kRifleGripPoint = 0x4c83c769;
inline constexpr uint32_t kRifleMuzzlePoint = 0xe6e804d5;
// The soldier's rifle as a static mesh, in the frame of the right hand that holds it: held
// across the body, the muzzle ahead, left and up, over the left hand.
std::vector<uint8_t> SoldierRifleMesh();
// A field pack as a static mesh, in the frame of the soldier's "JO_prop" joint on its back, with
// a rolled blanket strapped across its top that shows past the shoulders.
std::vector<uint8_t> SoldierPackMesh();

}  // namespace tools
