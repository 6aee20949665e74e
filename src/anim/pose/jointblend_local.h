#pragma once
// The per-joint mix of two SQT poses that blends, transitions and fading partitions share.

#include <algorithm>

#include "anim/pose/choreographer.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"

namespace Dornal::Anim::Pose {

// Moves joint record a (12 floats) towards b by w, in place: the rotation by a normalised lerp
// through the nearer hemisphere, the translation by a lerp; a's scale is kept.
void BlendJoint(float* a, const float* b, float w);

// The joints a blend mixes: the current choreographer's bone mask in ascending order, else every
// joint of its skeleton from the last down; none without a current choreographer.
template <class Visit>
void ForEachBlendedJoint(Visit visit) {
  Choreographer* choreographer = Choreographer::Current();
  if (!choreographer) return;
  if (const Mask* mask = choreographer->GetBoneMask()) {
    for (int joint : *mask) visit(joint);
    return;
  }
  const Dornal::Character::Skeleton* skeleton = choreographer->GetSkeleton();
  const int count = skeleton ? skeleton->GetNumJoints() : 0;
  for (int joint = std::min(count, Dornal::Character::PoseBuffer::kMaxJoints) - 1; joint >= 0; --joint) visit(joint);
}

}  // namespace Dornal::Anim::Pose
