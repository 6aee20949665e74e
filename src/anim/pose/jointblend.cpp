#include "anim/pose/jointblend_local.h"

#include <cmath>

namespace Dornal::Anim::Pose {

namespace {
constexpr int kRotation = 4;
constexpr int kTranslation = 8;
}  // namespace

void BlendJoint(float* a, const float* b, float w) {
  float* qa = a + kRotation;
  const float* qb = b + kRotation;
  const float d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    qa[i] = d <= 0.0f ? qa[i] - w * (qb[i] + qa[i]) : qa[i] + w * (qb[i] - qa[i]);
    sum += qa[i] * qa[i];
  }
  // A zero quaternion (a broken pose) stays zero rather than dividing by zero.
  if (sum > 0.0f) {
    const float scale = 1.0f / std::sqrt(sum);
    for (int i = 0; i < 4; ++i) qa[i] *= scale;
  }
  for (int i = kTranslation; i < kTranslation + 3; ++i) a[i] += w * (b[i] - a[i]);
}

}  // namespace Dornal::Anim::Pose
