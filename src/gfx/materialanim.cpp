// Holds only what the compartments call so far.
#include "gfx/materialanim.h"

#include "corelib/byteorder.h"

namespace {

constexpr uint32_t kKeyCountOffset = 40;

int32_t KeyCount(const uint8_t* record) { return record ? corelib::LoadBE<int32_t>(record + kKeyCountOffset) : 0; }

}  // namespace

void MaterialAnim::Update(float ticks, int frame, MaterialAnimState& state) const {
  state.m_time += ticks;
  state.m_frame = frame;
  ++state.m_updates;
}

void MaterialAnim::UpdateMatrices(const MaterialAnimState& /*state*/) const {}

void MaterialAnim::StepForward(int frame, MaterialAnimState& state) const {
  state.m_frame = frame;
  const float keys = float(KeyCount(m_pRecord));
  state.m_position += 1.0f;
  if (state.m_position >= keys) state.m_position -= keys;
  // A position outside the keys (none, or a damaged count) falls back to key 0.
  if (!(state.m_position >= 0.0f && state.m_position < keys)) state.m_position = 0.0f;
}
