#pragma once
// Writes the "Locomotion" animation package: a state block with one sub-state per clip, each
// playing one animation whose root follows a scripted straight path and turn, and the animation
// bank those animations live in. Only the root ("character_root") is animated.

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/math_vector.h"

namespace tools {

struct LocomotionClipDesc {
  std::string name;        // the sub-state's name; its id is the CRC-32 of it (case kept)
  uint32_t animation = 0;  // the animation's id in the bank
  float duration = 1.0f;   // seconds; keys run at 30 a second
  // The root moves evenly from `from` to `to` and turns evenly about Z from `fromHeading` to
  // `toHeading` (radians) over the clip.
  CVector3 from{0.0f, 0.0f, 0.0f};
  CVector3 to{0.0f, 0.0f, 0.0f};
  float fromHeading = 0.0f;
  float toHeading = 0.0f;
  // A constant turn (radians) about Z of the joint "JO_aim", which tells the aiming variants of a
  // clip apart in the pose; 0 leaves the joint out of the clip.
  float aimTwist = 0.0f;
};

struct LocomotionPackage {
  std::vector<uint8_t> state;  // load under the name "Locomotion"
  std::vector<uint8_t> bank;   // the level's animation bank
};

// The run and walk cycles the bank measures its speeds by: RUN covers 4 units along +Y in 1 s,
// WALK 1.6 units in 1 s.
std::vector<LocomotionClipDesc> StandardLocomotionClips();
LocomotionPackage WriteLocomotionPackage(const std::vector<LocomotionClipDesc>& clips);
// The state block alone, for clips whose animations are in a bank written elsewhere (only the
// names and animation ids of the clips are read).
std::vector<uint8_t> WriteLocomotionState(const std::vector<LocomotionClipDesc>& clips);

}  // namespace tools
