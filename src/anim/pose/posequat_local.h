#pragma once
// Rotations of SQT pose records: joint j's quaternion lies at floats 4 to 7 of its 12-float
// record as (x, y, z, w). The modifiers and transitions read and write it through these.

#include <cmath>

#include "character/posebuffer.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Pose::PoseQuat {

inline constexpr int kRotation = 4;
inline constexpr int kTranslation = 8;

inline CQuaternion Identity() { return CQuaternion(1.0f, 0.0f, 0.0f, 0.0f); }

inline float* Record(float* pose, int joint) { return pose + joint * Dornal::Character::PoseBuffer::kFloatsPerJoint; }

inline CQuaternion Load(const float* record) {
  return CQuaternion(record[kRotation + 3], record[kRotation], record[kRotation + 1], record[kRotation + 2]);
}

inline void Store(float* record, const CQuaternion& q) {
  record[kRotation] = q.x, record[kRotation + 1] = q.y, record[kRotation + 2] = q.z, record[kRotation + 3] = q.w;
}

// Divides by the length; a zero quaternion (a broken pose) stays zero rather than dividing by zero.
inline CQuaternion Normalised(CQuaternion q) {
  const float length = std::sqrt(q.Dot(q));
  if (length > 0.0f) q = CQuaternion(q.w / length, q.x / length, q.y / length, q.z / length);
  return q;
}

// a (t = 0) towards b (t = 1) through the nearer hemisphere, normalised.
inline CQuaternion Nlerp(const CQuaternion& a, const CQuaternion& b, float t) {
  const bool opposite = a.Dot(b) <= 0.0f;
  auto mix = [&](float p, float q) { return opposite ? p - t * (q + p) : p + t * (q - p); };
  return Normalised(CQuaternion(mix(a.w, b.w), mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z)));
}

// a (x) b, normalised.
inline CQuaternion Product(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion r;
  r.Multiply(a, b);
  return Normalised(r);
}

// v turned by the unit quaternion q (q v q*), as a child's vector is seen from its parent.
inline CVector3 Rotated(const CQuaternion& q, const CVector3& v) {
  CMatrix m;
  q.GetMatrix(m);
  return CVector3(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

}  // namespace Dornal::Anim::Pose::PoseQuat
