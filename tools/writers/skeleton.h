#pragma once
// Writes a stored skeleton block: header with the joint count and one offset per joint, the
// joint records from 16 + 88 (n - 1), each followed by its zero-terminated name and its still
// rotation and translation channels (one-key channels; equal ones written once).

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "writers/channelcodec.h"
#include "writers/rawchannel.h"

namespace tools {

struct SkeletonJointDesc {
  std::string name;
  CMatrix skin;  // the inverse of the joint's bind pose
  int32_t parent = -1;
  RotationKey stillRotation = {0.0f, 0.0f, 0.0f, 1.0f};  // relative to the parent
  CVector3 stillTranslation{0.0f, 0.0f, 0.0f};
};

// Still channels are one-key channels, raw or compressed by the game's encoders.
std::vector<uint8_t> WriteSkeleton(const std::vector<SkeletonJointDesc>& joints, ChannelForm form = ChannelForm::kRaw);

}  // namespace tools
