/*
 * Turns clip descriptions into a state block and an animation bank that agree on animation ids.
 * Each clip is sampled into keys along a straight path and an even turn; the sub-state of the same
 * clip refers to the result by its id.
 */
#include "writers/locomotionpackage.h"

#include <algorithm>
#include <cmath>

#include "corelib/crc32.h"
#include "writers/animbank.h"
#include "writers/animstate.h"

namespace tools {

std::vector<LocomotionClipDesc> StandardLocomotionClips() {
  LocomotionClipDesc run;
  run.name = "RUN";
  run.animation = Qel::CRC32::CalcString("loco_run");
  run.to = CVector3(0.0f, 4.0f, 0.0f);
  LocomotionClipDesc walk;
  walk.name = "WALK";
  walk.animation = Qel::CRC32::CalcString("loco_walk");
  walk.to = CVector3(0.0f, 1.6f, 0.0f);
  return {run, walk};
}

namespace {

AnimationDesc ScriptedRootAnimation(const LocomotionClipDesc& clip) {
  AnimationDesc animation;
  animation.crc = clip.animation;
  animation.duration = clip.duration;
  AnimJointDesc root;
  root.crc = Qel::CRC32::CalcString("character_root");
  // At least one step is kept, so that very short clips do not divide by zero below. A 1 s clip
  // has `last` 30 and therefore 31 keys, both ends included.
  const int last = std::max(1, int(std::lround(clip.duration * 30.0f)));
  for (int frame = 0; frame <= last; ++frame) {
    const float t = float(frame) / float(last);
    animation.frames.push_back(uint16_t(frame));
    root.translation.emplace_back(clip.from.x + (clip.to.x - clip.from.x) * t,
                                  clip.from.y + (clip.to.y - clip.from.y) * t,
                                  clip.from.z + (clip.to.z - clip.from.z) * t);
    // A quaternion holds the sine and cosine of half the angle: a heading of pi/2 gives z and w of
    // about 0.707.
    const float half = 0.5f * (clip.fromHeading + (clip.toHeading - clip.fromHeading) * t);
    root.rotation.push_back({0.0f, 0.0f, std::sin(half), std::cos(half)});
  }
  animation.joints = {root};
  if (clip.aimTwist != 0.0f) {
    AnimJointDesc aim;
    aim.crc = Qel::CRC32::CalcString("JO_aim");
    // The twist is constant but still gets one key per frame, because all joints of the animation
    // share its single list of frames.
    for (int frame = 0; frame <= last; ++frame) {
      aim.translation.emplace_back(0.0f, 0.0f, 0.0f);
      aim.rotation.push_back({0.0f, 0.0f, std::sin(0.5f * clip.aimTwist), std::cos(0.5f * clip.aimTwist)});
    }
    animation.joints.push_back(aim);
  }
  return animation;
}

}  // namespace

std::vector<uint8_t> WriteLocomotionState(const std::vector<LocomotionClipDesc>& clips) {
  StateDesc state;
  for (const LocomotionClipDesc& clip : clips) state.substates.push_back({clip.name, StateAnimation(clip.animation)});
  return WriteAnimationState(state);
}

LocomotionPackage WriteLocomotionPackage(const std::vector<LocomotionClipDesc>& clips) {
  std::vector<AnimationDesc> animations;
  for (const LocomotionClipDesc& clip : clips) animations.push_back(ScriptedRootAnimation(clip));
  return {WriteLocomotionState(clips), WriteAnimationBank(animations, ChannelForm::kRaw)};
}

}  // namespace tools
