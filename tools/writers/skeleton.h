#pragma once
// Writes a stored skeleton block: header with the joint count and one offset per joint, the
// joint records from 16 + 88 (n - 1), each followed by its zero-terminated name. Still-pose
// channel offsets are left 0.

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/math_matrix.h"

namespace tools {

struct SkeletonJointDesc {
  std::string name;
  CMatrix skin;  // the inverse of the joint's bind pose
  int32_t parent = -1;
};

std::vector<uint8_t> WriteSkeleton(const std::vector<SkeletonJointDesc>& joints);

}  // namespace tools
