#pragma once
// Writes an animation bank block: the bank record (entries sorted by name CRC), then each
// animation depth first: its AnimationData, key list, joint list (sorted by CRC) and, pair by
// pair, its rotation and translation channels. Channels are raw or compressed by the game's
// encoders (ChannelForm); a joint may instead name channel objects already in memory. Equal key
// lists, joint lists and channels are written once and referenced back.

#include <cstdint>
#include <vector>

#include "corelib/math_vector.h"
#include "writers/channelcodec.h"
#include "writers/rawchannel.h"

namespace tools {

struct AnimJointDesc {
  uint32_t crc = 0;  // the joint name's CRC
  // One per key of the animation (unless the channel below is given).
  std::vector<RotationKey> rotation;
  std::vector<CVector3> translation;
  // Written as they stand in place of the keys above when set.
  const Dornal::Character::Evaluator* rotationChannel = nullptr;
  const Dornal::Character::Evaluator* translationChannel = nullptr;
  // Or a vector channel of these scalar channels, when all three are set.
  const Dornal::Character::Evaluator* translationAxes[3] = {};
};

struct AnimationDesc {
  uint32_t crc = 0;  // the animation name's CRC
  float duration = 0.0f;
  std::vector<uint16_t> frames;  // key frame numbers at 30 per second
  std::vector<AnimJointDesc> joints;
};

std::vector<uint8_t> WriteAnimationBank(const std::vector<AnimationDesc>& animations,
                                        ChannelForm form = ChannelForm::kCompressed);

}  // namespace tools
