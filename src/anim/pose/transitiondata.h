#pragma once
// An authored transition as a state block lists it: the sub-state that leads from one core pose
// to another. 16 bytes, nothing to restore.

#include <cstdint>

#include "corelib/memimage.h"

namespace Dornal::Anim::Pose {

struct TransitionData {
  be<uint32_t> m_from;
  be<uint32_t> m_to;
  be<uint32_t> m_substate;  // CRC-32 of the sub-state's name
  [[maybe_unused]] be<uint32_t> m_unused;
};
static_assert(sizeof(TransitionData) == 16);

}  // namespace Dornal::Anim::Pose
