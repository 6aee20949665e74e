#pragma once
// The vehicles' share of posing: joint records of an SQT pose (rotation x, y, z, w at floats
// 4-7, translation at 8-10), rotations about an axis, and the intact and wreck parts of the
// skinned mesh.

#include <cmath>
#include <cstdint>

#include "character/posebuffer.h"
#include "corelib/math_quaternion.h"

namespace Dornal::Anim::Pose {
class Mesh;
}

namespace VehiclePose {

constexpr int kRotation = 4;
constexpr int kTranslation = 8;

inline float* Joint(float* pose, int joint) { return pose + joint * Dornal::Character::PoseBuffer::kFloatsPerJoint; }

// The rotation by `angle` radians about the unit axis.
inline CQuaternion AxisRotation(float x, float y, float z, float angle) {
  const float s = std::sin(angle * 0.5f);
  return CQuaternion(std::cos(angle * 0.5f), x * s, y * s, z * s);
}

inline CQuaternion GetRotation(float* pose, int joint) {
  const float* r = Joint(pose, joint) + kRotation;
  return CQuaternion(r[3], r[0], r[1], r[2]);
}

inline void SetRotation(float* pose, int joint, const CQuaternion& q) {
  float* r = Joint(pose, joint) + kRotation;
  r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
}

// The joint's rotation followed by `by`.
inline void RotateJoint(float* pose, int joint, const CQuaternion& by) {
  CQuaternion q = GetRotation(pose, joint);
  q.Multiply(by);
  SetRotation(pose, joint, q);
}

inline float* Translation(float* pose, int joint) { return Joint(pose, joint) + kTranslation; }

// A dead vehicle shows its wreck parts instead of its intact ones; nothing without a mesh.
void ShowParts(Dornal::Anim::Pose::Mesh* mesh, bool dead, const uint32_t* intact, int numIntact, const uint32_t* wreck,
               int numWreck);

}  // namespace VehiclePose
