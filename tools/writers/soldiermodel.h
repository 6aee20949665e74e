#pragma once
// The sample soldier: a skeleton with the joints the soldier, its hit boxes, its weapons and its
// animations name, a skinned model of boxes (legs, body, arms, head and helmet) each following
// its joint, its texture archive, and the hit boxes on head, chest, pelvis, elbows and knees.
// The soldier's frame has z up and y ahead; its origin is at the feet.

#include <cstdint>
#include <vector>

namespace tools {

// The 4-character name of the soldier's image in its archive.
inline constexpr char kSoldierImage[] = "sold";

std::vector<uint8_t> SoldierSkeleton();
// The model file of the skinned soldier (its texture object names kSoldierImage).
std::vector<uint8_t> SoldierModel();
// The shape archive holding kSoldierImage.
std::vector<uint8_t> SoldierTextures();
// The soldier's hit boxes.
std::vector<uint8_t> SoldierHitBoxes();

}  // namespace tools
