#pragma once
// Writes "VehicleType" resources of a level's resource stream: one vehicle type, its fields by
// name. "behaviourId" comes first, the rest in the order of the type's record.

#include <array>
#include <cstdint>
#include <string>

#include "writers/resourcestream.h"

namespace tools {

struct VehicleTypeDesc {
  std::string name = {};  // the resource's key is its CRC-32
  std::string sob = {};   // smart-object definition name
  std::string behaviour = {};
  std::string strip = {};
  std::array<float, 3> centerOfMassOffset{};
  std::array<float, 3> collisionBoxSize{};
  std::array<float, 3> collisionBoxOffset{};
  float particleStartSpeed = 0.0f;
  std::string npcWeapon = {}, npcMachineGun = {};
  std::string explosion = {}, damageSmoke = {}, muzzleFlash = {}, engineExhaust = {}, dustTrail = {};
  std::string soundAliasHeader = {};
  float enginePitchMultiplier = 0.0f;
};

// Names are written as their CRC-32; empty names are left out.
StreamResource VehicleTypeResource(const VehicleTypeDesc& desc);

}  // namespace tools
