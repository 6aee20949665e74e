#pragma once
// A modifier the choreographer keeps but never sets up or registers, so it never changes a pose.

#include <cstdint>

#include "anim/pose/ikoperator_local.h"

namespace Dornal::Anim::Pose {

class EulerModifier : public IKOperator {
 public:
  uint32_t Priority() const override { return 50; }
  bool IsNull() const override { return false; }
  void ModifyPose(float /*dt*/, float* /*pose*/) override {}
};

}  // namespace Dornal::Anim::Pose
