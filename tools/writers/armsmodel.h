#pragma once
// A player's first-person arms as the sample disc and the tests carry them: a skeleton with the joints the player and
// its weapon scripts read (the eight of the spine partition, the camera's "JO_meatShieldCam" at
// eye height, the right hand "JO_object_R" that holds the weapon), a skinned model of two sleeved
// forearms with their hands in the player-skin member, each piece bound to its own joint, and the
// model's texture archive. The arms' frame has z up and y ahead; its origin is at the feet.

#include <cstdint>
#include <vector>

namespace tools {

// How high the camera's joint stands above the arms' origin.
inline constexpr float kArmsEyeHeight = 1.6f;

// The 4-character name of the arms' image in their archive.
inline constexpr char kArmsImage[] = "arms";

std::vector<uint8_t> ArmsSkeleton();
// The model file of the skinned arms (its texture object names kArmsImage).
std::vector<uint8_t> ArmsModel();
// The shape archive holding kArmsImage.
std::vector<uint8_t> ArmsTextures();

}  // namespace tools
