#pragma once
// The per-joint mix of two SQT poses that blends and fading partitions share.

namespace Dornal::Anim::Pose {

// Moves joint record a (12 floats) towards b by w, in place: the rotation by a normalised lerp
// through the nearer hemisphere, the translation by a lerp; a's scale is kept.
void BlendJoint(float* a, const float* b, float w);

}  // namespace Dornal::Anim::Pose
