#pragma once
// The sample disc's two vehicles as skinned bodies of boxes: a four-wheeled scout car and a small
// tank. Each has a flat skeleton with the joints its vehicle poses (the car's four wheels and its
// machine gun; the tank's turret, gun, barrel and machine gun), a skinned model whose pieces follow
// those joints, and one texture archive both models share. Both frames have z up with the origin
// on the ground under the middle: the car's front is +y, the tank's -y, as their physics drive.

#include <cstdint>
#include <span>
#include <vector>

#include "writers/skinnedbody.h"

namespace tools {

// The 4-character name of the vehicles' image in their archive.
inline constexpr char kVehicleImage[] = "vhcl";

// The car's wheel joints (front left, front right, rear left, rear right) and their radius.
inline constexpr const char* kScoutCarWheelJoints[4] = {"JO_WHEEL_FL", "JO_WHEEL_FR", "JO_WHEEL_RL", "JO_WHEEL_RR"};
inline constexpr float kScoutCarWheelRadius = 0.35f;

std::span<const SkinnedJoint> ScoutCarJoints();
std::vector<uint8_t> ScoutCarSkeleton();
std::vector<uint8_t> ScoutCarModel();

std::span<const SkinnedJoint> TankJoints();
std::vector<uint8_t> TankSkeleton();
std::vector<uint8_t> TankModel();

// The shape archive holding kVehicleImage.
std::vector<uint8_t> VehicleTextures();

}  // namespace tools
